#include "driver/modelname.hpp"

#include "common/pool.hpp"
#include "ppd/ppd.hpp"

namespace vprint {

namespace {
char* pPrinterModel = nullptr;  // pool string: the model text of the current printer
}  // namespace

const char* PrinterModel() {
  return pPrinterModel;
}

void SetModelName() {
  const char* model = GetPpdValue("ModelName");
  PutMem(pPrinterModel);
  pPrinterModel = SaveStr("%s", model != nullptr ? model : kDefaultPrinterModel);
}

}  // namespace vprint
