#pragma once

#include "Runtime/Animation/Evaluation/Controller/ControllerConstant.h"

namespace animation {

// The controller an Animator plays a single clip with, keeping its own controller's parameter layout: one layer
// (weight 1, binding 0, every body part, no skeleton mask) over one state machine whose one looping state plays
// clip 0. The state's name, path and full path are the CRC-32 of the clip's name, so the state is found by it.
// m_Values copies the source's layout; m_DefaultValues is a value array laid out from it that takes the source's
// defaults part by part, as far as both have elements. Every piece comes from the allocator. Null, keeping
// nothing, without a source or when the allocator refuses a block.
ControllerConstant* BuildSingleClipController(const char* clipName, const ControllerConstant* source,
                                              BlobAllocator& allocator);
// Gives back every piece the builder made; null is ignored.
void DestroySingleClipController(ControllerConstant* constant, BlobAllocator& allocator);

} // namespace animation
