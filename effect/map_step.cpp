#include "effect/map_step.h"

#include <cstddef>

#include "common/rng.h"
#include "effect/kernels.h"
#include "render/colour.h"

bool mapGridValid(const MapGrid& g) {
  return g.side >= kMapSideMin && g.side <= kMapSideMax && g.U != nullptr && g.V != nullptr && g.dU != nullptr &&
         g.dV != nullptr && g.feed != nullptr && g.kill != nullptr;
}

void mapAxes(float* feed, float* kill, int side, double F0, double F1, double K0, double K1) {
  for (int j = 0; j < side; ++j) {
    feed[j] = static_cast<float>(F0 + (j + 0.5) * (F1 - F0) / side);
    kill[j] = static_cast<float>(K0 + (side - 1 - j + 0.5) * (K1 - K0) / side);
  }
}

void mapSeed(const MapGrid& g) {
  if (!mapGridValid(g)) return;
  const ptrdiff_t cells = static_cast<ptrdiff_t>(g.side) * g.side;
  for (ptrdiff_t i = 0; i < cells; ++i) {
    g.U[i] = 0.5f;
    g.V[i] = static_cast<float>(0.25 * rngUniform01());
  }
}

// The toy's step (effect/step.cpp) cell by cell, with each cell's own F and k
// and the neighbours of a closed box: off the grid, the cell itself.
void mapRatesScalar(const MapGrid& g, int rowBegin, int rowEnd) {
  const ptrdiff_t N = g.side;
  const double du = g.du;
  const double dv = g.dv;
  for (ptrdiff_t y = rowBegin; y < rowEnd; ++y) {
    const ptrdiff_t above = y > 0 ? -N : 0;
    const ptrdiff_t below = y < N - 1 ? N : 0;
    const double k = g.kill[y];
    for (ptrdiff_t x = 0; x < N; ++x) {
      const ptrdiff_t i = y * N + x;
      const ptrdiff_t left = x > 0 ? -1 : 0;
      const ptrdiff_t right = x < N - 1 ? 1 : 0;
      const double F = g.feed[x];
      const double kPlusF = k + F;

      const double u = g.U[i];
      const double v = g.V[i];
      const double uvv = u * v * v;
      const float reactU = static_cast<float>(F * (1.0 - u) - uvv);
      const float reactV = static_cast<float>(uvv - kPlusF * v);

      const double sumU = static_cast<double>(g.U[i + right]) + g.U[i + left] + g.U[i + below] + g.U[i + above];
      const double sumV = static_cast<double>(g.V[i + right]) + g.V[i + left] + g.V[i + below] + g.V[i + above];
      g.dU[i] = static_cast<float>(reactU + du * (sumU - 4.0 * u));
      g.dV[i] = static_cast<float>(reactV + dv * (sumV - 4.0 * v));
    }
  }
}

void mapIntegrateScalar(const MapGrid& g, int rowBegin, int rowEnd) {
  const ptrdiff_t end = static_cast<ptrdiff_t>(rowEnd) * g.side;
  for (ptrdiff_t i = static_cast<ptrdiff_t>(rowBegin) * g.side; i < end; ++i) {
    g.U[i] = static_cast<float>(g.U[i] + (3.0 * g.dU[i] + 1e-30));
    g.V[i] = static_cast<float>(g.V[i] + (3.0 * g.dV[i] + 1e-30));
  }
}

void mapStepBandScalar(const MapGrid& g, int rowBegin, int rowEnd) {
  mapRatesScalar(g, rowBegin, rowEnd);
  // Every rate of the band exists: the rows no other band reads can move on.
  if (rowEnd - rowBegin > 2) mapIntegrateScalar(g, rowBegin + 1, rowEnd - 1);
}

void mapFinishBandScalar(const MapGrid& g, int rowBegin, int rowEnd) {
  mapIntegrateScalar(g, rowBegin, rowBegin + 1);
  if (rowEnd - 1 > rowBegin) mapIntegrateScalar(g, rowEnd - 1, rowEnd);
}

namespace {

// The band within the grid; false when it holds no row or the grid is unusable.
bool clampBand(const MapGrid& g, int& rowBegin, int& rowEnd) {
  if (!mapGridValid(g)) return false;
  if (rowBegin < 0) rowBegin = 0;
  if (rowEnd > g.side) rowEnd = g.side;
  return rowBegin < rowEnd;
}

}  // namespace

void mapStepBand(const MapGrid& g, int rowBegin, int rowEnd) {
  if (clampBand(g, rowBegin, rowEnd)) effectKernels().mapStepBand(g, rowBegin, rowEnd);
}

void mapFinishBand(const MapGrid& g, int rowBegin, int rowEnd) {
  if (clampBand(g, rowBegin, rowEnd)) effectKernels().mapFinishBand(g, rowBegin, rowEnd);
}

void mapStep(const MapGrid& g) {
  mapStepBand(g, 0, g.side);
  mapFinishBand(g, 0, g.side);
}

void mapPicture(const MapGrid& g, uint32_t* pixels) {
  if (!mapGridValid(g) || pixels == nullptr) return;
  const ptrdiff_t cells = static_cast<ptrdiff_t>(g.side) * g.side;
  for (ptrdiff_t i = 0; i < cells; ++i) pixels[i] = cellColour(g.U[i], g.V[i]);
}
