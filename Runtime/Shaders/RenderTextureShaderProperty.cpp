#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/TexturePropertyInfo.h"
#include "Runtime/Textures/RenderTexture.h"

void RenderTexture::SetGlobalShaderProperty(FastPropertyName name, ShaderPassContext& context)
{
    const ShaderTextureInfo info = GetShaderTextureInfo(*this);
    context.globalProperties.SetTextureWithScaleOffset(name, &info, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
}
