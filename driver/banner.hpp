// Banner pages: a one-page PostScript program in front of or behind a job,
// naming the printer model, the user, the document, the title, the host and
// the time the job was written.
#pragma once

#include <ctime>

namespace vprint {

// The one model whose banner pages also go with documents that are not
// PostScript.
inline constexpr char kBannerAnyTypeModel[] = "Vantra Pagerra Q30/Q40";

// Writes "PrinterModel = <model>" on standard output, then, when the printer
// has banner pages and the document's type allows one, a banner page into
// the job stream.
void GenBanner();

// The banner page for the given moment, written to pPrintOut.
void WriteBannerPage(std::time_t now);

}  // namespace vprint
