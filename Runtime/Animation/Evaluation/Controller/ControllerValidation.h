#pragma once

#include "Runtime/Animation/Evaluation/Controller/ControllerConstant.h"

#include <cstdint>

namespace animation {

// Whether a controller from stored data can be played with a clip list of clipCount entries. The controller readers
// run it before anything evaluates the controller; the queries, the memory and workspace creation and the
// evaluation then trust what it checked:
// - every offset array with entries is present and every entry points at a record;
// - each layer names a state machine of the controller and a motion set of that machine, and a skeleton mask with
//   elements has them;
// - a machine has no more motion sets than the controller has layers (each layer picks one; the count sizes the
//   per-animator arrays), and a machine with states has its default state among them;
// - every transition and selector transition leads to a state of its machine, to one of its selector states
//   (kSelectorStateBase + index) or nowhere (kNoDestination);
// - every state has a blend-tree index for each motion set of its machine, each -1 or an entry of its blend-tree
//   array, and every blend tree passes ValidateBlendTreeConstant;
// - the parameter layout m_Values is present when the controller has layers and passes ValidateValueArrayConstant,
//   and m_DefaultValues, when present, holds every element that layout gives each part.
// On refusal, failedField (when given) names the field at fault.
bool ValidateControllerConstant(const ControllerConstant& constant, uint32_t clipCount,
                                const char** failedField = nullptr);

} // namespace animation
