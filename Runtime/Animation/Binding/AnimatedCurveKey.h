#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <cstdint>

class Object;

// One distinct property that a legacy animation component animates, named by text: the path of game-object names
// below the animated object ("/" between them, empty for the object itself), the component's class, the attribute
// text and, for scripts, the script. Two curves with equal keys share one slot.
struct AnimatedCurveKey
{
    EngineString path;
    int32_t classID = 0;
    EngineString attribute;
    Object* script = nullptr; // the MonoScript of a class 114 curve
    uint32_t hash = 0;        // 0 until computed; 0 and 1 belong to the set's marker keys
    int32_t index = -1;       // the key's slot in the bound-curve array
};

// The key's hash from its path and attribute alone (the class and script do not enter it); never 0 or 1.
uint32_t HashAnimatedCurveKey(const AnimatedCurveKey& key);

// Whether the class animates through the transform channels: Transform and RectTransform.
bool IsTransformClass(int32_t classID);
