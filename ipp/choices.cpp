#include "ipp/choices.hpp"

namespace vprint {

namespace {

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
  const std::string& option = sides == "two-sided-long-edge"    ? caps.longEdge
                              : sides == "two-sided-short-edge" ? caps.shortEdge
                                                                : caps.oneSided;
  if (!option.empty()) choices.push_back({caps.duplexFeature, option});
}

}  // namespace

std::vector<PpdChoice> ChoicesFor(const Capabilities& caps, const JobRequest& job) {
  std::vector<PpdChoice> choices;
  for (const MediaSize& size : caps.media)
    if (size.pwg == job.media) {
      choices.push_back({"PageSize", size.option});
      break;
    }
  AddFrom(caps.sourceFeature, caps.sources, job.source, choices);
  AddSides(caps, job.sides, choices);
  AddFrom(caps.binFeature, caps.bins, job.outputBin, choices);
  if (!caps.colorFeature.empty() && job.colorGiven)
    choices.push_back({caps.colorFeature, job.color ? caps.colorOption : caps.grayOption});
  if (!caps.resolutionFeature.empty() && job.xdpi > 0)
    for (const Resolution& r : caps.resolutions)
      if (r.x == job.xdpi && r.y == job.ydpi && !r.option.empty()) {
        choices.push_back({caps.resolutionFeature, r.option});
        break;
      }
  if (job.staple && !caps.staple.empty()) choices.push_back({caps.stapleFeature, caps.staple.front().option});
  if (job.punch && !caps.punch.empty()) choices.push_back({caps.punchFeature, caps.punch.front().option});
  return choices;
}

}  // namespace vprint
