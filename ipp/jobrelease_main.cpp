// The IPP server's job release, seen first by this program. The server
// handles Release-Job itself and releases only jobs in its own held state;
// a job whose document waits in the suite's queue stays in the processing
// state there, so a release of it is the release of the suite's hold
// (ipp/followedjobs.hpp). Every other release goes on to the server's own.
//
// The definition lives in the program itself (a *_main.cpp file, kept out
// of the library) and is exported from it, so the dynamic linker binds the
// server's own calls of papplJobRelease to it; the server's function is
// found behind it with RTLD_NEXT.
#include <dlfcn.h>
#include <pappl/pappl.h>

#include "ipp/followedjobs.hpp"

namespace {

using ReleaseFunction = bool (*)(pappl_job_t*, const char*);

ReleaseFunction ServersRelease() {
  static const ReleaseFunction release =
      reinterpret_cast<ReleaseFunction>(dlsym(RTLD_NEXT, "papplJobRelease"));
  return release;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) bool papplJobRelease(pappl_job_t* job,
                                                                       const char* username) {
  switch (vprint::ReleaseFollowedJob(job)) {
    case vprint::SuiteRelease::kReleased:
      papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Released from the suite's hold by \"%s\".",
                  username != nullptr ? username : "the system");
      return true;
    case vprint::SuiteRelease::kNotHeld:
      return false;
    case vprint::SuiteRelease::kRefused:
      papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "The daemon did not release the job.");
      return false;
    case vprint::SuiteRelease::kNotFollowed:
      break;
  }
  const ReleaseFunction release = ServersRelease();
  return release != nullptr && release(job, username);
}
