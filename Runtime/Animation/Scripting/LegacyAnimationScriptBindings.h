#pragma once

class AnimationState;
#include "Runtime/Mono/MonoTypes.h"

// The internal calls of the managed Animation and AnimationState classes; part of the animation module's fourth
// binding group, after the clip's calls.
void RegisterLegacyAnimationScriptBindings();

// The one script object of a state while the state lives (made on first use, held by a pinned handle); null
// without the managed class.
MonoObject* AnimationStateWrapperFor(AnimationState& state);
