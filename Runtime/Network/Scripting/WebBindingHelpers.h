#pragma once

#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjects.h"

#include <cstdint>
#include <cstring>
#include <string>

// Conversions the download and web request bindings share.

// A managed string argument as UTF-8 ("" for null).
inline std::string WebTextArgument(MonoString* text)
{
    const EngineString utf8 = ScriptingStringArg(text).ToUTF8();
    return std::string(utf8.c_str(), utf8.size());
}

// A managed string argument as UTF-8 with every code unit, a zero one too ("" for null).
inline std::string WebWholeTextArgument(MonoString* text)
{
    const EngineString utf8 = text ? ScriptingStringToStdString(text) : EngineString();
    return std::string(utf8.c_str(), utf8.size());
}

inline MonoString* NewWebText(const std::string& text)
{
    return ScriptingStringFromUTF8WithLength(text.c_str(), text.size());
}

// A new managed byte array holding a copy of the bytes (empty for none).
inline MonoArray* NewWebByteArray(const uint8_t* bytes, size_t count)
{
    MonoArray* array = NewScriptingArray(GetScriptingManager()->GetCorlibClassCache().byte, count);
    if (array && count && bytes)
        std::memcpy(ScriptingArrayElements(array), bytes, count);
    return array;
}
