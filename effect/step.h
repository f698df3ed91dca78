// One explicit Gray-Scott step on the 256 x 256 grid.
#pragma once

#include "common/grid.h"

// Rate pass from the old U, V into dU, dV, then the integration pass. Time
// step 3, and a bias of 1e-30 added to every cell of both fields.
void reactionStep(Field& U, Field& V, Field& dU, Field& dV, const ReactionParams& params);

// The plain reference kernel; every faster kernel must match it bit for bit.
void reactionStepScalar(float* U, float* V, float* dU, float* dV, const ReactionParams& params);
