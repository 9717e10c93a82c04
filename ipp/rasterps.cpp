/*
 * Writes raster pages as a PostScript document. Open writes the header, each page is StartPage,
 * one WriteLine per line and EndPage, and Close writes the trailer with the page count. Every line
 * goes through Encode, which either deflates it (language level 3) or run-length encodes it (level
 * 2), and both paths end in Ascii85, which writes printable groups wrapped at 76 columns. Bytes
 * that do not yet fill a group, or that a run could still extend, wait in pendingRle_ and
 * pending85_ between calls; EndPage's final call with last set flushes them and writes the end
 * markers. ok_ gathers every failure so that Close reports it.
 */
#include "ipp/rasterps.hpp"

#include <cstring>

namespace vprint {

namespace {

constexpr int kLineWidth = 76;

const char* ColorSpace(RasterColor color) {
  // Only Rgb24 has three components; Black1, Gray8 and Black8 all use one-component gray.
  return color == RasterColor::Rgb24 ? "/DeviceRGB" : "/DeviceGray";
}

const char* DecodeArray(RasterColor color) {
  switch (color) {
    case RasterColor::Black1:
    case RasterColor::Black8:
      // The decode [1 0] inverts the samples, so a 1 bit or the value 255 shows as black in
      // DeviceGray, as these two formats require.
      return "[1 0]";
    case RasterColor::Gray8:
      return "[0 1]";
    case RasterColor::Rgb24:
      return "[0 1 0 1 0 1]";
  }
  return "[0 1]";
}

}  // namespace

RasterPostScript::~RasterPostScript() {
  // zs_ is initialised only while a Flate page is open. The destructor writes no trailer.
  if (inPage_ && flate_) deflateEnd(&zs_);
  if (out_ != nullptr) std::fclose(out_);
}

size_t RasterPostScript::BytesPerLine(const RasterPage& page) {
  switch (page.color) {
    case RasterColor::Black1:
      // Eight pixels go in each byte, rounded up: a width of 10 needs 2 bytes.
      return (page.width + 7) / 8;
    case RasterColor::Rgb24:
      return static_cast<size_t>(page.width) * 3;
    default:
      return page.width;
  }
}

bool RasterPostScript::Open(const std::string& path, int languageLevel) {
  // "wx" fails when the path already exists, so an existing file is never replaced.
  out_ = std::fopen(path.c_str(), "wx");
  if (out_ == nullptr) return false;
  // Any level below 3 gets RunLengthDecode, and the header then says level 2.
  flate_ = languageLevel >= 3;
  std::fprintf(out_,
               "%%!PS-Adobe-3.0\n%%%%Creator: vprint-ipp\n%%%%LanguageLevel: %d\n%%%%Pages: (atend)\n"
               "%%%%EndComments\n%%%%BeginProlog\n%%%%EndProlog\n",
               flate_ ? 3 : 2);
  return ok_ = !std::ferror(out_);
}

bool RasterPostScript::StartPage(const RasterPage& page) {
  // Any refusal clears ok_, so Close returns false even if later pages succeed.
  if (out_ == nullptr || inPage_ || page.width == 0 || page.height == 0) return ok_ = false;
  page_ = page;
  linesLeft_ = page.height;
  ++pages_;
  // Only Black1 has 1 bit per sample. The ImageMatrix [w 0 0 -h 0 h] written next puts the first
  // raster line at the top of the unit square, which the scale stretches to the page size in
  // points.
  const int bits = page.color == RasterColor::Black1 ? 1 : 8;
  // The filters are named so that, once the image has its samples, the
  // procedure reads the ASCII85 data on to its end marker: the scanner then
  // goes on right after the data.
  std::fprintf(out_,
               "%%%%Page: %u %u\n%%%%PageBoundingBox: 0 0 %.0f %.0f\nsave\n"
               "/vpA85 currentfile /ASCII85Decode filter def\n"
               "/vpSrc vpA85 %s filter def\n"
               "%.3f %.3f scale\n%s setcolorspace\n"
               "{ << /ImageType 1 /Width %u /Height %u /BitsPerComponent %d /Decode %s\n"
               "/ImageMatrix [%u 0 0 -%u 0 %u] /DataSource vpSrc >> image vpA85 flushfile } exec\n",
               pages_, pages_, page.pageWidth, page.pageHeight, flate_ ? "/FlateDecode" : "/RunLengthDecode",
               page.pageWidth, page.pageHeight, ColorSpace(page.color), page.width, page.height, bits,
               DecodeArray(page.color), page.width, page.height, page.height);
  if (flate_) {
    zs_ = z_stream{};
    // Level 1 is zlib's fastest setting. On failure inPage_ stays false, so WriteLine and EndPage
    // fail.
    if (deflateInit(&zs_, 1) != Z_OK) return ok_ = false;
  }
  pending85_.clear();
  pendingRle_.clear();
  column_ = 0;
  inPage_ = true;
  return ok_;
}

bool RasterPostScript::WriteLine(const unsigned char* line) {
  // Lines beyond the page height are refused and clear ok_.
  if (!inPage_ || linesLeft_ == 0) return ok_ = false;
  --linesLeft_;
  Encode(line, BytesPerLine(page_), false);
  return ok_;
}

bool RasterPostScript::EndPage() {
  if (!inPage_) return ok_ = false;
  // A page cut short gets white lines, so the image reads all its samples.
  std::vector<unsigned char> blank(
      BytesPerLine(page_), page_.color == RasterColor::Gray8 || page_.color == RasterColor::Rgb24 ? 0xff : 0);
  // The blank fill is 0xff for Gray8 and Rgb24 and 0 for Black1 and Black8, which is white because
  // their decode inverts.
  while (linesLeft_ > 0) {
    --linesLeft_;
    Encode(blank.data(), blank.size(), false);
  }
  // With last set, Encode flushes the held bytes and writes the end-of-data markers.
  Encode(nullptr, 0, true);
  if (flate_) deflateEnd(&zs_);
  inPage_ = false;
  // The leading newline ends the last ASCII85 line before restore.
  std::fprintf(out_, "\nrestore\nshowpage\n");
  return ok_ = ok_ && !std::ferror(out_);
}

bool RasterPostScript::Close() {
  if (out_ == nullptr) return false;
  // An open page is finished first so that its image has all its data before the trailer.
  if (inPage_) EndPage();
  std::fprintf(out_, "%%%%Trailer\n%%%%Pages: %u\n%%%%EOF\n", pages_);
  ok_ = ok_ && !std::ferror(out_);
  // fclose always runs, and its failure also makes the result false.
  ok_ = std::fclose(out_) == 0 && ok_;
  out_ = nullptr;
  return ok_;
}

void RasterPostScript::Encode(const unsigned char* data, size_t size, bool last) {
  if (!flate_) {
    RunLength(data, size, last);
    return;
  }
  unsigned char buffer[16384];
  zs_.next_in = const_cast<unsigned char*>(data);
  zs_.avail_in = static_cast<uInt>(size);
  int result;
  do {
    zs_.next_out = buffer;
    zs_.avail_out = sizeof buffer;
    // Z_NO_FLUSH lets zlib keep data across lines, and Z_FINISH on the last call drains it.
    result = deflate(&zs_, last ? Z_FINISH : Z_NO_FLUSH);
    if (result == Z_STREAM_ERROR) {
      ok_ = false;
      return;
    }
    Ascii85(buffer, sizeof buffer - zs_.avail_out, false);
  } while (zs_.avail_out == 0 || (last && result != Z_STREAM_END));
  if (last) Ascii85(nullptr, 0, true);
}

// PostScript RunLength: a length byte n < 128 copies n + 1 bytes, n > 128
// repeats the next byte 257 - n times, 128 ends the data.
void RasterPostScript::RunLength(const unsigned char* data, size_t size, bool last) {
  pendingRle_.insert(pendingRle_.end(), data, data + size);
  std::vector<unsigned char> out;
  size_t i = 0;
  const size_t n = pendingRle_.size();
  // Keep a short tail unless this is the end, so runs may continue into the next line.
  const size_t limit = last ? n : (n > 256 ? n - 128 : 0);
  while (i < limit) {
    size_t run = 1;
    while (i + run < n && run < 128 && pendingRle_[i + run] == pendingRle_[i]) ++run;
    // A run of 5 equal bytes becomes the length byte 252 followed by the byte.
    if (run >= 3) {
      out.push_back(static_cast<unsigned char>(257 - run));
      out.push_back(pendingRle_[i]);
      i += run;
      continue;
    }
    size_t literal = 0;
    // A literal stops at the limit, at 128 bytes, or where three equal bytes begin.
    while (i + literal < limit && literal < 128) {
      if (i + literal + 2 < n && pendingRle_[i + literal] == pendingRle_[i + literal + 1] &&
          pendingRle_[i + literal] == pendingRle_[i + literal + 2])
        break;
      ++literal;
    }
    if (literal == 0) literal = 1;
    out.push_back(static_cast<unsigned char>(literal - 1));
    out.insert(out.end(), pendingRle_.begin() + static_cast<long>(i),
               pendingRle_.begin() + static_cast<long>(i + literal));
    i += literal;
  }
  pendingRle_.erase(pendingRle_.begin(), pendingRle_.begin() + static_cast<long>(i));
  // The value 128 marks the end of the RunLength data.
  if (last) out.push_back(128);
  Ascii85(out.data(), out.size(), last);
}

void RasterPostScript::Ascii85(const unsigned char* data, size_t size, bool last) {
  auto put = [&](char c) {
    std::fputc(c, out_);
    if (++column_ >= kLineWidth) {
      std::fputc('\n', out_);
      column_ = 0;
    }
  };
  auto group = [&](const unsigned char* bytes, size_t count) {
    uint32_t word = 0;
    // Up to 4 bytes are packed big-endian, and a short group is padded with zeros.
    for (size_t k = 0; k < 4; ++k) word = word << 8 | (k < count ? bytes[k] : 0);
    if (count == 4 && word == 0) {
      put('z');
      return;
    }
    char digits[5];
    for (int k = 4; k >= 0; --k) {
      digits[k] = static_cast<char>('!' + word % 85);
      word /= 85;
    }
    // A group of n bytes writes n + 1 digits, so 2 leftover bytes give 3 characters.
    for (size_t k = 0; k < count + 1; ++k) put(digits[k]);
  };
  size_t i = 0;
  while (!pending85_.empty() && pending85_.size() < 4 && i < size) pending85_.push_back(data[i++]);
  if (pending85_.size() == 4) {
    group(pending85_.data(), 4);
    pending85_.clear();
  }
  for (; i + 4 <= size; i += 4) group(data + i, 4);
  for (; i < size; ++i) pending85_.push_back(data[i]);
  if (last) {
    if (!pending85_.empty()) group(pending85_.data(), pending85_.size());
    pending85_.clear();
    // The end marker is written without put, so it never starts a wrapped line.
    std::fputs("~>", out_);
    column_ += 2;
  }
}

}  // namespace vprint
