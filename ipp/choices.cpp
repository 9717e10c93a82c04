/*
 * Turns a job's IPP request into PPD feature and option pairs for its queue, and turns a queue's
 * stored PPD pairs back into IPP defaults, both by matching against the same Capabilities fields.
 * ChoicesFor walks the features in a fixed order (page size, source, sides, output bin, colour,
 * resolution, staple, punch) and adds a pair only when the PPD names the feature and an option
 * matches. ApplyStoredDefaults sends each stored pair to the one field its feature names and
 * writes the IPP keyword, flag or index into the defaults.
 */
#include "ipp/choices.hpp"

namespace vprint {

namespace {

// Only the first entry whose IPP keyword equals wanted is used, so duplicate keywords resolve to
// the earliest option; an empty feature or request adds nothing.
void AddFrom(const std::string& feature, const std::vector<IppChoice>& list, const std::string& wanted,
             std::vector<PpdChoice>& choices) {
  if (feature.empty() || wanted.empty()) return;
  for (const IppChoice& choice : list)
    if (choice.ipp == wanted) {
      choices.push_back({feature, choice.option});
      return;
    }
}

void AddSides(const Capabilities& caps, const std::string& sides, std::vector<PpdChoice>& choices) {
  if (caps.duplexFeature.empty() || sides.empty()) return;
  // Anything but the two two-sided keywords, "one-sided" included, takes the one-sided option;
  // e.g. "two-sided-short-edge" picks caps.shortEdge.
  const std::string& option = sides == "two-sided-long-edge"    ? caps.longEdge
                              : sides == "two-sided-short-edge" ? caps.shortEdge
                                                                : caps.oneSided;
  // A PPD without that option gets no pair, so the queue's own default stays in force.
  if (!option.empty()) choices.push_back({caps.duplexFeature, option});
}

}  // namespace

std::vector<PpdChoice> ChoicesFor(const Capabilities& caps, const JobRequest& job) {
  std::vector<PpdChoice> choices;
  // When no size has the job's PWG name, no PageSize pair is made and the PPD's default size
  // applies.
  for (const MediaSize& size : caps.media)
    if (size.pwg == job.media) {
      choices.push_back({"PageSize", size.option});
      break;
    }
  AddFrom(caps.sourceFeature, caps.sources, job.source, choices);
  AddSides(caps, job.sides, choices);
  AddFrom(caps.binFeature, caps.bins, job.outputBin, choices);
  // colorGiven tells "not asked" apart from monochrome, since color alone is false in both cases.
  if (!caps.colorFeature.empty() && job.colorGiven)
    choices.push_back({caps.colorFeature, job.color ? caps.colorOption : caps.grayOption});
  // Both axes must match: a request of 600 by 1200 does not pick a 600 by 600 entry.
  if (!caps.resolutionFeature.empty() && job.xdpi > 0)
    for (const Resolution& r : caps.resolutions)
      if (r.x == job.xdpi && r.y == job.ydpi && !r.option.empty()) {
        choices.push_back({caps.resolutionFeature, r.option});
        break;
      }
  // Only the first listed staple or punch option is ever sent.
  if (job.staple && !caps.staple.empty()) choices.push_back({caps.stapleFeature, caps.staple.front().option});
  if (job.punch && !caps.punch.empty()) choices.push_back({caps.punchFeature, caps.punch.front().option});
  return choices;
}

void ApplyStoredDefaults(const std::vector<PpdChoice>& stored, Capabilities& caps) {
  // Every match overwrites def, so the last list entry with that option wins.
  auto fromList = [](const std::vector<IppChoice>& list, const std::string& option, std::string& def) {
    for (const IppChoice& choice : list)
      if (choice.option == option) def = choice.ipp;
  };
  for (const PpdChoice& choice : stored) {
    // The branches form one else-if chain, so each stored pair sets at most one default, and
    // PageSize is tried first.
    if (choice.feature == "PageSize") {
      for (const MediaSize& size : caps.media)
        if (size.option == choice.option) caps.defaultMedia = size.pwg;
    } else if (choice.feature == caps.sourceFeature) {
      fromList(caps.sources, choice.option, caps.defaultSource);
    } else if (choice.feature == caps.binFeature) {
      fromList(caps.bins, choice.option, caps.defaultBin);
    } else if (choice.feature == caps.duplexFeature) {
      // Any option that is neither the long- nor the short-edge one reads as one-sided.
      caps.defaultSides = choice.option == caps.longEdge    ? "two-sided-long-edge"
                          : choice.option == caps.shortEdge ? "two-sided-short-edge"
                                                            : "one-sided";
    } else if (choice.feature == caps.colorFeature) {
      // Any option other than colorOption, the gray one included, makes the default monochrome.
      caps.defaultColor = choice.option == caps.colorOption;
    } else if (choice.feature == caps.resolutionFeature) {
      // The default is kept as an index into caps.resolutions, the last matching entry winning,
      // which the driver later reads back by position.
      for (size_t i = 0; i < caps.resolutions.size(); ++i)
        if (caps.resolutions[i].option == choice.option) caps.defaultResolution = static_cast<int>(i);
    }
  }
}

}  // namespace vprint
