// The effect's state, with its start values. Apart from the frame routine so
// that the colour and glow stages, a layer below the effect, can link it.
#include "effect/effect.h"

Field U;
Field V;
Field dU;
Field dV;

ReactionParams params = kStartParams;
int32_t pendingKey = 'Q';
uint32_t* surfacePixels = nullptr;
