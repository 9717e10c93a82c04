// Scratch files and folders of one fuzzing process, removed when the
// process ends, so runs leave nothing behind in /tmp.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

// A folder under /tmp, removed with everything in it at the end.
class ScratchDir {
 public:
  explicit ScratchDir(const char* prefix) : path_(std::string("/tmp/") + prefix + "-XXXXXX") {
    if (mkdtemp(path_.data()) == nullptr) std::abort();
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A file that the process rewrites for every input.
class ScratchFile {
 public:
  explicit ScratchFile(const char* prefix) : path_(std::string("/tmp/") + prefix + "-XXXXXX") {
    fd_ = mkstemp(path_.data());
  }
  ~ScratchFile() {
    if (fd_ < 0) return;
    close(fd_);
    unlink(path_.c_str());
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // Replaces the file's content with the input; false when that failed.
  bool Hold(const uint8_t* data, size_t size) const {
    return fd_ >= 0 && ftruncate(fd_, 0) == 0 && pwrite(fd_, data, size, 0) == static_cast<ssize_t>(size);
  }
  const char* path() const { return path_.c_str(); }

 private:
  std::string path_;
  int fd_ = -1;
};
