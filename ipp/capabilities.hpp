// What a queue's printer can do, read from its PPD file and expressed in
// IPP's terms: media sizes as PWG media names, media sources, sides, output
// bins, colour, resolutions and finishings, each with the PPD choice that
// selects it. The PPD is the administrator's file but is parsed as
// untrusted text (ppd/); values that IPP cannot carry are left out.
#pragma once

#include <string>
#include <vector>

namespace vprint {

// One IPP value and the PPD option (of the feature named beside the list)
// that selects it.
struct IppChoice {
  std::string ipp;     // IPP keyword, e.g. "iso_a4_210x297mm", "tray-1"
  std::string option;  // PPD option keyword, e.g. "A4", "Tray1"
};

struct MediaSize {
  std::string pwg;     // PWG media name
  std::string option;  // PageSize option
  int width = 0;       // hundredths of millimetres
  int length = 0;
};

struct Resolution {
  int x = 0, y = 0;    // dots per inch
  std::string option;  // Resolution option, "" when the PPD only states it
};

struct Capabilities {
  std::string makeAndModel;  // NickName, else ModelName, else "Vantra printer"
  std::string manufacturer;  // Manufacturer, else "Vantra"
  int languageLevel = 2;     // PostScript language level (LanguageLevel)
  bool color = false;        // ColorDevice True

  std::vector<MediaSize> media;  // PageSize options with a known size
  std::string defaultMedia;      // PWG name of the default PageSize

  std::string sourceFeature;  // "InputSlot" or ""
  std::vector<IppChoice> sources;
  std::string defaultSource;

  std::string duplexFeature;                  // "Duplex" or "" when the printer prints one side only
  std::string oneSided, longEdge, shortEdge;  // its options; "" when missing
  std::string defaultSides;                   // "one-sided", "two-sided-long-edge", ...

  std::string binFeature;  // "OutputBin" or ""
  std::vector<IppChoice> bins;
  std::string defaultBin;

  std::string colorFeature;  // "ColorModel" or ""
  std::string grayOption, colorOption;
  bool defaultColor = false;

  std::string resolutionFeature;  // "Resolution" or ""
  std::vector<Resolution> resolutions;
  int defaultResolution = 0;  // index into resolutions

  std::vector<IppChoice> staple;  // "staple" -> the stapling choice (feature in stapleFeature)
  std::string stapleFeature;
  std::vector<IppChoice> punch;  // "punch" -> the punching choice
  std::string punchFeature;
};

// Reads the PPD file at path. False (why in error) when it cannot be loaded.
bool ReadCapabilities(const std::string& ppdPath, Capabilities& caps, std::string& error);

// The IPP keyword of an input slot option ("Tray2" -> "tray-2", "Manual" ->
// "manual", "Auto" -> "auto"); other names lowercased with every character
// that a keyword cannot hold as "-".
std::string SourceKeyword(const std::string& option);
// The IPP keyword of an output bin option ("Upper" -> "top", "FaceUp" ->
// "face-up", "Stacker3" -> "stacker-3", ...).
std::string BinKeyword(const std::string& option);
// "600dpi" -> 600x600, "300x600dpi" -> 300x600; false when it is neither.
bool ParseResolution(const std::string& text, int& x, int& y);

}  // namespace vprint
