// The PPD tokenizer: cuts a whole PPD file, held in one NUL-terminated
// buffer, into keyword entries in place. The buffer comes from an untrusted
// file: every scan stops at the buffer's end, and the entry array has one
// slot per line, which is the most entries a buffer can produce.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ppd/ppd.hpp"

namespace vprint {

// Number of entry slots a buffer of size bytes needs: one per line.
int64_t PpdEntrySlots(const char* data, int64_t size);

// Tokenizes data[0..size) (data[size] must be NUL) into entries, which must
// have PpdEntrySlots zero-filled slots. Returns the number of entries. When
// the file ends inside a quoted value, *unclosedValueLine (if given) gets the
// line of that value's keyword, else 0.
int32_t TokenizePpd(char* data, int64_t size, PpdEntry* entries, int32_t* unclosedValueLine = nullptr);

// Entry type of a main keyword; strips "?" and "Default" from *keyword for
// queries and defaults.
PpdEntryType ClassifyKeyword(char** keyword);
// The same for a keyword whose length is known (length == strlen(*keyword)).
PpdEntryType ClassifyKeyword(char** keyword, size_t length);

}  // namespace vprint
