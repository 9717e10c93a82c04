// The printer list's words, spelled once for every program that reads or
// writes the list: the connection words of an entry's fourth word (passed
// unchanged into job control files, where the daemon reads them again) and
// the option words after it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vprint {

inline constexpr char kConnNis[] = "NIS";
inline constexpr char kConnLocalNet[] = "LOCAL_NET";
inline constexpr char kConnDirect[] = "DIRECT";
inline constexpr char kConnServer[] = "SERVER";

// Delivery kinds: the position of the connection word in Connections; 0 for
// any other word.
enum class ConnKind : int32_t { kUnknown = 0, kNis = 1, kLocalNet = 2, kDirect = 3, kServer = 4 };
inline constexpr char Connections[] = ",NIS,LOCAL_NET,DIRECT,SERVER,";

// What each connection word means: the kind the daemon delivers by and what
// the entry's printer word names for it.
struct ConnectionKind {
  std::string_view word;
  ConnKind kind;
  std::string_view destination;  // what the printer word names
};
inline constexpr ConnectionKind kConnectionKinds[] = {
    {kConnNis, ConnKind::kNis, "a network printer's host name or address"},
    {kConnLocalNet, ConnKind::kLocalNet, "a network printer's host name or address"},
    {kConnDirect, ConnKind::kDirect, "the device file of a directly attached printer"},
    {kConnServer, ConnKind::kServer, "a queue of the system's print service"},
};

// The kind of a connection word (exact text); kUnknown for any other word
// and for null.
ConnKind LookUpConnType(const char* word);
// "NIS, LOCAL_NET, DIRECT or SERVER": the words for messages.
std::string ConnectionWordsText();

// The option words of an entry, a token list for FindToken, and their
// positions in it.
inline constexpr char PrinterOptionWords[] =
    ",Tray2,NoGui,BannerPageAtBeginning,BannerPageAtEnd,Default,Tty,";
enum class OptionWord : int {
  kUnknown = 0,
  kTray2,
  kNoGui,
  kBannerAtBeginning,
  kBannerAtEnd,
  kDefault,
  kTty
};
inline constexpr char kOptionNoGui[] = "NoGui";
inline constexpr char kOptionBannerAtBeginning[] = "BannerPageAtBeginning";
inline constexpr char kOptionBannerAtEnd[] = "BannerPageAtEnd";
inline constexpr char kOptionDefault[] = "Default";

}  // namespace vprint
