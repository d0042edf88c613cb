#include "Runtime/Shaders/ShaderPropertyNames.h"

#include "Runtime/Foundation/Utilities/UnicodeConversion.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Shaders/BuiltinShaderValues.h"
#include "Runtime/Shaders/ShaderPropertyResolve.h"

namespace {
int FindBuiltinPropertyName(const char* name)
{
    // Vectors, then matrices, then textures; the per-draw matrices are ordinary names.
    int index = 0;
    if (FindBuiltinVectorParam(name, index))
        return static_cast<int>(kBuiltinVectorParamFlag | static_cast<uint32_t>(index));
    if (FindBuiltinMatrixParam(name, index))
        return static_cast<int>(kBuiltinMatrixParamFlag | static_cast<uint32_t>(index));
    if (FindBuiltinTextureParam(name, index))
        return static_cast<int>(kBuiltinTextureParamFlag | static_cast<uint32_t>(index));
    return -1;
}

const char* GetBuiltinPropertyName(int flaggedIndex)
{
    const uint32_t bits = static_cast<uint32_t>(flaggedIndex);
    const int index = static_cast<int>(bits & ~kBuiltinParamKindMask);
    switch (bits & kBuiltinParamKindMask) {
    case kBuiltinVectorParamFlag:
        return GetBuiltinVectorParamName(index);
    case kBuiltinMatrixParamFlag:
        return GetBuiltinMatrixParamName(index);
    case kBuiltinTextureParamFlag:
        return GetBuiltinTextureParamName(index);
    default:
        return nullptr;
    }
}

constexpr BuiltinPropertyNameTables kDeviceTables{InitBuiltinParamNames, CleanupBuiltinParamNames,
                                                  FindBuiltinPropertyName, GetBuiltinPropertyName};
} // namespace

void InstallBuiltinPropertyNames()
{
    SetBuiltinPropertyNameTables(&kDeviceTables);
}

// Referenced by the link options of the shader area, so that every program linking it installs the tables
// during static initialisation, before the start-up table builds the property-name table, and writes parameter
// buffers with the shader area's property lookup, and takes part in graphics start-up.
extern "C" {
extern const bool g_OrbelShaderBuiltinPropertyNames;
const bool g_OrbelShaderBuiltinPropertyNames =
    (InstallBuiltinPropertyNames(), InstallShaderPropertyLookup(), RegisterShaderGraphicsStartup(), true);
}

int ScriptStringToPropertyName(const char16_t* chars, size_t length)
{
    if (!chars)
        return FastPropertyName::kNotSet;
    bool ascii = length <= 255;
    for (size_t i = 0; ascii && i < length; ++i)
        ascii = chars[i] < 128;
    // Interned at once, never queued: the texts are temporaries.
    if (ascii) {
        char buffer[256];
        for (size_t i = 0; i < length; ++i)
            buffer[i] = static_cast<char>(chars[i]);
        buffer[length] = '\0';
        return GetFastPropertyIndex(buffer);
    }
    EngineString utf8;
    ConvertWideToNarrow(chars, length, utf8, kCodePageUTF8);
    return GetFastPropertyIndex(utf8.c_str());
}
