// An IPP job's attributes turned into the PPD choices of its queue: the
// page size of the job's media, its source, sides, output bin, colour mode,
// resolution and finishings, each only where the PPD has the feature and
// the value. Values the printer does not offer were refused before the job
// was taken, so nothing here guesses.
#pragma once

#include <string>
#include <vector>

#include "ipp/capabilities.hpp"

namespace vprint {

struct PpdChoice {
  std::string feature;  // PPD main keyword, e.g. "PageSize"
  std::string option;   // its option keyword, e.g. "A4"
  bool operator==(const PpdChoice&) const = default;
};

// The job's requested values in IPP terms ("" or 0 when the job gave none
// and the printer's default applies).
struct JobRequest {
  std::string media;      // PWG media name
  std::string source;     // media-source keyword
  std::string sides;      // "one-sided", "two-sided-long-edge", "two-sided-short-edge"
  std::string outputBin;  // output-bin keyword
  bool color = false;     // print-color-mode is a colour mode
  bool colorGiven = false;
  int xdpi = 0, ydpi = 0;  // printer-resolution
  bool staple = false, punch = false;
};

std::vector<PpdChoice> ChoicesFor(const Capabilities& caps, const JobRequest& job);

// Makes the choices stored for the queue (its settings, settled) the
// printer's IPP defaults where IPP has the value.
void ApplyStoredDefaults(const std::vector<PpdChoice>& stored, Capabilities& caps);

}  // namespace vprint
