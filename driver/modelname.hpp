// The printer model text that banner pages show: the PPD's ModelName value,
// or a generic name when the PPD has none.
#pragma once

namespace vprint {

inline constexpr char kDefaultPrinterModel[] = "Vantra printer";

// pPrinterModel: set by SetModelName, null before.
const char* PrinterModel();
// Takes ModelName from the loaded PPD file (the option store), or
// "Vantra printer" when it has no ModelName value.
void SetModelName();

}  // namespace vprint
