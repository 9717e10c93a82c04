// File helpers that run commands through the command runner.
#pragma once

namespace vprint {

// Pool string with the name of the user running the process (whoami), or null.
char* GetUserName();
// Creates dir (mkdir -p), touches dir/file, then chmod, chown, chgrp.
void CreateFile(const char* dir, const char* file, const char* mode, const char* owner, const char* group);
// Removes path (or path/name) with rm -rf when it exists; 0 when nothing to do.
int DeleteFile(const char* path, const char* name);

}  // namespace vprint
