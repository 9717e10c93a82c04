// The printer list "M6zzprinters" and the current printer.
//
// The printer list lies one level above the installation directory and has
// one entry per print queue:
//   queue printer[,spooldir] ppdfile connection-type [option ...]
// Words are separated by blanks, tabs, carriage returns and line feeds; every
// line with a word is an entry (there are no comment lines). The list and the
// filter-mode file "./.config" are read only, never written, and are trusted
// as configuration written by the administrator.
//
// Lookups fill the process-wide current-printer state below. Failures print
// one catalogue message on the standard error stream and end the process with
// exit status 0, except where a function says it returns instead.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/pool.hpp"

namespace vprint {

// GetConfig mode bits.
inline constexpr int kConfigReadDotConfig = 1;    // take queue and tool path from "./.config"
inline constexpr int kConfigReturnIfMissing = 2;  // return 1 instead of ending when no entry is found

// The printer list's file name, relative to the installation directory.
inline constexpr char kPrinterListName[] = "M6zzprinters";
// The filter-mode configuration file, in the current directory.
inline constexpr char kDotConfigPath[] = "./.config";

// Current-printer state of this process: filled by one successful GetConfig
// or FindPrinter and then read by the rest of the program. All strings are
// pool strings, null while unknown.
struct PrinterState {
  PoolStr pToolPath;             // installation directory
  PoolStr pPrinterQueue;         // queue asked for; the default queue when none was
  PoolStr pDefaultPrinterQueue;  // queue of the last line read marked Default, or null
  PoolStr pPrinterName;          // entry word 2 up to its first comma
  PoolStr pPrinterPath;          // entry word 2 after its first comma, else as pPrinterName
  PoolStr pPPDFile;              // entry word 3
  PoolStr pConnType;             // entry word 4: NIS, LOCAL_NET, DIRECT or SERVER
  int flUseGui = 1;              // cleared by the option NoGui
  int flBannerPage = 0;          // set by either banner option
  int flBegBannerPage = 0;       // set by BannerPageAtBeginning
  int flEndBannerPage = 0;       // set by BannerPageAtEnd
};

// The current printer of this process.
PrinterState& Printer();
// Back to the initial state (all strings null, switches at their start
// values); for tests and for programs that look up a second printer.
void ResetPrinterState();

// Convenience setters: store a pool copy (null clears).
void SetToolPath(const char* path);
void SetPrinterQueue(const char* queue);

// Finds the entry of pPrinterQueue (or of the default queue when
// pPrinterQueue is null) and takes it into the current-printer state.
// mode bit kConfigReadDotConfig: queue and tool path come from "./.config";
// without it pToolPath becomes the current working directory.
// The search reads on past the queue's own line until a default line has
// been seen; every line of the queue read on the way is taken in turn.
// Returns 0 when the entry was taken; 1 when it is missing and mode bit
// kConfigReturnIfMissing is set (the message has been printed). Every other
// failure prints its message and ends the process with exit status 0.
int GetConfig(int mode);

// Takes the first entry of the queue (no default handling). 1 when found,
// 0 when the list has no such queue (nothing printed; the caller reports).
// A list that cannot be opened ends the process with exit status 0.
int FindPrinter(const char* queue);

// FindPrinter for a tool whose exit status must tell a failure: never ends
// the process and prints nothing; a list that cannot be opened and an entry
// with fewer than four words are results of their own.
enum class QueueLookup { kFound, kUnknown, kNoList, kIncomplete };
QueueLookup FindQueueEntry(const char* queue);
// The catalogue message of a failed lookup (with %s for the queue where it
// names one).
const char* QueueLookupMessage(QueueLookup result);

// Takes the entry line held in LineBuf into the current-printer state.
// An entry with fewer than four words ends the process with exit status 0.
void ProcessConfigEntry();

// Applies one option word of an entry (Tray2, NoGui, BannerPageAtBeginning,
// BannerPageAtEnd, Default, Tty; unknown words are ignored). Options only set
// switches; nothing clears them again.
void SetPrinterOption(const char* word);

// " a b c": every queue name of the list, each behind a blank; null when no
// line has a word. A list that cannot be opened ends the process (status 0).
PoolStr GetQueueList();

// One complete entry of the printer list, as the daemon checks jobs against
// it: the words of a line with at least four words.
struct PrinterEntry {
  std::string queue;        // word 1
  std::string printerName;  // word 2 up to its first comma
  std::string printerPath;  // word 2 after its first comma, else as printerName
  std::string ppdFile;      // word 3
  std::string connType;     // word 4
};

// The printer list of the installation directory pToolPath.
std::string PrinterListPath();
// Takes one line of the list; false (entry unchanged) when it has fewer than
// four words. Never ends the process.
bool ParsePrinterEntry(std::string_view line, PrinterEntry& entry);
// Every complete entry of the printer list at path, in file order; lines
// with fewer than four words are left out. False when the list cannot be
// opened. Never ends the process.
bool ReadPrinterEntries(const std::string& path, std::vector<PrinterEntry>& entries);
// True when jobs for the entry lie in printerDir: "<spool root>/vpxx/<spool
// name>", where the front end queues them, or "<spool root>/<product>/<spool
// name>", the entry's own spool directory (GetSpoolPath).
bool EntryServesDir(const PrinterEntry& entry, const std::string& printerDir);

// The spool directory of the current printer (from pPPDFile):
// "<spool root>/<product>/<spoolName>", or "<spool root>/<product>" for a
// null spool name. The product is the directory holding the PPD file, or its
// parent when that directory is called "ppd". Prints the result and a line
// feed on standard output (vprm shows it as its first line).
PoolStr GetSpoolPath(const char* spoolName);
// The same path without printing it.
PoolStr SpoolPathOf(const char* ppdFile, const char* spoolName);

}  // namespace vprint
