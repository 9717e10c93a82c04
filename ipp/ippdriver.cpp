/*
 * Supplies the one PAPPL driver behind every queue: a custom device scheme whose device opens
 * successfully, reports every write as complete, reads nothing and shows no problem, and a driver
 * callback that maps a queue's device URI to its Capabilities. FillDriverData copies those
 * capabilities into PAPPL's driver data (media, sources, sides, colour, resolutions, bins,
 * finishings) and sets the print-file and raster callbacks. Media, source and bin names are stored
 * as pointers into the Capabilities strings, so that object must outlive the printer.
 */
#include "ipp/ippdriver.hpp"

#include <cstring>
#include <memory>

#include "ipp/appstate.hpp"
#include "ipp/ippjob.hpp"

namespace vprint {

namespace {

// 423 hundredths of a millimetre is 4.23 mm, 25.4 mm divided by 6.
constexpr int kMarginHundredthsMm = 423;  // the 1/6 inch a laser printer cannot print on

bool OpenQueueDevice(pappl_device_t*, const char*, const char*) {
  return true;
}
void CloseQueueDevice(pappl_device_t*) {}
ssize_t ReadQueueDevice(pappl_device_t*, void*, size_t) {
  return 0;
}
ssize_t WriteQueueDevice(pappl_device_t*, const void*, size_t bytes) {
  // Every write reports all its bytes as written, so PAPPL never sees a short write.
  return static_cast<ssize_t>(bytes);
}
pappl_preason_t QueueDeviceStatus(pappl_device_t*) {
  return PAPPL_PREASON_NONE;
}

pappl_media_col_t MediaCol(const MediaSize& size, const std::string& source) {
  pappl_media_col_t col{};
  col.bottom_margin = col.top_margin = kMarginHundredthsMm;
  col.left_margin = col.right_margin = kMarginHundredthsMm;
  col.size_width = size.width;
  col.size_length = size.length;
  papplCopyString(col.size_name, size.pwg.c_str(), sizeof col.size_name);
  papplCopyString(col.source, source.c_str(), sizeof col.source);
  papplCopyString(col.type, "stationery", sizeof col.type);
  return col;
}

// Falls back to the first size when the default is not listed; caps.media must not be empty.
const MediaSize& DefaultSize(const Capabilities& caps) {
  for (const MediaSize& size : caps.media)
    if (size.pwg == caps.defaultMedia) return size;
  return caps.media.front();
}

void FillMedia(const Capabilities& caps, pappl_pr_driver_data_t& data) {
  data.num_media = 0;
  for (const MediaSize& size : caps.media) {
    if (data.num_media >= PAPPL_MAX_MEDIA) break;
    // Sizes beyond PAPPL_MAX_MEDIA are dropped; the entries point into caps.
    data.media[data.num_media++] = size.pwg.c_str();
  }
  data.num_source = 0;
  for (const IppChoice& source : caps.sources) {
    if (data.num_source >= PAPPL_MAX_SOURCE) break;
    data.source[data.num_source++] = source.ipp.c_str();
  }
  // A PPD without sources still offers "auto", so one ready media entry always exists.
  if (data.num_source == 0) data.source[data.num_source++] = "auto";
  const std::string defaultSource = caps.defaultSource.empty() ? "auto" : caps.defaultSource;
  data.media_default = MediaCol(DefaultSize(caps), defaultSource);
  // Every source is shown as loaded with the default size.
  for (int i = 0; i < data.num_source; ++i) data.media_ready[i] = MediaCol(DefaultSize(caps), data.source[i]);
  data.num_type = 1;
  data.type[0] = "stationery";
  data.left_right = data.bottom_top = kMarginHundredthsMm;
}

void FillSides(const Capabilities& caps, pappl_pr_driver_data_t& data) {
  data.sides_supported = PAPPL_SIDES_ONE_SIDED;
  data.sides_default = PAPPL_SIDES_ONE_SIDED;
  data.duplex = PAPPL_DUPLEX_NONE;
  if (caps.duplexFeature.empty()) return;
  // A duplex feature turns duplex on even when neither two-sided option exists.
  data.duplex = PAPPL_DUPLEX_NORMAL;
  if (!caps.longEdge.empty()) data.sides_supported |= PAPPL_SIDES_TWO_SIDED_LONG_EDGE;
  if (!caps.shortEdge.empty()) data.sides_supported |= PAPPL_SIDES_TWO_SIDED_SHORT_EDGE;
  if (caps.defaultSides == "two-sided-long-edge") data.sides_default = PAPPL_SIDES_TWO_SIDED_LONG_EDGE;
  if (caps.defaultSides == "two-sided-short-edge") data.sides_default = PAPPL_SIDES_TWO_SIDED_SHORT_EDGE;
}

void FillColorAndResolution(const Capabilities& caps, pappl_pr_driver_data_t& data) {
  data.color_supported = PAPPL_COLOR_MODE_MONOCHROME | PAPPL_COLOR_MODE_AUTO;
  data.color_default = PAPPL_COLOR_MODE_MONOCHROME;
  data.raster_types =
      PAPPL_PWG_RASTER_TYPE_BLACK_1 | PAPPL_PWG_RASTER_TYPE_BLACK_8 | PAPPL_PWG_RASTER_TYPE_SGRAY_8;
  if (caps.color) {
    data.color_supported |= PAPPL_COLOR_MODE_COLOR;
    data.raster_types |= PAPPL_PWG_RASTER_TYPE_SRGB_8 | PAPPL_PWG_RASTER_TYPE_RGB_8;
    // Colour defaults to auto when the PPD has no colour feature to switch or the stored default
    // is colour.
    data.color_default =
        caps.colorFeature.empty() || caps.defaultColor ? PAPPL_COLOR_MODE_AUTO : PAPPL_COLOR_MODE_MONOCHROME;
  }
  data.num_resolution = 0;
  for (const Resolution& r : caps.resolutions) {
    if (data.num_resolution >= PAPPL_MAX_RESOLUTION) break;
    data.x_resolution[data.num_resolution] = r.x;
    data.y_resolution[data.num_resolution] = r.y;
    ++data.num_resolution;
  }
  // An index past the listed resolutions falls back to 0: a default of 5 with 3 entries gives the
  // first.
  const int def = caps.defaultResolution < data.num_resolution ? caps.defaultResolution : 0;
  data.x_default = data.x_resolution[def];
  data.y_default = data.y_resolution[def];
}

void FillBins(const Capabilities& caps, pappl_pr_driver_data_t& data) {
  data.num_bin = 0;
  data.bin_default = 0;
  for (const IppChoice& bin : caps.bins) {
    if (data.num_bin >= PAPPL_MAX_BIN) break;
    // bin_default stays 0 when no bin matches the default.
    if (bin.ipp == caps.defaultBin) data.bin_default = data.num_bin;
    data.bin[data.num_bin++] = bin.ipp.c_str();
  }
}

// What the driver data cannot say: the job is printed as written (no
// rendering intent of its own) and the server offers no preferred values.
ipp_t* ExtraAttributes() {
  ipp_t* attrs = ippNew();
  ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-default", nullptr, "auto");
  ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-supported", nullptr, "auto");
  ippAddBoolean(attrs, IPP_TAG_PRINTER, "preferred-attributes-supported", 0);
  return attrs;
}

}  // namespace

void AddQueueDeviceScheme() {
  // Called before the main loop so printers can be made with this scheme's URIs.
  papplDeviceAddScheme(kIppDeviceScheme, PAPPL_DEVTYPE_CUSTOM_LOCAL, nullptr, OpenQueueDevice,
                       CloseQueueDevice, ReadQueueDevice, WriteQueueDevice, QueueDeviceStatus, nullptr);
}

void FillDriverData(const Capabilities& caps, pappl_pr_driver_data_t& data) {
  data.format = "application/postscript";
  // PostScript files go to PrintQueueDocument, raster jobs through the five raster callbacks.
  data.printfile_cb = PrintQueueDocument;
  data.rstartjob_cb = StartRasterJob;
  data.rstartpage_cb = StartRasterPage;
  data.rwriteline_cb = WriteRasterLine;
  data.rendpage_cb = EndRasterPage;
  data.rendjob_cb = EndRasterJob;
  papplCopyString(data.make_and_model, caps.makeAndModel.c_str(), sizeof data.make_and_model);
  data.ppm = 20;
  data.kind = PAPPL_KIND_DOCUMENT | PAPPL_KIND_ENVELOPE;
  data.orient_default = IPP_ORIENT_PORTRAIT;
  data.quality_default = IPP_QUALITY_NORMAL;
  data.content_default = PAPPL_CONTENT_AUTO;
  data.scaling_default = PAPPL_SCALING_AUTO;
  data.finishings = PAPPL_FINISHINGS_NONE;
  // Only the presence of staple and punch options is advertised, matching ChoicesFor's use of the
  // first one.
  if (!caps.staple.empty()) data.finishings |= PAPPL_FINISHINGS_STAPLE;
  if (!caps.punch.empty()) data.finishings |= PAPPL_FINISHINGS_PUNCH;
  FillMedia(caps, data);
  FillSides(caps, data);
  FillColorAndResolution(caps, data);
  FillBins(caps, data);
}

bool QueueDriverCallback(pappl_system_t* system, const char* driver_name, const char* device_uri, const char*,
                         pappl_pr_driver_data_t* driver_data, ipp_t** driver_attrs, void*) {
  // Any other driver name or a missing URI is refused, so PAPPL makes no printer.
  if (driver_name == nullptr || std::strcmp(driver_name, kIppDriverName) != 0 || device_uri == nullptr)
    return false;
  const std::string prefix = std::string(kIppDeviceScheme) + ":/";
  if (std::strncmp(device_uri, prefix.c_str(), prefix.size()) != 0) return false;
  // "<scheme>:/lab" gives the queue name "lab".
  const std::string name = device_uri + prefix.size();
  IppQueue queue;
  std::shared_ptr<const Capabilities> caps;
  if (!QueueOf(name, queue, caps) || caps == nullptr) {
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "No capabilities for the queue \"%s\".", name.c_str());
    return false;
  }
  FillDriverData(*caps, *driver_data);
  // The caller may pass no slot for the extra attributes; otherwise it receives a new ipp_t.
  if (driver_attrs != nullptr) *driver_attrs = ExtraAttributes();
  return true;
}

}  // namespace vprint
