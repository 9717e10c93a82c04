// Opening files with a chosen reaction to failure, and the process's single
// sequential text reader that fills LineBuf and joins continuation lines.
#pragma once

#include <cstdio>

namespace vprint {

inline constexpr int kLineBufSize = 4096;
extern char LineBuf[kLineBufSize];  // shared line buffer of the runtime

// Opens (or reopens the given stream on) path; level 2 ends the process
// through SysError, level 1 prints "ERROR: can't open file, %s\n", else quiet.
FILE* OpenFile(FILE* stream, const char* path, const char* mode, int level);
// Opens the input stream; 1 on success, 0 (reported by level) on failure.
int OpenInputFile(const char* path, int level);
// Reads the next logical line into LineBuf; 0 at end of file or when closed.
int GetFileLine();
void CloseInputFile();

}  // namespace vprint
