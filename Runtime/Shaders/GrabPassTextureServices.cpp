#include "Runtime/Shaders/GrabPassTextureServices.h"

#include "Runtime/Shaders/TexturePropertyInfo.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TemporaryRenderTexturePool.h"

bool RenderTextureGrabPassEnvironment::GetActiveRenderTextureSize(int& width, int& height)
{
    const RenderTexture* active = RenderTexture::GetActive();
    if (!active)
        return false;
    width = active->GetWidth();
    height = active->GetHeight();
    return true;
}

RenderTexture* RenderTextureGrabPassEnvironment::GetTemporaryTexture(int width, int height, int depthBuffer, int format,
                                                                     int options, int readWrite, int antiAliasing)
{
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    return pool ? pool->Get(width, height, depthBuffer, format, options, readWrite, antiAliasing) : nullptr;
}

void RenderTextureGrabPassEnvironment::ReleaseTemporaryTexture(RenderTexture* texture)
{
    if (TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool())
        pool->Release(texture);
}

void RenderTextureGrabPassEnvironment::SetTextureName(RenderTexture& texture, const char* name)
{
    texture.SetName(name);
}

// The orientation marker of the grabbed image belongs to the render-texture helpers still to come; the copy is
// complete without it on devices whose render textures need no flip.
void RenderTextureGrabPassEnvironment::GrabActiveTarget(RenderTexture& texture, const RectInt& rect)
{
    RenderTexture::GrabActiveTarget(texture, rect.x, rect.y, rect.width, rect.height);
}

void RenderTextureGrabPassEnvironment::SetFilterMode(RenderTexture& texture, int filterMode)
{
    texture.SetFilterMode(filterMode);
}

ShaderTextureInfo RenderTextureGrabPassEnvironment::GetTextureInfo(RenderTexture& texture)
{
    return GetShaderTextureInfo(texture);
}
