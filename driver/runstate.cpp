#include "driver/runstate.hpp"

namespace vprint {

namespace {

FrontEndState TheFrontEnd;  // this run's front-end state

}  // namespace

FrontEndState& FrontEnd() {
  return TheFrontEnd;
}

void ResetFrontEndState() {
  TheFrontEnd = FrontEndState{};
}

}  // namespace vprint
