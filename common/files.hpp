// Directory lists and small file helpers; none of them runs a command.
#pragma once

#include <dirent.h>

#include <cstddef>

namespace vprint {

// " . .. a b " of a directory (pool string), or null when it cannot be opened.
char* GetDirFileList(const char* directory);
// Name of the next entry of an open directory, or null at its end.
const char* ReadDir(DIR* dir);
// 1 if the directory has an entry of that name; with a null or empty name
// the first argument is a full path whose last component is looked up.
int FindFile(const char* directory, const char* name);
// Size in bytes; a path that cannot be examined ends the process (SysError).
long GetFileSize(const char* path);
// 1 with the file's first 4,095 bytes in LineBuf, 0 when it cannot be opened.
int GetFileContent(const char* first, const char* name);
// First line holding text (the first line for null), in a buffer of this
// module; null when none or the file cannot be opened (reported by level).
const char* FileSearch(const char* path, const char* text, int level);
// Writes text to the single output file, opening it when path or mode
// differ from the open one; 1 when written.
int PutFileLine(const char* path, const char* text, const char* mode);
void CloseOutputFile();
// Writes all length bytes to fd, going on after interruptions and partial
// writes; false (errno set) when a write fails or writes nothing.
bool WriteFully(int fd, const void* data, size_t length);
// Copies everything readable from one descriptor to another with
// WriteFully, going on after interruptions; false (errno set) when a read or
// a write fails.
bool CopyAll(int from, int to);
// Pool string with the name of the process's real user id in the password
// database, or null. Programs that decide what a user may do take this.
char* GetProcessUserName();

}  // namespace vprint
