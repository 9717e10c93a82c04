/*
 * Turns help source text into the viewer's byte format in two passes. ParseScreens splits the
 * source into Screen records and stores each link as a line beginning with the kLink byte, which
 * cannot clash with body text because body bytes 0x00 to 0x06 are rejected. CompileHelpSource then
 * numbers the screens from 1 in order, has ScreenContent encode each screen with those numbers,
 * and writes a zero byte, a 2-byte screen count and one 4-byte offset per screen, followed by the
 * records. All integers are little-endian.
 */
#include "setup/helpcompiler.hpp"

#include <cstdint>
#include <map>
#include <vector>

namespace vprint {

namespace {

constexpr char kEndSpan = 0x01, kTitle = 0x02, kLink = 0x04, kLineEnd = 0x06;

struct Screen {
  std::string Name, Title;
  std::vector<std::string> Lines;  // body lines and "\x04" + target name + "\n" + label for links
};

// Lowest byte first; for example value 0x0102 with 2 bytes gives 0x02 then 0x01.
void PutLittleEndian(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// "NAME rest" split at the first blank.
std::pair<std::string, std::string> NameAndText(std::string_view line) {
  size_t blank = line.find(' ');
  // Without a blank the whole line is the name and the text is empty.
  if (blank == std::string_view::npos) return {std::string(line), ""};
  return {std::string(line.substr(0, blank)), std::string(line.substr(blank + 1))};
}

bool UsesCodeBytes(std::string_view text) {
  for (char c : text)
    if (c >= 0x00 && c <= 0x06) return true;
  return false;
}

bool ParseScreens(std::string_view source, std::vector<Screen>* screens, std::string* error) {
  int lineNo = 0;
  // The "<=" lets a last line without a line feed be read.
  for (size_t at = 0; at <= source.size();) {
    size_t end = source.find('\n', at);
    if (end == std::string_view::npos) end = source.size();
    std::string_view line = source.substr(at, end - at);
    at = end + 1;
    ++lineNo;
    // The empty piece after a final line feed, or an empty source, is not taken as a line, so
    // "a\n" yields only "a".
    if (at > source.size() && line.empty()) break;
    if (!line.empty() && line.front() == '#') continue;
    // Comment lines are skipped before this check; the comma expression sets the error, then
    // returns false.
    if (UsesCodeBytes(line)) return *error = "line " + std::to_string(lineNo) + ": control character", false;
    if (line.substr(0, 2) == "= ") {
      auto [name, title] = NameAndText(line.substr(2));
      screens->push_back({name, title, {}});
      continue;
    }
    if (screens->empty())
      return *error = "line " + std::to_string(lineNo) + ": text before the first screen", false;
    if (line.substr(0, 3) == "-> ") {
      auto [name, label] = NameAndText(line.substr(3));
      // Lines never contain '\n' because the source is split on it, so ScreenContent's find('\n')
      // locates exactly this separator.
      screens->back().Lines.push_back(std::string(1, kLink) + name + "\n" + label);
    } else {
      screens->back().Lines.emplace_back(line);
    }
  }
  if (screens->empty()) return *error = "no screen", false;
  return true;
}

bool ScreenContent(const Screen& screen, const std::map<std::string, int>& numbers, std::string* content,
                   std::string* error) {
  *content = std::string(1, kTitle) + screen.Title + kEndSpan;
  for (const std::string& line : screen.Lines) {
    // Body lines, empty ones included, get only a line-end code; no body line can start with kLink
    // because of the control check.
    if (line.empty() || line.front() != kLink) {
      *content += line + kLineEnd;
      continue;
    }
    size_t split = line.find('\n');
    std::string target = line.substr(1, split - 1);
    auto found = numbers.find(target);
    if (found == numbers.end()) return *error = "link to unknown screen " + target, false;
    content->push_back(kLink);
    // The link refers to the target screen by its 2-byte number, not by its name.
    PutLittleEndian(*content, static_cast<uint32_t>(found->second), 2);
    *content += line.substr(split + 1) + kEndSpan + kLineEnd;
  }
  return true;
}

}  // namespace

std::string CompileHelpSource(std::string_view source, std::string* error) {
  std::vector<Screen> screens;
  if (!ParseScreens(source, &screens, error)) return "";
  std::map<std::string, int> numbers;  // link targets count from 1
  for (size_t i = 0; i < screens.size(); ++i) numbers[screens[i].Name] = static_cast<int>(i) + 1;
  std::string records;
  std::vector<uint32_t> offsets;
  // 3 bytes are the leading zero and the 2-byte count, plus 4 per offset; for 2 screens that is
  // 11, the offset of the first record.
  const uint32_t directorySize = 3 + 4 * static_cast<uint32_t>(screens.size());
  for (const Screen& screen : screens) {
    std::string content;
    if (!ScreenContent(screen, numbers, &content, error)) return "";
    // Offsets count from the start of the file, which is why the directory size is added.
    offsets.push_back(directorySize + static_cast<uint32_t>(records.size()));
    records.push_back(0);
    PutLittleEndian(records, 0, 2);
    // Each record starts with 7 header bytes, the last 4 holding the content length; a first
    // content of 20 bytes puts the second record at 11 + 7 + 20 = 38.
    PutLittleEndian(records, static_cast<uint32_t>(content.size()), 4);
    records += content;
  }
  std::string file(1, '\0');
  PutLittleEndian(file, static_cast<uint32_t>(screens.size()), 2);
  for (uint32_t offset : offsets) PutLittleEndian(file, offset, 4);
  return file + records;
}

}  // namespace vprint
