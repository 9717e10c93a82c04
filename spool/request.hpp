// The request that a system print spooler passes to the front end.
//
// Two sources, both trusted as the spooler's own data:
// - the System V print service: the queue's interface script exports
//   VPrintPrinter, VPrintRequest_id, VPrintUser_name ("host!user"),
//   VPrintTitle, VPrintCopies and VPrintOption_list (GetInterfaceEnvArgs);
// - the BSD line printer spooler, when the front end runs as its filter in
//   the queue's spool directory: "./lock" (line 2 names the job's control
//   file) and that control file, one command per line: "#" copies, "H" host,
//   "J" job name, "P" user, "f" a document of the request; others are ignored
//   (GetFileInfo). A control file can be written by whoever submits a job,
//   so only names and counts are taken from it: the filter prints the
//   document lpd gives it on standard input, and the "f" lines only count
//   the documents; no path in the file is ever opened. Control characters
//   in the names become "_".
// The queue name goes into the current-printer state (Printer().pPrinterQueue).
#pragma once

#include <cstdint>
#include <vector>

#include "common/pool.hpp"

namespace vprint {

inline constexpr char kLockFilePath[] = "./lock";

// Request state of this process, set by exactly one of the two readers or by
// the front end's command line. Strings are pool strings, null when unknown.
struct RequestState {
  PoolStr pHostName;            // host that sent the request
  PoolStr pPerson;              // the requesting user (job owner)
  PoolStr pJobTitle;            // the request's title
  PoolStr pJobName;             // job name (filter mode: the control file's J line)
  int32_t CopyCnt = 1;          // number of copies; 1 when not given
  int flLpdCopyCnt = 0;         // 1 when the spooler gave the copy count
  std::vector<PoolStr> pFiles;  // the documents, in order
  PoolStr pControlFile;         // filter mode: the spooler's control file name
  int LpdDocumentCnt = 0;       // filter mode: documents of the request (its "f" lines)

  int FilesCnt() const { return static_cast<int>(pFiles.size()); }
};

// The request of this process.
RequestState& Request();
// Back to the initial state (for tests).
void ResetRequestState();

// Reads the interface script's environment: pPrinterQueue becomes the last
// path component of VPrintPrinter ("" when unset); VPrintUser_name is split
// at its first "!" into pHostName and pPerson (without "!" all of it is the
// host and pPerson stays null; a carriage return or line feed ends a part);
// pJobTitle is VPrintTitle; VPrintCopies sets CopyCnt (ParseCopyCnt: 0
// when it is no count the front end takes) and flLpdCopyCnt 1, else
// CopyCnt 1 and flLpdCopyCnt 0.
void GetInterfaceEnvArgs();

// The most copies a request may ask for.
inline constexpr int32_t kMaxCopyCnt = 999;

// A copy count that a print service passes as text: decimal digits alone,
// from 1 to kMaxCopyCnt; 0 for anything else (empty, a sign, other
// characters, a number out of range however long).
int32_t ParseCopyCnt(const char* text);

// Reads "./lock" and the control file whose name is its second line, in the
// current directory: sets pControlFile, LpdDocumentCnt (the number of "f"
// lines; pFiles is left empty), and the first "H", "J" and "P" lines into
// pHostName, pJobName and pPerson (cleared first), each with its control
// characters made "_"; a "#" line sets CopyCnt and flLpdCopyCnt 1.
// Failures end the process: no "./lock" (exit status 1), fewer than two lines
// in it, or a control file that cannot be opened or whose name is not a plain
// name of the current directory (exit status 0), each after its catalogue
// message on the standard error stream.
void GetFileInfo();

// True when a request's title can name its job: it has a last path
// component that is not empty. A print service names its spool files after
// itself ("d00002-001", "dfA001host"), so a job with such a title takes its
// base name and its banner's file name from the title (VPrintTitle, or the
// lpd control file's J line in filter mode) instead of from its first
// document; the title is made safe like any base name (spool/spool.hpp).
bool TitleNamesJob(const char* title);

}  // namespace vprint
