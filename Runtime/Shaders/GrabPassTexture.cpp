#include "Runtime/Shaders/GrabPassTexture.h"

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Shaders/FloatToInt.h"

#include <cmath>

namespace {
GrabPassEnvironment* g_GrabPassEnvironment = nullptr;
// The texture of unnamed grab passes, and one texture per name grabbed during the current camera.
RenderTexture* g_SharedGrabTexture = nullptr;
struct NamedGrabTexture
{
    int name;
    RenderTexture* texture;
};
dynamic_array<NamedGrabTexture> g_NamedGrabTextures(kMemShader);

int RoundToInt(float value)
{
    return TruncateFloatToInt(std::floor(value + 0.5f));
}
} // namespace

void SetGrabPassEnvironment(GrabPassEnvironment* environment)
{
    g_GrabPassEnvironment = environment;
}

GrabPassEnvironment* GetGrabPassEnvironment()
{
    return g_GrabPassEnvironment;
}

RectInt RectfToRectInt(const Rectf& rect)
{
    RectInt result;
    result.x = RoundToInt(rect.x);
    result.y = RoundToInt(rect.y);
    // From the rounded edges, so that neighbouring rectangles neither overlap nor leave a gap.
    result.width = RoundToInt(rect.x + rect.width) - result.x;
    result.height = RoundToInt(rect.y + rect.height) - result.y;
    return result;
}

namespace GrabPassTexture {
RenderTexture* Get(Camera& camera, FastPropertyName name)
{
    GrabPassEnvironment* environment = g_GrabPassEnvironment;
    if (!environment)
        return nullptr;
    if (name.IsValid())
        for (const auto& entry : g_NamedGrabTextures)
            if (entry.name == name.GetIndex() && entry.texture)
                return entry.texture;

    int width = 0;
    int height = 0;
    if (!environment->GetActiveRenderTextureSize(width, height)) {
        const Rectf pixels = environment->GetCameraPixelRect(camera);
        width = TruncateFloatToInt(pixels.width + 0.5f);
        height = TruncateFloatToInt(pixels.height + 0.5f);
    }
    const int format = environment->IsCameraHDR(camera) ? kGrabTextureFormatHDR : kGrabTextureFormat;
    if (!name.IsValid() && g_SharedGrabTexture) {
        environment->ReleaseTemporaryTexture(g_SharedGrabTexture);
        g_SharedGrabTexture = nullptr;
    }
    RenderTexture* texture = environment->GetTemporaryTexture(width, height, kGrabTextureDepthBuffer, format, 0, 0, 1);
    if (!texture)
        return nullptr;
    environment->SetTextureName(*texture, "GrabPass Temp");
    if (name.IsValid())
        g_NamedGrabTextures.push_back({name.GetIndex(), texture});
    else
        g_SharedGrabTexture = texture;
    environment->GrabActiveTarget(*texture, RectfToRectInt(environment->GetCameraScreenViewportRect(camera)));
    return texture;
}
} // namespace GrabPassTexture

void ReleaseGrabPassTextures()
{
    GrabPassEnvironment* environment = g_GrabPassEnvironment;
    if (environment) {
        if (g_SharedGrabTexture)
            environment->ReleaseTemporaryTexture(g_SharedGrabTexture);
        for (const auto& entry : g_NamedGrabTextures)
            if (entry.texture)
                environment->ReleaseTemporaryTexture(entry.texture);
    }
    g_SharedGrabTexture = nullptr;
    g_NamedGrabTextures.clear();
}

void ResetGrabPassTextures()
{
    g_SharedGrabTexture = nullptr;
    g_NamedGrabTextures.clear();
}
