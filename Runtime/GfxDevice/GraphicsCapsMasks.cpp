#include "Runtime/GfxDevice/GraphicsCapsMasks.h"

#include "Runtime/GfxDevice/GpuCaps.h"

#include <initializer_list>
#include <utility>

namespace {
// Bit 1 and then one bit per format, from 2 upwards in the order given.
template <typename Supports> uint32_t FormatMask(std::initializer_list<int> formats, Supports supports)
{
    uint32_t mask = 1;
    uint32_t bit = 2;
    for (int format : formats) {
        if (supports(format))
            mask |= bit;
        bit <<= 1;
    }
    return mask;
}
} // namespace

uint32_t GetGraphicsTextureFormatMask()
{
    const GpuCaps& caps = GetGpuCaps();
    // 57 is ASTC RGBA 8x8, which has no name of its own in the format table.
    return FormatMask({kTexFormatDXT5, kTexFormatPVRTC_RGBA4, kTexFormatETC_RGB4, kTexFormatATC_RGBA8,
                       kTexFormatETC2_RGBA8, 57, kTexFormatRGBAFloat, kTexFormatRGBAHalf, kTexFormatRFloat},
                      [&caps](int format) { return caps.SupportsTextureFormat(format); });
}

uint32_t GetGraphicsRenderTextureFormatMask()
{
    const GpuCaps& caps = GetGpuCaps();
    return FormatMask({kRTFormatDepth, kRTFormatShadowMap, kRTFormatARGBHalf, 11, kRTFormatARGB2101010, 14, 13},
                      [&caps](int format) { return caps.SupportsRenderTextureFormat(format); });
}

uint32_t GetGraphicsFeatureMask()
{
    const GpuCaps& caps = GetGpuCaps();
    const std::pair<bool, GraphicsFeatureFlag> features[] = {
        {true, kGraphicsFeatureAlways},
        {caps.npot == 2, kGraphicsFeatureFullNPOT},
        {caps.hasComputeShader, kGraphicsFeatureComputeShaders},
        {caps.hasInstancing, kGraphicsFeatureInstancing},
        {caps.hasRenderToCubemap, kGraphicsFeatureRenderToCubemap},
        {caps.hasRenderToTexture, kGraphicsFeatureRenderToTexture},
        {caps.hasSparseTextures != 0, kGraphicsFeatureSparseTextures},
        {caps.hasNativeShadowMap, kGraphicsFeatureNativeShadowMap},
        {caps.hasNativeDepthTexture, kGraphicsFeatureNativeDepthTexture},
        {caps.hasStencil, kGraphicsFeatureStencil},
        {caps.hasSRGBReadWrite, kGraphicsFeatureSRGBReadWrite},
        {caps.hasRenderTo3D, kGraphicsFeatureRenderTo3D},
        {caps.hasMultiSampledRenderTextures, kGraphicsFeatureMultiSampledRenderTextures},
        {caps.has3DTexture, kGraphicsFeature3DTextures},
    };
    uint32_t mask = 0;
    for (const auto& [supported, flag] : features)
        if (supported)
            mask |= flag;
    return mask;
}
