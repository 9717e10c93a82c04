// The suite's test seams: the only reader of the VPRINT_* variables.
//
// Trust: the variables come from whoever started the process. A set-user-ID
// (or set-group-ID) process must not let its caller redirect system paths,
// ports or pauses, so it ignores all four and keeps the built-in values.
// Values that do not parse completely fall back to the built-in value.
#include "common/seams.hpp"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>

namespace vprint {

namespace {

constexpr int kDefaultStatusPort = 35;
constexpr int kDefaultDataPort = 2000;
constexpr double kDefaultTimeScale = 1.0;

struct Seams {
  std::string sysRoot;
  int statusPort = kDefaultStatusPort;
  int dataPort = kDefaultDataPort;
  double timeScale = kDefaultTimeScale;
};

bool seamsLoaded = false;  // the variables are read once, on first use
Seams seams;               // the values in force

// A port number 1..65535 written in decimal, or the fallback.
int ParsePort(const char* text, int fallback) {
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || value < 1 || value > 65535) return fallback;
  return static_cast<int>(value);
}

// A positive finite real such as "0.01", or the fallback.
double ParseScale(const char* text, double fallback) {
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text, &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(value) || value <= 0.0) return fallback;
  return value;
}

const Seams& Current() {
  if (seamsLoaded) return seams;
  seams = Seams{};
  if (!IsSetUidProcess()) {
    if (const char* root = std::getenv("VPRINT_SYSROOT")) seams.sysRoot = root;
    seams.statusPort = ParsePort(std::getenv("VPRINT_STATUS_PORT"), kDefaultStatusPort);
    seams.dataPort = ParsePort(std::getenv("VPRINT_DATA_PORT"), kDefaultDataPort);
    seams.timeScale = ParseScale(std::getenv("VPRINT_TIME_SCALE"), kDefaultTimeScale);
  }
  seamsLoaded = true;
  return seams;
}

}  // namespace

bool IsSetUidProcess() {
  return geteuid() != getuid() || getegid() != getgid();
}

const std::string& SysRoot() {
  return Current().sysRoot;
}

std::string SysPath(const std::string& absolutePath) {
  return Current().sysRoot + absolutePath;
}

int StatusPort() {
  return Current().statusPort;
}
int DataPort() {
  return Current().dataPort;
}
double TimeScale() {
  return Current().timeScale;
}

long ScaledMillis(double seconds) {
  const double millis = seconds * TimeScale() * 1000.0;
  if (!(millis > 0.0)) return 0;
  if (millis >= 1e15) return static_cast<long>(1e15);
  return std::lround(millis);
}

void ScaledSleep(double seconds) {
  const long millis = ScaledMillis(seconds);
  timespec wait{millis / 1000, (millis % 1000) * 1000000L};
  // A signal cuts the pause short; sleep the rest of it.
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

void ReloadSeams() {
  seamsLoaded = false;
}

}  // namespace vprint
