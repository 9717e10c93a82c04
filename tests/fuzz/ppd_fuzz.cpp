// Feeds arbitrary bytes to the PPD parser as a file and checks that loading
// and the store's lookups stay inside their buffers; then releases the store.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "common/pool.hpp"
#include "ppd/ppd.hpp"
#include "tests/fuzz/scratchfile.hpp"
#include "tests/support/featuretable.hpp"

namespace {

// Touches what the menus and the job writer read of a loaded store.
void WalkStore() {
  vprint::GetPpdValue("ModelName");
  vprint::SetPpdItemState(vprint::pMainGroup, 1);
  vprint::SetPpdItemState(vprint::pMainGroup, 0);
  int32_t cursor = 0;
  while (cursor < vprint::PpdTable->SlotCnt) {
    auto* record = static_cast<vprint::PpdRecord*>(vprint::WalkHashTable(vprint::PpdTable, &cursor));
    if (record == nullptr || record->Kind == vprint::PpdKind::Group) continue;
    auto* item = static_cast<vprint::PpdItem*>(record);
    vprint::PutMem(vprint::GenOptionListStr(item, "_"));
    if (item->pDefault != nullptr) vprint::GetPpdOptionPos(item, item->pDefault);
  }
  vprint::BuildFeatureTable(1);
  vprint::ReleaseFeatureTable();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ScratchFile file("ppd-fuzz");
  // The parser's warnings go to a null stream; the descriptor 2 stays for the
  // fuzzer's and the sanitizers' reports.
  static std::FILE* silenced = std::fopen("/dev/null", "w");
  if (silenced == nullptr) std::abort();
  stderr = silenced;
  if (!file.Hold(data, size)) std::abort();
  if (vprint::LoadPpdFile(file.path()) == vprint::kPpdLoaded) WalkStore();
  vprint::ReleasePpdStore();
  return 0;
}
