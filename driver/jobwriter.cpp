#include "driver/jobwriter.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/vprintbase.hpp"
#include "driver/docsource.hpp"
#include "driver/psquote.hpp"
#include "driver/runstate.hpp"
#include "driver/submit.hpp"
#include "ppd/ppd.hpp"
#include "ppd/ppdtext.hpp"

namespace vprint {

namespace {

JobWriterState TheJobWriter;  // this process's job writer state

}  // namespace

JobWriterState& JobWriter() {
  return TheJobWriter;
}

void ResetJobWriterState() {
  TheJobWriter = JobWriterState{};
}

namespace {

constexpr size_t kSampleUsed = 255;  // bytes of the sample that detection examines
constexpr int kCopyBlock = 2000;     // document copy block
constexpr unsigned char kEndOfJob = 0x04;
constexpr unsigned char kEscape = 0x1B;
constexpr int32_t kNeverEmitted = 2147483647;  // an Order that is never taken

DocumentType DetectType(const unsigned char* sample, size_t length) {
  const auto* end = static_cast<const unsigned char*>(std::memchr(sample, '\0', length));
  if (end != nullptr) length = static_cast<size_t>(end - sample);
  size_t start = 0;
  while (start < length && sample[start] == kEndOfJob) ++start;
  if (length - start >= 2 && sample[start] == '%' && sample[start + 1] == '!')
    return DocumentType::Postscript;
  if (std::memchr(sample + start, kEscape, length - start) != nullptr) return DocumentType::PclOther;
  return DocumentType::Text;
}

// The order of an entry still waiting for its place. Emitted entries and
// entries without a PPD record never take one; groups carry no order, count
// as 0 and are left out when the blocks are written.
int32_t EntryOrder(const Feature& entry) {
  if (entry.flEmitted != 0 || entry.pItem == nullptr) return kNeverEmitted;
  if (entry.pItem->Kind == PpdKind::Group) return 0;
  return static_cast<const PpdItem*>(entry.pItem)->Order;
}

// The not yet emitted entry with the smallest Order; ties go to the entry
// nearest the table start. -1 when none is left.
int32_t NextInOrder() {
  JobWriterState& writer = JobWriter();
  int32_t best = -1;
  int32_t bestOrder = kNeverEmitted;
  for (int32_t i = 0; writer.features[i].FeatureKind != FeatureEntryKind::End; ++i) {
    int32_t order = EntryOrder(writer.features[i]);
    if (order < bestOrder) {
      best = i;
      bestOrder = order;
    }
  }
  return best;
}

bool flJclHeaderWritten = false;  // this process wrote a job-control header
bool flJclEndWritten = false;     // ... and its end

bool IsJclFeature(const Feature& entry) {
  return entry.pItem != nullptr && IsFeatureKind(entry.pItem->Kind) &&
         static_cast<const PpdItem*>(entry.pItem)->flJcl != 0;
}

// The selected option of an entry that is to be written, or null (no
// record, a group, disabled, no choice in range, a disabled option).
const PpdOption* SelectedOption(const Feature& entry) {
  if (entry.pItem == nullptr || entry.pItem->State != 0 || entry.pItem->Kind == PpdKind::Group)
    return nullptr;
  const auto* item = static_cast<const PpdItem*>(entry.pItem);
  if (item->pOptions == nullptr || entry.Selection < 0 || entry.Selection >= item->OptionCnt) return nullptr;
  const PpdOption& option = item->pOptions[entry.Selection];
  return option.State == 0 ? &option : nullptr;
}

void WriteJclCode(const char* code) {
  const std::string bytes = DecodePpdHex(code);
  std::fwrite(bytes.data(), 1, bytes.size(), JobWriter().pPrintOut);
}

// The JCL features of the table in the PPD's order; ties keep table order.
std::vector<const Feature*> JclFeaturesInOrder() {
  JobWriterState& writer = JobWriter();
  std::vector<const Feature*> jcl;
  if (writer.features == nullptr) return jcl;
  for (int32_t i = 0; writer.features[i].FeatureKind != FeatureEntryKind::End; ++i) {
    if (IsJclFeature(writer.features[i])) jcl.push_back(&writer.features[i]);
  }
  std::stable_sort(jcl.begin(), jcl.end(), [](const Feature* a, const Feature* b) {
    return static_cast<const PpdItem*>(a->pItem)->Order < static_cast<const PpdItem*>(b->pItem)->Order;
  });
  return jcl;
}

void WriteFeatureBlock(const Feature& entry) {
  JobWriterState& writer = JobWriter();
  // Job-control code is not PostScript: it went into the header, or nowhere.
  if (IsJclFeature(entry)) return;
  const PpdOption* selected = SelectedOption(entry);
  if (selected == nullptr) return;
  const auto* item = static_cast<const PpdItem*>(entry.pItem);
  const PpdOption& option = *selected;
  std::fprintf(writer.pPrintOut, "%%%%BeginFeature: *%s %s\n", item->pName,
               option.pName != nullptr ? option.pName : "");
  if (option.pCode != nullptr) std::fputs(option.pCode, writer.pPrintOut);
  std::fputs("\n%%EndFeature\n\n", writer.pPrintOut);
}

// Drops 0x04 bytes from the block's start while nothing has been written,
// and from the end of the document's last block.
void TrimEndOfJob(const unsigned char*& data, ssize_t& length, bool nothingWritten, bool lastBlock) {
  if (nothingWritten) {
    while (length > 0 && *data == kEndOfJob) {
      ++data;
      --length;
    }
  }
  if (lastBlock) {
    while (length > 0 && data[length - 1] == kEndOfJob) --length;
  }
}

ssize_t ReadBlock(int fd, unsigned char* buffer, off_t& at) {
  ssize_t got;
  do {
    got = pread(fd, buffer, kCopyBlock, at);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return 0;  // a read error ends the copy like the end of the file
  at += got;
  return got;
}

}  // namespace

int InitJobParams(JobParams* params) {
  params->pName = nullptr;
  params->Type = DocumentType::Text;
  params->NumCopies = 1;
  params->Orientation = 0;
  return 1;
}

void LoadDocument(const Document& document) {
  JobWriterState& writer = JobWriter();
  const auto* sample = reinterpret_cast<const unsigned char*>(document.sample.data());
  writer.job_params.Type = DetectType(sample, std::min<size_t>(document.sample.size(), kSampleUsed));
  writer.job_params.pName = writer.pInputFile;
}

void CannotWriteJob() {
  const int error = errno;
  std::fprintf(stderr, kMsgStatusCantWrite, JobStreamTarget().c_str());
  if (error != 0) std::fprintf(stderr, ": %s", std::strerror(error));
  std::fputc('\n', stderr);
  std::exit(0);
}

void SetupAscIIParams() {
  JobWriterState& writer = JobWriter();
  writer.TextJobParams.Width = 612;
  writer.TextJobParams.Height = 792;
  const PpdItem* pageSize = PpdTable != nullptr ? FindPpdItem("PageSize") : nullptr;
  if (pageSize != nullptr && pageSize->pFeature != nullptr && pageSize->pOptions != nullptr) {
    int32_t selected = pageSize->pFeature->Selection;
    if (selected >= 0 && selected < pageSize->OptionCnt) {
      const char* code = pageSize->pOptions[selected].pCode;
      const char* bracket = code != nullptr ? std::strchr(code, '[') : nullptr;
      double width = 0;
      double height = 0;
      if (bracket != nullptr && std::sscanf(bracket + 1, "%lf %lf", &width, &height) == 2) {
        writer.TextJobParams.Width = width;
        writer.TextJobParams.Height = height;
      }
    }
  }
  writer.TextJobParams.Orientation = writer.job_params.Orientation;
  writer.TextJobParams.Rotation = 90;
  writer.TextJobParams.LeftMargin = 18;
  writer.TextJobParams.TopMargin = 18;
  writer.TextJobParams.BottomMargin = 18;
  writer.TextJobParams.RightMargin = 18;
  writer.TextJobParams.pFont = "Courier";
  writer.TextJobParams.FontSize = 10;
  writer.TextJobParams.Leading = 11;
  writer.TextJobParams.TabSize = 8;
}

// The owner and the document name are outside text inside comment lines:
// no byte of them may end the line and start PostScript code.
void WriteHeader() {
  JobWriterState& writer = JobWriter();
  std::fprintf(writer.pPrintOut,
               "%%!PS-Adobe-3.0\n%%%%VNTbegin\n%%%%VNTJOBOWNER=%s\n%%%%VNTJOBNAME=%s\n"
               "%%%%VNTNUMDOCUMENTS=1\n%%%%VNTCOPYCOUNT=%d\n%%%%VNTend\n",
               PsCommentText(writer.pPerson).c_str(), PsCommentText(writer.pInputFile).c_str(),
               writer.job_params.NumCopies);
}

void GenSetup() {
  JobWriterState& writer = JobWriter();
  std::fputs("%%BeginSetup\n", writer.pPrintOut);
  GenPpdCode();
  GenNonPpdCode();
  std::fputs("%%EndSetup\n\n", writer.pPrintOut);
}

void GenPpdCode() {
  JobWriterState& writer = JobWriter();
  if (writer.features != nullptr) {
    // The emission order first: marking an entry takes it out of later scans.
    std::vector<int32_t> order;
    for (int32_t round = 0; round < writer.FeatureCnt; ++round) {
      int32_t next = NextInOrder();
      if (next < 0) break;
      writer.features[next].flEmitted = 1;
      order.push_back(next);
    }
    for (int32_t index : order) WriteFeatureBlock(writer.features[index]);
  }
  std::fflush(writer.pPrintOut);
}

void GenNonPpdCode() {
  JobWriterState& writer = JobWriter();
  std::fprintf(writer.pPrintOut,
               "%%%%BeginFeature: Copies \n<< /NumCopies %d >> setpagedevice\n%%%%EndFeature\n\n",
               writer.job_params.NumCopies);
}

bool PpdHasJclHeader() {
  return PpdTable != nullptr && GetPpdValue("JCLBegin") != nullptr;
}

bool GenJclHeader() {
  if (flJclHeaderWritten || !PpdHasJclHeader()) return false;
  WriteJclCode(GetPpdValue("JCLBegin"));
  for (const Feature* entry : JclFeaturesInOrder()) {
    if (const PpdOption* option = SelectedOption(*entry)) WriteJclCode(option->pCode);
  }
  if (const char* toPostscript = GetPpdValue("JCLToPSInterpreter")) WriteJclCode(toPostscript);
  flJclHeaderWritten = true;
  return true;
}

void GenJclEnd() {
  if (!flJclHeaderWritten || flJclEndWritten) return;
  flJclEndWritten = true;
  if (const char* end = PpdTable != nullptr ? GetPpdValue("JCLEnd") : nullptr) WriteJclCode(end);
  std::fflush(JobWriter().pPrintOut);
}

void ResetJclFraming() {
  flJclHeaderWritten = false;
  flJclEndWritten = false;
}

void WriteFile(const Document& document) {
  JobWriterState& writer = JobWriter();
  const int fd = document.fd.get();
  const bool trim = writer.job_params.Type != DocumentType::PclOther;
  unsigned char buffers[2][kCopyBlock];
  int inHand = 0;
  off_t at = 0;
  ssize_t handLength = ReadBlock(fd, buffers[inHand], at);
  bool nothingWritten = true;
  while (handLength > 0) {
    ssize_t aheadLength = ReadBlock(fd, buffers[1 - inHand], at);
    const unsigned char* data = buffers[inHand];
    ssize_t length = handLength;
    if (trim) TrimEndOfJob(data, length, nothingWritten, aheadLength == 0);
    if (length > 0) {
      if (std::fwrite(data, 1, static_cast<size_t>(length), writer.pPrintOut) !=
          static_cast<size_t>(length)) {
        CannotWriteJob();
      }
      nothingWritten = false;
    }
    inHand = 1 - inHand;
    handLength = aheadLength;
  }
  if (std::fflush(writer.pPrintOut) != 0) CannotWriteJob();
}

}  // namespace vprint
