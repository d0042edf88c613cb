// Parses arbitrary bytes as shader text: the parse must end with a result or a reported error, never a crash,
// hang or leak.
#include "FuzzSupport.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/Parser/ShaderTextParser.h"
#include "Runtime/Shaders/ShaderErrors.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Property names are interned as at player start.
    static const bool s_TableReady = (InitializeFastPropertyNames(), true);
    (void)s_TableReady;

    ShaderErrors errors;
    auto form = ParseShaderText(reinterpret_cast<const char*>(data), size, kGfxRendererOpenGLCore, &errors);
    // A parse that fails says why.
    if (!form && !errors.HasErrors())
        __builtin_trap();
    return 0;
}
