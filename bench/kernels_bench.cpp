// Time per frame stage and per instruction-set level. Every benchmark counts
// the cells it steps or draws as its items (the toy's 65536, a map's N x N),
// so cells per second compare directly across stages, levels and grids.
//
//   build/<dir>/bench/tarnel-bench --benchmark_repetitions=10
//       --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/grid.h"
#include "common/rng.h"
#include "common/simd.h"
#include "effect/effect.h"
#include "effect/map_step.h"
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

// The map over a range that holds every preset, under preset Q's diffusion,
// grown for a while first as the toy's grid is: dead regions go denormal.
void runMap(benchmark::State& state, SimdLevel level, int side) {
  const size_t cells = static_cast<size_t>(side) * side;
  std::vector<float> U(cells), V(cells), dU(cells), dV(cells), feed(side), kill(side);
  const MapGrid grid = {side, U.data(), V.data(), dU.data(), dV.data(), feed.data(), kill.data(), 0.06f, 0.04f};
  mapAxes(feed.data(), kill.data(), side, 0.0, 0.1, 0.03, 0.07);
  rngSeed(12345);
  mapSeed(grid);
  simdForceLevel(simdBestLevel());
  for (int step = 0; step < 300; ++step) mapStep(grid);
  simdForceLevel(level);
  for (auto _ : state) {
    mapStep(grid);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(cells));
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
  // The map's step against the toy's (reactionStep): the same cells per second
  // at each level, on a grid the size of the toy's and on a larger one.
  for (int side : {256, 1024}) {
    for (int n = 0; n < kSimdLevelCount; ++n) {
      const SimdLevel level = static_cast<SimdLevel>(n);
      if (!simdLevelSupported(level)) continue;
      const std::string name = "mapStep/" + std::string(simdLevelName(level)) + "/" + std::to_string(side);
      benchmark::RegisterBenchmark(name.c_str(), [level, side](benchmark::State& s) { runMap(s, level, side); })
          ->Unit(benchmark::kMicrosecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
