#include "effect/step.h"

#include <cstdint>

#include "effect/kernels.h"

// Every intermediate is a double and only the named stores round to float.
// The build forbids contraction into fused multiply-adds, so this order of
// operations is the order the hardware performs.
void reactionStepScalar(float* U, float* V, float* dU, float* dV, const ReactionParams& params) {
  const double du = params.du;
  const double dv = params.dv;
  const double F = params.feed;
  const double k = params.kill;
  const double kPlusF = k + F;

  for (uint32_t i = 0; i < static_cast<uint32_t>(kGridCells); ++i) {
    const uint32_t right = (i + 1) & kCellMask;
    const uint32_t left = (i - 1) & kCellMask;  // unsigned wrap, then masked
    const uint32_t below = (i + kGridSide) & kCellMask;
    const uint32_t above = (i - kGridSide) & kCellMask;

    const double u = U[i];
    const double v = V[i];
    const double uvv = u * v * v;
    const float reactU = static_cast<float>(F * (1.0 - u) - uvv);
    const float reactV = static_cast<float>(uvv - kPlusF * v);

    const double sumU = static_cast<double>(U[right]) + U[left] + U[below] + U[above];
    const double sumV = static_cast<double>(V[right]) + V[left] + V[below] + V[above];
    dU[i] = static_cast<float>(reactU + du * (sumU - 4.0 * u));
    dV[i] = static_cast<float>(reactV + dv * (sumV - 4.0 * v));
  }

  for (uint32_t i = 0; i < static_cast<uint32_t>(kGridCells); ++i) {
    U[i] = static_cast<float>(U[i] + (3.0 * dU[i] + 1e-30));
    V[i] = static_cast<float>(V[i] + (3.0 * dV[i] + 1e-30));
  }
}

void reactionStep(Field& U, Field& V, Field& dU, Field& dV, const ReactionParams& params) {
  effectKernels().reactionStep(U, V, dU, dV, params);
}
