/*
 * Turns a loaded PPD into a Capabilities record. ReadCapabilities holds the suite lock while the
 * shared PPD store is loaded, read and released, and it releases the store on every path. ReadAll
 * fills the record one feature at a time. Each reader looks up a PickOne or Boolean feature
 * through ChoiceFeature and maps its options to PWG media names or IPP keywords, dropping
 * duplicates and capping the list. A PPD that yields no page size is rejected.
 */
#include "ipp/capabilities.hpp"

#include <cups/cups.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>

#include "ipp/suitelock.hpp"
#include "ppd/ppd.hpp"

namespace vprint {

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A keyword IPP can carry: lower-case letters, digits, "-", "_" and ".",
// starting with a letter.
std::string AsKeyword(const std::string& option) {
  std::string keyword;
  for (char c : Lower(option))
    keyword += std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' ? c : '-';
  // A keyword that would start with a digit or "-", or be empty, gets "x-" in front: "2Sided"
  // becomes "x-2sided".
  if (keyword.empty() || !std::isalpha(static_cast<unsigned char>(keyword[0]))) keyword = "x-" + keyword;
  return keyword;
}

bool OneOf(const std::string& word, std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (strcasecmp(word.c_str(), name) == 0) return true;
  return false;
}

// These options select no finishing, and ReadFinishing passes over them while it looks for an "on"
// choice.
bool IsOffOption(const std::string& option) {
  return OneOf(option, {"None", "Off", "False", "NoStaple", "NoPunch", "Default"});
}

const char* PpdText(const char* keyword, const char* fallback) {
  const char* value = GetPpdValue(keyword);
  // An empty value counts as missing, so the fallback is used; ReadAll nests two calls to get a
  // chain of fallbacks.
  return value != nullptr && *value != '\0' ? value : fallback;
}

std::string DefaultOf(const PpdItem* item) {
  if (item == nullptr || item->OptionCnt <= 0) return "";
  // DefaultPos counts from 1, and an out-of-range value falls back to the first option: with 5
  // options, a DefaultPos of 0 or 7 gives option 1.
  const int pos = item->DefaultPos >= 1 && item->DefaultPos <= item->OptionCnt ? item->DefaultPos : 1;
  return item->pOptions[pos - 1].pName ? item->pOptions[pos - 1].pName : "";
}

// A PickOne or Boolean feature of the PPD, or null.
const PpdItem* ChoiceFeature(const char* keyword) {
  const PpdItem* item = FindPpdItem(keyword);
  // A feature with no options counts as missing, so callers can read its default from pOptions[0].
  if (item == nullptr || !IsChoiceKind(item->Kind) || item->OptionCnt <= 0) return nullptr;
  return item;
}

template <class Visit>
void ForEachOption(const PpdItem* item, Visit visit) {
  for (int32_t i = 0; item != nullptr && i < item->OptionCnt; ++i)
    if (item->pOptions[i].pName != nullptr) visit(std::string(item->pOptions[i].pName));
}

// Size of a PageSize option from PaperDimension ("width length" in points).
bool PaperDimension(const std::string& option, int& width, int& length) {
  const PpdItem* dims = FindPpdItem("PaperDimension");
  const PpdOption* value = FindPpdOption(dims, option.c_str());
  double w = 0, l = 0;
  if (value == nullptr || value->pCode == nullptr || std::sscanf(value->pCode, "%lf %lf", &w, &l) != 2)
    return false;
  // The bounds reject sizes that are zero, negative or absurd, which also keeps the conversion
  // below within int.
  if (w <= 0 || l <= 0 || w > 20000 || l > 20000) return false;
  // One point is 1/72 inch, or 2540/72 hundredths of a millimetre, rounded: a width of 595 points
  // gives 595 * 2540 / 72 = 20990.3, so 20990.
  width = static_cast<int>(w * 2540.0 / 72.0 + 0.5);
  length = static_cast<int>(l * 2540.0 / 72.0 + 0.5);
  return true;
}

void ReadMedia(Capabilities& caps) {
  const PpdItem* sizes = ChoiceFeature("PageSize");
  const std::string def = DefaultOf(sizes);
  ForEachOption(sizes, [&](const std::string& option) {
    MediaSize size{"", option, 0, 0};
    // A size with a known PWG name comes first; otherwise a custom name is built from
    // PaperDimension; an option with neither is skipped.
    if (const pwg_media_t* known = pwgMediaForPPD(option.c_str());
        known != nullptr && known->pwg != nullptr) {
      size = {known->pwg, option, known->width, known->length};
    } else if (PaperDimension(option, size.width, size.length)) {
      char name[128];
      pwgFormatSizeName(name, sizeof name, "custom", AsKeyword(option).c_str(), size.width, size.length,
                        nullptr);
      size.pwg = name;
    } else {
      return;
    }
    // The first option with a given PWG name wins, and the list holds at most 200 sizes.
    for (const MediaSize& seen : caps.media)
      if (seen.pwg == size.pwg) return;
    if (caps.media.size() < 200) caps.media.push_back(size);
    if (option == def) caps.defaultMedia = size.pwg;
  });
  // When the PPD default was skipped or was a duplicate, the first size becomes the default.
  if (caps.defaultMedia.empty() && !caps.media.empty()) caps.defaultMedia = caps.media.front().pwg;
}

void ReadChoices(const char* feature, std::string (*keywordOf)(const std::string&), std::string& name,
                 std::vector<IppChoice>& choices, std::string& def) {
  const PpdItem* item = ChoiceFeature(feature);
  if (item == nullptr) return;
  name = feature;
  const std::string ppdDefault = DefaultOf(item);
  ForEachOption(item, [&](const std::string& option) {
    const std::string keyword = keywordOf(option);
    // Different options can map to one keyword ("Auto" and "AutoSelect" both give "auto"), so the
    // first is kept; the list holds at most 16.
    for (const IppChoice& seen : choices)
      if (seen.ipp == keyword) return;
    if (choices.size() >= 16) return;
    choices.push_back({keyword, option});
    if (option == ppdDefault) def = keyword;
  });
  if (def.empty() && !choices.empty()) def = choices.front().ipp;
}

void ReadDuplex(Capabilities& caps) {
  const PpdItem* item = ChoiceFeature("Duplex");
  if (item == nullptr) return;
  ForEachOption(item, [&](const std::string& option) {
    // Options are sorted by name into the three slots; a later match overwrites an earlier one in
    // the same slot.
    if (OneOf(option, {"None", "False", "Simplex"}))
      caps.oneSided = option;
    else if (OneOf(option, {"DuplexNoTumble", "True", "LongEdge"}))
      caps.longEdge = option;
    else if (OneOf(option, {"DuplexTumble", "ShortEdge"}))
      caps.shortEdge = option;
  });
  // Duplex counts only with a one-sided option and at least one two-sided option; otherwise
  // duplexFeature and defaultSides stay empty.
  if (caps.oneSided.empty() || (caps.longEdge.empty() && caps.shortEdge.empty())) return;
  caps.duplexFeature = "Duplex";
  const std::string def = DefaultOf(item);
  // A default that matches neither two-sided option, including the one-sided one, gives
  // "one-sided".
  caps.defaultSides = def == caps.longEdge    ? "two-sided-long-edge"
                      : def == caps.shortEdge ? "two-sided-short-edge"
                                              : "one-sided";
}

void ReadColor(Capabilities& caps) {
  const char* device = GetPpdValue("ColorDevice");
  // ColorDevice alone sets colour; a ColorModel with both a gray and a colour option also sets it,
  // whatever ColorDevice says.
  caps.color = device != nullptr && strcasecmp(device, "True") == 0;
  const PpdItem* item = ChoiceFeature("ColorModel");
  if (item == nullptr) return;
  ForEachOption(item, [&](const std::string& option) {
    if (caps.grayOption.empty() &&
        OneOf(option, {"Gray", "Grayscale", "Mono", "Monochrome", "Black", "KGray"}))
      caps.grayOption = option;
    else if (caps.colorOption.empty() && OneOf(option, {"RGB", "CMYK", "Color", "CMY", "RGBA"}))
      caps.colorOption = option;
  });
  if (caps.grayOption.empty() || caps.colorOption.empty()) return;
  caps.colorFeature = "ColorModel";
  caps.color = true;
  caps.defaultColor = DefaultOf(item) == caps.colorOption;
}

// The file's "*DefaultResolution:" value: a printer without a Resolution
// feature states its one resolution that way, and the option store keeps no
// default of a keyword without a feature.
std::string StatedResolution() {
  const char* name = PpdFileName();
  std::ifstream ppd(name != nullptr ? name : "");
  for (std::string line; std::getline(ppd, line);)
    if (line.rfind("*DefaultResolution:", 0) == 0) {
      // 19 is the length of "*DefaultResolution:"; the value runs to the next space, tab or CR, so
      // "*DefaultResolution: 600dpi\r" gives "600dpi".
      const size_t start = line.find_first_not_of(" \t", 19);
      return start == std::string::npos ? "" : line.substr(start, line.find_first_of(" \t\r", start) - start);
    }
  return "";
}

void ReadResolutions(Capabilities& caps) {
  const PpdItem* item = ChoiceFeature("Resolution");
  const std::string def = DefaultOf(item);
  ForEachOption(item, [&](const std::string& option) {
    Resolution r{0, 0, option};
    // Options that do not parse, and any after the first four, are skipped; the default index
    // points into the kept entries.
    if (!ParseResolution(option, r.x, r.y) || caps.resolutions.size() >= 4) return;
    if (option == def) caps.defaultResolution = static_cast<int>(caps.resolutions.size());
    caps.resolutions.push_back(r);
  });
  if (!caps.resolutions.empty()) {
    caps.resolutionFeature = "Resolution";
    return;
  }
  // Without usable Resolution options, one entry with an empty option is stated. ParseResolution
  // leaves x and y alone when it fails, so 600x600 stays. resolutionFeature stays empty.
  Resolution stated{600, 600, ""};
  ParseResolution(StatedResolution(), stated.x, stated.y);
  caps.resolutions.push_back(stated);
}

// The first feature whose keyword holds part and that has an "on" option.
void ReadFinishing(const char* const* features, std::string& feature, std::vector<IppChoice>& choice,
                   const char* ipp) {
  // Features are tried in list order. The first one with a choice that is not "off" wins, and only
  // that first choice is kept, under the IPP keyword ipp.
  for (const char* const* name = features; *name != nullptr; ++name) {
    const PpdItem* item = ChoiceFeature(*name);
    std::string on;
    ForEachOption(item, [&](const std::string& option) {
      if (on.empty() && !IsOffOption(option)) on = option;
    });
    if (on.empty()) continue;
    feature = *name;
    choice.push_back({ipp, on});
    return;
  }
}

void ReadAll(Capabilities& caps) {
  caps.makeAndModel = PpdText("NickName", PpdText("ModelName", "Vantra printer"));
  caps.manufacturer = PpdText("Manufacturer", "Vantra");
  // A missing value, one that is not a number or one below 1 keeps the default level of 2.
  if (const char* level = GetPpdValue("LanguageLevel"); level != nullptr && std::atoi(level) >= 1)
    caps.languageLevel = std::atoi(level);
  ReadMedia(caps);
  ReadChoices("InputSlot", SourceKeyword, caps.sourceFeature, caps.sources, caps.defaultSource);
  ReadChoices("OutputBin", BinKeyword, caps.binFeature, caps.bins, caps.defaultBin);
  ReadDuplex(caps);
  ReadColor(caps);
  ReadResolutions(caps);
  static const char* const kStaple[] = {"StapleLocation", "Staple",   "StapleJob",
                                        "RIStaple",       "ARStaple", nullptr};
  static const char* const kPunch[] = {"Punch", "HolePunch", "RIPunch", "ARPunch", nullptr};
  ReadFinishing(kStaple, caps.stapleFeature, caps.staple, "staple");
  ReadFinishing(kPunch, caps.punchFeature, caps.punch, "punch");
}

}  // namespace

std::string SourceKeyword(const std::string& option) {
  // The whole option must match: "Tray2" gives "tray-2" and "cassette_10" gives "tray-10", while
  // "Tray100" is not matched here and ends as "tray100" from AsKeyword.
  static const std::regex numbered("(?:tray|cassette)[-_ ]?([0-9]{1,2})", std::regex::icase);
  std::smatch match;
  if (std::regex_match(option, match, numbered)) return "tray-" + match[1].str();
  struct Name {
    const char* ppd;
    const char* ipp;
  };
  static constexpr Name kNames[] = {
      {"Auto", "auto"},
      {"AutoSelect", "auto"},
      {"Default", "auto"},
      {"Upper", "top"},
      {"Top", "top"},
      {"Middle", "middle"},
      {"Lower", "bottom"},
      {"Bottom", "bottom"},
      {"Manual", "manual"},
      {"ManualFeed", "manual"},
      {"Envelope", "envelope"},
      {"EnvelopeFeeder", "envelope"},
      {"LargeCapacity", "large-capacity"},
      {"MultiPurpose", "by-pass-tray"},
      {"MPTray", "by-pass-tray"},
      {"Bypass", "by-pass-tray"},
      {"ByPassTray", "by-pass-tray"},
      {"Rear", "rear"},
      {"Side", "side"},
  };
  // Names are compared without regard to case; an unknown name falls through to AsKeyword.
  for (const Name& name : kNames)
    if (strcasecmp(option.c_str(), name.ppd) == 0) return name.ipp;
  return AsKeyword(option);
}

std::string BinKeyword(const std::string& option) {
  static const std::regex numbered("(stacker|mailbox|tray|bin)[-_ ]?([0-9]{1,2})", std::regex::icase);
  std::smatch match;
  if (std::regex_match(option, match, numbered)) {
    const std::string kind = Lower(match[1].str());
    // "Bin3" gives "tray-3" and "Mailbox_2" gives "mailbox-2"; the kind is lowercased first.
    return (kind == "bin" ? "tray" : kind) + "-" + match[2].str();
  }
  struct Name {
    const char* ppd;
    const char* ipp;
  };
  static constexpr Name kNames[] = {
      {"Upper", "top"},     {"Top", "top"},        {"Middle", "middle"},      {"Lower", "bottom"},
      {"Bottom", "bottom"}, {"FaceUp", "face-up"}, {"FaceDown", "face-down"}, {"Rear", "rear"},
      {"Side", "side"},     {"Left", "left"},      {"Right", "right"},        {"Center", "center"},
      {"Default", "auto"},  {"Auto", "auto"},      {"Stacker", "stacker-1"},
  };
  for (const Name& name : kNames)
    if (strcasecmp(option.c_str(), name.ppd) == 0) return name.ipp;
  return AsKeyword(option);
}

bool ParseResolution(const std::string& text, int& x, int& y) {
  int a = 0, b = 0;
  char rest[8] = "";
  // The first form needs "AxB" followed by exactly "dpi". For "600dpi" it stops at the literal "x"
  // and returns 1, so the second form gives 600 by 600.
  if (std::sscanf(text.c_str(), "%dx%d%7s", &a, &b, rest) == 3 && std::strcmp(rest, "dpi") == 0) {
  } else if (std::sscanf(text.c_str(), "%d%7s", &a, rest) == 2 && std::strcmp(rest, "dpi") == 0) {
    b = a;
  } else {
    return false;
  }
  // Both values must lie from 72 to 9600 dpi, or nothing is stored.
  if (a < 72 || b < 72 || a > 9600 || b > 9600) return false;
  x = a;
  y = b;
  return true;
}

bool ReadCapabilities(const std::string& ppdPath, Capabilities& caps, std::string& error) {
  // The PPD store is one shared state, so the lock is held from load through release.
  std::lock_guard<std::mutex> hold(SuiteLock());
  SetPpdWarningsQuiet(true);
  const int loaded = LoadPpdFile(ppdPath.c_str());
  if (loaded != kPpdLoaded) {
    error = loaded == kPpdCannotOpen ? "cannot open the PPD file " + ppdPath
                                     : "the PPD file " + ppdPath + " is faulty";
    // The store is released on failure too, so the next load starts empty.
    ReleasePpdStore();
    return false;
  }
  // The record is reset so that no value from the caller's earlier record survives.
  caps = Capabilities{};
  ReadAll(caps);
  ReleasePpdStore();
  // This check comes after the release, so the store is already freed when a PPD with no usable
  // size is rejected.
  if (caps.media.empty()) {
    error = "the PPD file " + ppdPath + " names no page size that IPP knows";
    return false;
  }
  return true;
}

}  // namespace vprint
