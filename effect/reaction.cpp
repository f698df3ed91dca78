#include "effect/reaction.h"

#include "effect/effect.h"

namespace {

ReactionChange queued = {0, {0.0f, 0.0f, 0.0f, 0.0f}};

}  // namespace

bool queueReaction(const ReactionChange& change) {
  if ((change.mask & ~kReactAll) != 0) return false;
  for (int i = 0; i < kReactionParameters; ++i) {
    if (((change.mask >> i) & 1u) != 0 && !reactionValueAccepted(reactionParameter(change.values, i))) {
      return false;
    }
  }
  for (int i = 0; i < kReactionParameters; ++i) {
    if (((change.mask >> i) & 1u) != 0) {
      reactionParameter(queued.values, i) = reactionParameter(change.values, i);
    }
  }
  queued.mask = static_cast<uint8_t>(queued.mask | change.mask);
  return true;
}

ReactionChange reactionQueued() { return queued; }

void applyReaction() {
  for (int i = 0; i < kReactionParameters; ++i) {
    if (((queued.mask >> i) & 1u) != 0) {
      reactionParameter(params, i) = reactionParameter(queued.values, i);
    }
  }
  queued.mask = 0;
}

void discardReaction() { queued.mask = 0; }
