#pragma once

#include "Runtime/Mono/MonoTypes.h"

#include <cstdint>

// How a native collision becomes the managed object a collision message carries; installed by the 3D and 2D
// physics modules. Without one, collision messages are not delivered to scripts.
using ScriptCollisionConverter = MonoObject* (*)(intptr_t nativeCollision);
void SetScriptCollisionConverters(ScriptCollisionConverter collision3D, ScriptCollisionConverter collision2D);

// A boxed primitive converted to the wanted runtime type code: itself when the codes match, int from float or
// double (toward zero), float and double from each other and from int; null otherwise.
MonoObject* ConvertBoxedPrimitive(MonoObject* boxed, int wantedTypeCode);
