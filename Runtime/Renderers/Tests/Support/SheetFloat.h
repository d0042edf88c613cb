#pragma once

#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

// The float the sheet holds under the name, -1 when it holds none.
inline float SheetFloat(const ShaderPropertySheet& sheet, const char* name)
{
    const int index = sheet.FindProperty(FastPropertyName(name), kShaderPropFloat);
    return index < 0 ? -1.0f : sheet.GetFloatAt(index);
}
