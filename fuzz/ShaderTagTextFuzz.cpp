// Reads arbitrary bytes as the texts of a sub-shader's "Queue" tag and a pass's "LightMode" and
// "RequireOptions" tags, as shader text gives them: the light mode stays a known code and the sub-shader's own
// queue is what the queue text parses to (-1 when it names no queue).
#include "FuzzSupport.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Every new text stays in the tag table, so each input starts from the fixed texts.
    ShaderTag::Cleanup();
    ShaderTag::Initialize();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const int value = ShaderTag::GetOrCreateID(text.c_str());

    ShaderPass* pass = new ShaderPass(ShaderPass::kNormal);
    pass->tags[kTagLightMode] = value;
    pass->tags[kTagRequireOptions] = value;
    pass->UpdateLightMode();
    if (pass->lightMode < 0 || pass->lightMode >= kLightModeCount)
        __builtin_trap();

    ParsedShader shader;
    SubShader* subShader = new SubShader();
    subShader->tags[kTagQueue] = value;
    subShader->AddPass(pass);
    shader.AddSubShader(subShader);
    shader.UpdateActiveSubShader();
    int queue = -1;
    const bool parsed = ParseRenderQueue(ShaderTag::GetName(value), queue);
    if (subShader->renderQueue != (parsed ? queue : -1) || shader.GetShaderRenderQueue() != (parsed ? queue : 2000))
        __builtin_trap();
    return 0;
}
