// Time per frame stage and per instruction-set level. Every benchmark counts
// the 65536 cells of the grid as its items, so cells per second compare
// directly across stages and levels.
//
//   build/<dir>/bench/tarnel-bench --benchmark_repetitions=10
//       --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "common/grid.h"
#include "common/rng.h"
#include "common/simd.h"
#include "effect/effect.h"
#include "effect/step.h"
#include "render/colour.h"
#include "render/glow.h"
#include "render/weights.h"

namespace {

uint32_t surface[kGridCells];

// A grown pattern under preset Q, not the flat noise of the first frame:
// some kernels' speed (denormals) depends on the values.
void startFromGrownPattern() {
  simdForceLevel(simdBestLevel());
  effectRestoreStartState();
  rngSeed(12345);
  std::memset(surface, 0, sizeof surface);
  startEffect(surface);
  for (int frame = 0; frame < 300; ++frame) effectFrame(0.0);
}

void runStage(benchmark::State& state, SimdLevel level, int stage) {
  startFromGrownPattern();
  simdForceLevel(level);
  for (auto _ : state) {
    switch (stage) {
      case 0:
        reactionStep(U, V, dU, dV, params);
        break;
      case 1:
        mapColours();
        break;
      case 2:
        applyGlow();
        break;
      default:
        effectFrame(0.0);
        break;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kGridCells));
  simdForceLevel(simdBestLevel());
}

}  // namespace

int main(int argc, char** argv) {
  const char* const stages[] = {"reactionStep", "mapColours", "applyGlow", "effectFrame"};
  for (int stage = 0; stage < 4; ++stage) {
    for (int n = 0; n < kSimdLevelCount; ++n) {
      const SimdLevel level = static_cast<SimdLevel>(n);
      if (!simdLevelSupported(level)) continue;
      const std::string name = std::string(stages[stage]) + "/" + simdLevelName(level);
      benchmark::RegisterBenchmark(name.c_str(), [level, stage](benchmark::State& s) { runStage(s, level, stage); })
          ->Unit(benchmark::kMicrosecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
