#pragma once

#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Mono/MonoTypes.h"

#include <cstdint>

// The records the Animator's and the controller playable's script calls hand over, converted one way for both.

MonoString* ScriptingStringOf(const EngineString& text);
// 0 for a null string; else the name hash of its UTF-8 text.
int32_t ScriptingStringToHash(MonoString* name);
// A new array of new "AnimatorControllerParameter" objects; null when the class or an object cannot be had.
MonoArray* ScriptingParameterArray(const AnimatorControllerParameterList& parameters);
// A new array of the "AnimatorClipInfo" value type holding the records.
MonoArray* ScriptingClipInfoArray(const AnimatorClipInfoList& clips);
