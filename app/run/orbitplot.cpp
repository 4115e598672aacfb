#include "app/run/orbitplot.h"

#include <cstdio>
#include <string>

#include "app/run/animation.h"
#include "app/run/dialogue.h"
#include "app/run/frame.h"
#include "app/run/observation_marks.h"
#include "catalog/units.h"
#include "platform/graph.h"
#include "platform/runerror.h"
#include "orbit/element_check.h"

namespace {

constexpr uint32_t kPlaceEccentricityCheck = 0x0005'0010;
constexpr uint32_t kPlaceFinalLineRead = 0x0006'0010;

}  // namespace

void CheckEccentricity(Real e) {
  std::string problem = EccentricityProblem(e);
  if (problem.empty()) return;
  std::string line = "orbitplot: " + problem + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  RunError(kErrorInvalidFloatOp, kPlaceEccentricityCheck);
}

bool EpochCannotAdvance(Real epoch, Real step) {
  return !(step > 0) || epoch + step == epoch;
}

std::vector<ObservationMark> PrepareObservationMarks(const RunState& state, ObservationsRead& read,
                                                     const StarRule& rule,
                                                     const std::string& title) {
  if (read.not_kept > 0)
    std::fprintf(stderr, "%s: %s: the first %zu measurements are drawn, %lld more are not\n",
                 title.c_str(), read.file.c_str(), kMaxDrawnObservations, read.not_kept);
  std::string note;
  std::vector<Observation> chosen = ObservationsOfStar(read, rule, note);
  if (!note.empty()) std::fprintf(stderr, "%s: %s: %s\n", title.c_str(), read.file.c_str(), note.c_str());
  std::vector<std::string> problems;
  std::vector<ObservationMark> marks = MakeObservationMarks(state, chosen, problems);
  for (const std::string& problem : problems)
    std::fprintf(stderr, "%s: %s:%s\n", title.c_str(), read.file.c_str(), problem.c_str());
  read.failed += static_cast<long long>(problems.size());
  std::fflush(stderr);
  return marks;
}

long long RunAnimation(Console& console, RunState& state, const std::vector<ObservationMark>* marks) {
  state.Epoch = state.FirstEpoch;

  // Graphics start and the fixed frame (with the apparent eccentricity).
  DrawFrame(state);
  if (marks) DrawObservationMarks(state, *marks);

  // The stepping: the epoch test first, exact; only then the keyboard.
  long long passes = 0;
  while (state.Epoch <= state.LastEpoch) {
    if (console.KeyPressed()) break;
    AnimationStep(state);
    ++passes;
    state.Epoch = state.Epoch + state.EpochStep;
    // A run that can never pass the last epoch and can never be stopped by
    // a key would step for ever: end it here.
    if (EpochCannotAdvance(state.Epoch, state.EpochStep) && !console.KeysCanArrive()) break;
  }
  // Ctrl-C while stepping ends the run as every failure does: the picture
  // and the recording are not written.
  console.BreakIfWaiting();
  StepsEnded();

  // The final line read: a key that stopped the stepping begins this line.
  console.SkipLine();
  console.Check(kPlaceFinalLineRead);

  CloseGraph();
  return passes;
}

int RunOrbitplot(Console& console, const RunOptions& options) {
  RunState state;
  state.View = options.view;

  // Console start-up and the dialogue.
  console.Start();
  console.ClrScr();
  AskParameters(console, state);  // the eccentricity is checked as soon as it is answered

  std::vector<ObservationMark> marks;
  if (options.observations) {
    StarRule rule;
    rule.AddName(state.StarName);
    marks = PrepareObservationMarks(state, *options.observations, rule, "orbitplot");
  }
  long long passes = RunAnimation(console, state, options.observations ? &marks : nullptr);
  if (options.after_graphics) options.after_graphics(state, passes);
  return kExitOk;
}
