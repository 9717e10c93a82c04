// The job stream writer: detects a document's type from its first bytes,
// writes the job header and setup section of a PostScript job (the selected
// PPD features in the file's order, then the copy count), copies the
// document's bytes into the job, and supplies the text converter's default
// layout.
//
// Everything is written to pPrintOut, the job's open output stream. The
// document is the user's and is copied as it is: only end-of-job bytes
// (0x04) at its start and end are dropped from PostScript and text.
#pragma once

#include <cstdint>
#include <cstdio>

namespace vprint {

struct TextMenu;  // a menu record of the menu engine
struct PpdRecord;
struct Document;  // an opened document (driver/docsource.hpp)

// The document types, numbered as the choices of the main menu's
// "File Type" entry ("_Postscript,_Text,_PCL/Other").
enum class DocumentType : int32_t {
  Postscript = 0,  // starts with "%!" after any leading 0x04 bytes
  Text = 1,        // neither of the others: converted to PostScript
  PclOther = 2,    // holds an ESC byte: copied unchanged
};

// The parameters of the document being written.
struct JobParams {
  const char* pName;    // the document's name (pInputFile); null after InitJobParams
  DocumentType Type;    // Text after InitJobParams
  int32_t NumCopies;    // 1 after InitJobParams
  int32_t Orientation;  // 0 portrait, otherwise landscape
};

// The layout of the text converter; lengths in points (1/72 inch).
struct TextLayout {
  double Width;         // page width: 612, or the selected PPD page size
  double Height;        // page height: 792, or the selected PPD page size
  float LeftMargin;     // 18
  float TopMargin;      // 18
  float BottomMargin;   // 18
  float RightMargin;    // 18
  int32_t Orientation;  // job_params.Orientation: 0 portrait, otherwise landscape
  int32_t Rotation;     // landscape: 90 turns the frame by 90 degrees, else by -90
  const char* pFont;    // "Courier"
  double FontSize;      // 10
  double Leading;       // 11: baseline to baseline
  int32_t TabSize;      // 8 characters between tab stops
};

enum class FeatureEntryKind : int32_t {
  End = 0,     // ends the table
  Choice = 1,  // a PickOne or Boolean feature
  Group = 4,   // a group (a sub-menu entry)
  Copies = 5,  // the number of copies
};

// One entry of the feature table: a printer feature chosen in the menus.
struct Feature {
  const char* pName;  // PPD keyword; null for the copies entry
  PpdRecord* pItem;   // the PpdItem or PpdGroup; null for the copies entry
  FeatureEntryKind FeatureKind;
  TextMenu* pMenu;    // the menu holding the entry (feature menus only)
  int32_t ItemIndex;  // the entry's index in that menu (feature menus only)
  int32_t Selection;  // 0-based selected option; for Copies the copy count
  uint8_t flEmitted;  // set by GenPpdCode once placed in the emission order; never cleared
};

// The job writer's process-wide state.
struct JobWriterState {
  JobParams job_params{nullptr, DocumentType::Text, 1, 0};  // the document being written
  TextLayout TextJobParams{};                               // the text converter's layout
  Feature* features = nullptr;  // the feature table, ended by an End entry (or null)
  int32_t FeatureCnt = 0;       // entries before the end marker
  int32_t FeatureI = 0;         // position of the next entry to be made

  // Set by the front end for each request and document.
  FILE* pPrintOut = nullptr;         // the job's output stream
  const char* pPerson = nullptr;     // user name of the job's owner
  const char* pInputFile = nullptr;  // name of the document being written
};

JobWriterState& JobWriter();
void ResetJobWriterState();  // for tests

// Sets pName null, Type Text, NumCopies 1, Orientation 0. Returns 1.
int InitJobParams(JobParams* params);

// Detects the type of the opened document from the first 255 bytes of its
// sample, and sets job_params.Type and job_params.pName (= pInputFile).
void LoadDocument(const Document& document);

// Fills TextJobParams with the defaults; the page size comes from the
// selected PageSize option's code ("[w h" after its first "["), else 612x792.
void SetupAscIIParams();

// The seven job header lines ("%!PS-Adobe-3.0" ... "%%VNTend").
void WriteHeader();
// "%%BeginSetup", GenPpdCode, GenNonPpdCode, "%%EndSetup" and an empty line.
void GenSetup();
// The feature blocks of the selected options, by PPD Order (ties in table
// order), leaving out disabled features and options and groups; then flushes
// pPrintOut. Entries are marked emitted, so only the first call of a process
// writes blocks.
void GenPpdCode();
// The copies block with job_params.NumCopies.
void GenNonPpdCode();

// The job-control header of a PPD that has *JCLBegin: that code, the code
// of the selected options of the *JCLOpenUI features (by PPD Order, ties in
// table order, disabled ones left out), then *JCLToPSInterpreter, each with
// its hex substrings decoded. Written once per process, before anything
// PostScript; true when it was written now. JCL features never appear in
// GenPpdCode's blocks.
bool GenJclHeader();
// True when the loaded PPD has a job-control header to write.
bool PpdHasJclHeader();
// The *JCLEnd code (decoded), once, after a header written by GenJclHeader.
void GenJclEnd();
// For tests: forgets that the header and end were written.
void ResetJclFraming();

// Appends the opened document, from its start, to pPrintOut in 2,000-byte
// blocks; for types other than PclOther the 0x04 bytes at the document's
// start and end are dropped.
void WriteFile(const Document& document);

// A job stream that cannot be written: "ERROR: Can't write to %s" with the
// file that receives the job and the system's reason, exit status 0 (the
// job is not queued).
[[noreturn]] void CannotWriteJob();

}  // namespace vprint
