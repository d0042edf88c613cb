#pragma once

#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingObjects.h"

#include <cstdint>
#include <string>
#include <vector>

// What a script's static method answered, read back: texts ("<null>" for none), boxed values (an impossible value
// for none) and float arrays.
inline std::string Text(MonoObject* string)
{
    return string ? ScriptingStringToStdString(reinterpret_cast<MonoString*>(string)).c_str() : "<null>";
}
inline bool Bool(MonoObject* boxed)
{
    return boxed && *static_cast<uint8_t*>(Mono().mono_object_unbox(boxed));
}
inline int Int(MonoObject* boxed)
{
    return boxed ? *static_cast<int32_t*>(Mono().mono_object_unbox(boxed)) : -99;
}
inline float Float(MonoObject* boxed)
{
    return boxed ? *static_cast<float*>(Mono().mono_object_unbox(boxed)) : -99.0f;
}
inline std::vector<float> Floats(MonoObject* array)
{
    std::vector<float> values;
    MonoArray* floats = reinterpret_cast<MonoArray*>(array);
    for (size_t i = 0; floats && i < ScriptingArrayLength(floats); ++i)
        values.push_back(*reinterpret_cast<float*>(Mono().mono_array_addr_with_size(floats, sizeof(float), i)));
    return values;
}
