#pragma once

#include "Runtime/Shaders/GrabPassTexture.h"

// The render-texture half of the grab-pass environment: the active render texture, the temporary pool, the grab
// of the active target and what a sheet stores of a texture. The camera code derives from it and answers the
// camera half when it installs the environment.
class RenderTextureGrabPassEnvironment : public GrabPassEnvironment
{
public:
    bool GetActiveRenderTextureSize(int& width, int& height) override;
    // Null without a pool.
    RenderTexture* GetTemporaryTexture(int width, int height, int depthBuffer, int format, int options, int readWrite,
                                       int antiAliasing) override;
    void ReleaseTemporaryTexture(RenderTexture* texture) override;
    void SetTextureName(RenderTexture& texture, const char* name) override;
    void GrabActiveTarget(RenderTexture& texture, const RectInt& rect) override;
    void SetFilterMode(RenderTexture& texture, int filterMode) override;
    ShaderTextureInfo GetTextureInfo(RenderTexture& texture) override;
};
