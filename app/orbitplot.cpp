#include "app/orbitplot.h"

#include <charconv>
#include <cstdio>
#include <string>

#include "app/animation.h"
#include "app/dialogue.h"
#include "app/frame.h"
#include "platform/graph.h"
#include "platform/runerror.h"

namespace {

constexpr uint32_t kPlaceEccentricityCheck = 0x0005'0010;
constexpr uint32_t kPlaceFinalLineRead = 0x0006'0010;

std::string ShortestText(Real value) {
  char buf[64];
  auto result = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, result.ptr);
}

}  // namespace

void CheckEccentricity(Real e) {
  if (e >= 0 && e < 1) return;
  std::string line = "orbitplot: the eccentricity must be at least 0 and less than 1, got " +
                     ShortestText(e) + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  RunError(kErrorInvalidFloatOp, kPlaceEccentricityCheck);
}

bool EpochCannotAdvance(Real epoch, Real step) {
  return !(step > 0) || epoch + step == epoch;
}

int RunOrbitplot(Console& console, const RunOptions& options) {
  RunState state;
  state.View = options.view;

  // Console start-up and the dialogue.
  console.Start();
  console.ClrScr();
  AskParameters(console, state);
  CheckEccentricity(state.Eccentricity);

  state.Epoch = state.FirstEpoch;

  // Graphics start and the fixed frame (with the apparent eccentricity).
  DrawFrame(state);

  // The stepping: the epoch test first, exact; only then the keyboard.
  while (state.Epoch <= state.LastEpoch) {
    if (console.KeyPressed()) break;
    AnimationStep(state);
    state.Epoch = state.Epoch + state.EpochStep;
    // A run that can never pass the last epoch and can never be stopped by
    // a key would step for ever: end it here.
    if (EpochCannotAdvance(state.Epoch, state.EpochStep) && !console.KeysCanArrive()) break;
  }
  StepsEnded();

  // The final line read: a key that stopped the stepping begins this line.
  console.SkipLine();
  console.Check(kPlaceFinalLineRead);

  CloseGraph();
  return kExitOk;
}
