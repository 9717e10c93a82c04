// The help viewer. A help file is a directory of screen offsets followed by
// screen records whose content mixes literal characters with byte codes
// (title, text span, link, line end). The file comes from outside: every
// read below stays inside the bytes read from it and inside the viewer's
// fixed buffers, and a screen that runs past the file is shown as far as it
// goes.
#include "menu/help.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "common/files.hpp"
#include "menu/menu.hpp"
#include "menu/menuscreen.hpp"
#include "common/pool.hpp"
#include "common/uniquefd.hpp"
#include "common/vprintbase.hpp"

namespace vprint {

const char* pHelpFile = nullptr;

namespace {

// Content byte codes of a screen.
constexpr unsigned char kCodeEnd = 0x01;  // ends the span after a title, text or link code
constexpr unsigned char kCodeTitle = 0x02;
constexpr unsigned char kCodeText = 0x03;  // a span taken literally
constexpr unsigned char kCodeLink = 0x04;
constexpr unsigned char kCodeLinkToo = 0x05;
constexpr unsigned char kCodeLineEnd = 0x06;

constexpr int32_t kJumpRecSize = 3;
constexpr int32_t kDataRecSize = 7;
constexpr int32_t kDirectoryStart = 3;
constexpr int kFirstLinkItem = 2;
constexpr int kHelpColumns = 3;

unsigned char Data[kHelpDataSize];   // the help file
int32_t DataSize = 0;                // bytes of it in Data
int32_t Index = 0;                   // read position of the directory
HelpJumpRec JR{};                    // the directory's header
HelpDataRec DR{};                    // the current screen record's header
int32_t DataI = 0;                   // read position of the current screen record
uint16_t History[kHelpHistorySize];  // screens on the path; entry 0 is always 0
uint16_t HistoryI = 0;               // the current screen's place in History
uint16_t JmpAdr[kHelpJumpSize];      // link targets of the current screen, counted from 1
uint16_t TagStart[kHelpJumpSize];    // body text position of each link
uint16_t TagEnd[kHelpJumpSize];
uint16_t JmpAdrI = 0;          // links of the current screen
char HelpText[kHelpTextSize];  // the current screen's body text
int32_t HelpTextLen = 0;
char HelpLabels[kHelpLabelSize];  // title and link labels of the current screen
int32_t HelpLabelsLen = 0;
char* pHelpTitle = nullptr;  // pool copy shown as the help menu's title

TextMenuItem HelpMenuItems[kHelpMenuItemCount];
TextMenu HelpMenu = {nullptr,       MenuTitleStyle::Centred,
                     nullptr,       nullptr,
                     nullptr,       nullptr,
                     HelpMenuItems, kMenuEmptyLineStays | kMenuReinitAfterAction | kMenuKindBeforeRun};

char kBarLabel[] = "";
const TextMenuItem HelpCommonItems[] = {
    {.pText = kBarLabel, .ItemKind = MenuItemKind::Bar, .Value = {.i = kHelpColumns}},
    {.pText = kBarLabel, .ItemKind = MenuItemKind::Bar, .Value = {.i = kHelpColumns}},
    {.pText = kMsgHelpExit, .ItemKind = MenuItemKind::Exit},
    {.pText = kMsgHelpContents, .ItemKind = MenuItemKind::Action, .ActionFn = HelpContent},
    {.pText = kMsgHelpBack, .ItemKind = MenuItemKind::Action, .ActionFn = HelpBack},
    {},
};
constexpr int kHelpCommonCount = sizeof HelpCommonItems / sizeof HelpCommonItems[0];

int32_t ReadInt32(int32_t position) {
  const uint32_t value =
      static_cast<uint32_t>(Data[position]) | static_cast<uint32_t>(Data[position + 1]) << 8 |
      static_cast<uint32_t>(Data[position + 2]) << 16 | static_cast<uint32_t>(Data[position + 3]) << 24;
  return static_cast<int32_t>(value);
}

uint16_t ReadUInt16(int32_t position) {
  return static_cast<uint16_t>(Data[position] | Data[position + 1] << 8);
}

// Finds screen's content in Data; false when the directory or the record
// lies outside the file.
bool FindScreen(int screen, int32_t* start, int32_t* length) {
  const int64_t entry = kDirectoryStart + 4 * static_cast<int64_t>(screen);
  if (screen < 0 || entry + 4 > DataSize) return false;
  DataI = ReadInt32(static_cast<int32_t>(entry));
  if (!GetDataRec(&DataI)) return false;
  *start = DataI;
  *length = std::clamp(DR.Len, 0, DataSize - DataI);
  return true;
}

void ReplaceTitle(const char* title) {
  if (HelpMenu.pTitle != nullptr && std::strcmp(HelpMenu.pTitle, title) == 0) return;
  PutMem(pHelpTitle);
  pHelpTitle = SaveStr("%s", title);
  HelpMenu.pTitle = pHelpTitle;
}

// Builds the body text, the labels and the link entries of one screen.
class ScreenBuilder {
 public:
  ScreenBuilder(int32_t start, int32_t length) : p_(start), end_(start + length) {}

  void Run() {
    while (p_ < end_) {
      const unsigned char code = Data[p_++];
      switch (code) {
        case kCodeTitle:
          ReplaceTitle(TakeLabel());
          HelpTextLen = 0;
          break;
        case kCodeText:
          while (p_ < end_ && Data[p_] != kCodeEnd) Append(static_cast<char>(Data[p_++]));
          if (p_ < end_) ++p_;
          break;
        case kCodeLink:
        case kCodeLinkToo:
          TakeLink();
          break;
        case kCodeLineEnd:
          Append('\n');
          column_ = 0;
          break;
        case kCodeEnd:
          break;
        default:
          Append(static_cast<char>(code));
          ++column_;
          break;
      }
    }
  }

  int LinkItems() const { return nextItem_ - kFirstLinkItem; }

 private:
  void Append(char c) {
    if (HelpTextLen < kHelpTextSize - 1) HelpText[HelpTextLen++] = c;
  }

  // Copies the bytes up to the next 0x01 into the label store.
  const char* TakeLabel() {
    static char empty[] = "";
    const int32_t room = kHelpLabelSize - HelpLabelsLen;
    char* label = room > 0 ? HelpLabels + HelpLabelsLen : empty;
    int32_t copied = 0;
    while (p_ < end_ && Data[p_] != kCodeEnd) {
      const char c = static_cast<char>(Data[p_++]);
      if (copied < room - 1) label[copied++] = c;
    }
    if (p_ < end_) ++p_;
    if (room > 0) {
      label[copied] = '\0';
      HelpLabelsLen += copied + 1;
    }
    return label;
  }

  void TakeLink() {
    if (JmpAdrI >= kHelpJumpSize) return;  // only the code byte is passed over
    if (end_ - p_ < 2) {
      p_ = end_;
      return;
    }
    const uint16_t target = ReadUInt16(p_);
    p_ += 2;
    const char* label = TakeLabel();
    TagStart[JmpAdrI] = TagEnd[JmpAdrI] = static_cast<uint16_t>(HelpTextLen);
    JmpAdr[JmpAdrI] = target;
    if (LinkItems() < kHelpMaxLinks) {
      HelpMenuItems[nextItem_++] = TextMenuItem{.pText = label,
                                                .ItemKind = MenuItemKind::Action,
                                                .Value = {.i = JmpAdrI},
                                                .ActionFn = HelpPickTopic};
    }
    ++JmpAdrI;
    if (column_ == 0 && p_ < end_ && Data[p_] == kCodeLineEnd) {
      ++p_;  // a link on a line of its own is shown as an entry only
      return;
    }
    Append('<');
    for (const char* c = label; *c != '\0'; ++c) Append(*c);
    Append('>');
  }

  int32_t p_;
  int32_t end_;
  int column_ = 0;  // literal characters since the last line end
  int nextItem_ = kFirstLinkItem;
};

void StartAtContents() {
  Index = 0;
  JR = HelpJumpRec{};
  GetJumpRec(&Index);
  HistoryI = 0;
  History[0] = 0;
  LoadDisplay();
}

bool ScreenExists(int screen) {
  int32_t start = 0;
  int32_t length = 0;
  return FindScreen(screen, &start, &length);
}

int32_t ReadHelpFile(int fd, long size) {
  const int32_t wanted = static_cast<int32_t>(std::clamp<long>(size, 0, kHelpDataSize));
  int32_t got = 0;
  while (got < wanted) {
    const ssize_t n = read(fd, Data + got, static_cast<size_t>(wanted - got));
    if (n <= 0) break;
    got += static_cast<int32_t>(n);
  }
  return got;
}

}  // namespace

int RunHelpMenu() {
  if (!MenuHelp()) return 0;
  RunMenu(&HelpMenu, nullptr, 1);
  return 1;
}

int MenuHelp() {
  const UniqueFd file(pHelpFile != nullptr ? open(pHelpFile, O_RDONLY) : -1);
  if (!file.valid()) {
    PostMsg(kMsgCouldntOpen, pHelpFile != nullptr ? pHelpFile : "");
    return 0;
  }
  DataSize = ReadHelpFile(file.get(), GetFileSize(pHelpFile));
  StartAtContents();
  return 1;
}

void LoadHelpData(const unsigned char* bytes, int32_t size) {
  DataSize = std::clamp(size, 0, kHelpDataSize);
  if (DataSize > 0) std::memcpy(Data, bytes, static_cast<size_t>(DataSize));
  StartAtContents();
}

void LoadDisplay() {
  std::fill(std::begin(HelpMenuItems) + 1, std::end(HelpMenuItems), TextMenuItem{});
  HelpTextLen = 0;
  HelpLabelsLen = 0;
  JmpAdrI = 0;
  int32_t start = 0;
  int32_t length = 0;
  ScreenBuilder builder(0, 0);
  if (FindScreen(History[HistoryI], &start, &length)) builder = ScreenBuilder(start, length);
  builder.Run();
  HelpText[HelpTextLen] = '\0';
  HelpMenuItems[0] = TextMenuItem{.pText = HelpText, .ItemKind = MenuItemKind::Text};
  int next = 1;
  if (builder.LinkItems() > 0) {
    HelpMenuItems[1] =
        TextMenuItem{.pText = kBarLabel, .ItemKind = MenuItemKind::Bar, .Value = {.i = kHelpColumns}};
    next = kFirstLinkItem + builder.LinkItems();
  }
  std::copy(std::begin(HelpCommonItems), std::end(HelpCommonItems), HelpMenuItems + next);
  static_assert(kFirstLinkItem + kHelpMaxLinks + kHelpCommonCount <= kHelpMenuItemCount);
}

int HelpPickTopic(TextMenu*, TextMenuItem* pItem) {
  if (HistoryI >= kHelpHistorySize - 1) return 0;
  const int32_t link = pItem->Value.i;
  if (link < 0 || link >= JmpAdrI) return 0;
  const int screen = JmpAdr[link] - 1;
  if (!ScreenExists(screen)) return 0;
  History[++HistoryI] = static_cast<uint16_t>(screen);
  LoadDisplay();
  return 1;
}

int HelpContent(TextMenu*, TextMenuItem*) {
  HistoryI = 0;
  LoadDisplay();
  return 1;
}

int HelpBack(TextMenu*, TextMenuItem*) {
  if (HistoryI == 0) return 0;
  --HistoryI;
  LoadDisplay();
  return 1;
}

int GetJumpRec(int32_t* pPosition) {
  if (*pPosition < 0 || *pPosition > DataSize - kJumpRecSize) return 0;
  JR.Type = Data[*pPosition];
  JR.Count = ReadUInt16(*pPosition + 1);
  *pPosition += kJumpRecSize;
  return 1;
}

int GetDataRec(int32_t* pPosition) {
  if (*pPosition < 0 || *pPosition > DataSize - kDataRecSize) return 0;
  DR.Type = Data[*pPosition];
  DR.Unused = ReadUInt16(*pPosition + 1);
  DR.Len = ReadInt32(*pPosition + 3);
  *pPosition += kDataRecSize;
  return 1;
}

TextMenu* GetHelpMenu() {
  return &HelpMenu;
}

int CurrentHelpScreen() {
  return History[HistoryI];
}

}  // namespace vprint
