#pragma once

#include "Runtime/Mono/TransferCommands.h"

#include <cstddef>
#include <cstdint>

// The plain value kinds of script fields: numbers, strings and the engine's small math structures. Each is
// stored exactly as the engine stores the native type of the same name.
enum ScriptValueKind : int32_t
{
    kScriptValueBool,
    kScriptValueChar,
    kScriptValueSInt8,
    kScriptValueUInt8,
    kScriptValueSInt16,
    kScriptValueUInt16,
    kScriptValueInt,
    kScriptValueUnsignedInt,
    kScriptValueSInt64,
    kScriptValueUInt64,
    kScriptValueFloat,
    kScriptValueDouble,
    kScriptValueString,
    kScriptValueVector2,
    kScriptValueVector3,
    kScriptValueVector4,
    kScriptValueRect,
    kScriptValueQuaternion,
    kScriptValueMatrix4x4,
    kScriptValueBounds,
    kScriptValueColor,
    kScriptValueColor32,
    kScriptValueLayerMask,
    kScriptValueKindCount
};

// The bytes a kind takes in memory inside the managed object (a string is one reference).
size_t GetScriptValueMemorySize(ScriptValueKind kind);

// The executor of a kind in one transfer mode. The reference-visiting mode has none: these kinds hold no
// references.
template <typename TransferFunction> TransferCommandExecutor GetScriptValueExecutor(ScriptValueKind kind);

// The element-array executor of a kind (arrays and lists of it), run with the command's array slot. The
// reference-visiting mode has none.
template <typename TransferFunction> TransferCommandExecutor GetScriptValueArrayExecutor(ScriptValueKind kind);
