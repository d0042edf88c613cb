#include "Runtime/Lights/LightmapBindings.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Shaders/ShaderKeywordMap.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace {
LightmapBindingSourceQuery g_LightmapBindingSourceQuery = nullptr;

// Fixed keyword indices; each group is exclusive.
enum LightmapKeyword
{
    kKeywordLightmapOff = 13,
    kKeywordLightmapOn = 14,
    kKeywordDirLightmapOff = 15,
    kKeywordDirLightmapCombined = 16,
    kKeywordDirLightmapSeparate = 17,
    kKeywordDynamicLightmapOff = 18,
    kKeywordDynamicLightmapOn = 19,
};

void SetExclusive(KeywordMask& keywords, int first, int last, int on)
{
    for (int keyword = first; keyword <= last; ++keyword)
        keywords.set(static_cast<size_t>(keyword), keyword == on);
}

void SetLightmapTexture(BuiltinShaderParamValues& values, const char* name, int32_t textureID)
{
    int index = -1;
    if (!FindBuiltinTextureParam(name, index))
        return;
    BuiltinTextureParam& texture = values.GetWritableTextureParam(index);
    texture.textureID = textureID;
    texture.dimension = kTexDim2D;
}

int DirectionalKeyword(const LightmapBindingSource* source)
{
    if (!source || source->directionalOverride == 2)
        return kKeywordDirLightmapOff;
    if (source->lightmapsMode == 1)
        return kKeywordDirLightmapCombined;
    if (source->lightmapsMode == 2)
        return kKeywordDirLightmapSeparate;
    return kKeywordDirLightmapOff;
}

void SetBakedLightmap(const LightmapBindingSource* source, int index, KeywordMask& keywords,
                      BuiltinShaderParamValues& values)
{
    const LightmapTexturePair pair = source ? source->GetLightmap(index) : LightmapTexturePair();
    SetExclusive(keywords, kKeywordLightmapOff, kKeywordLightmapOn, kKeywordLightmapOn);
    SetLightmapTexture(values, "orbel_Lightmap", pair.m_Lightmap);
    SetLightmapTexture(values, "orbel_LightmapInd", pair.m_IndirectLightmap);
}

void SetRealtimeLightmap(const LightmapBindingSource* source, int index, KeywordMask& keywords,
                         BuiltinShaderParamValues& values)
{
    const RealtimeLightmapTextures entry = source ? source->GetRealtimeLightmap(index) : RealtimeLightmapTextures();
    const int mode = source ? source->lightmapsMode : 0;
    SetExclusive(keywords, kKeywordDynamicLightmapOff, kKeywordDynamicLightmapOn, kKeywordDynamicLightmapOn);
    SetLightmapTexture(values, "orbel_DynamicLightmap", entry.lightmap);
    if (mode != 0)
        SetLightmapTexture(values, "orbel_DynamicDirectionality", entry.directionality);
    if (mode == 2)
        SetLightmapTexture(values, "orbel_DynamicNormal", entry.normal);
}
} // namespace

LightmapTexturePair LightmapBindingSource::GetLightmap(int index) const
{
    return lightmaps && index >= 0 && index < lightmapCount ? lightmaps[index] : LightmapTexturePair();
}

RealtimeLightmapTextures LightmapBindingSource::GetRealtimeLightmap(int index) const
{
    return realtimeLightmaps && index >= 0 && index < realtimeLightmapCount ? realtimeLightmaps[index]
                                                                            : RealtimeLightmapTextures();
}

void SetLightmapBindingSourceQuery(LightmapBindingSourceQuery query)
{
    g_LightmapBindingSourceQuery = query;
}

const LightmapBindingSource* GetLightmapBindingSource()
{
    return g_LightmapBindingSourceQuery ? g_LightmapBindingSourceQuery() : nullptr;
}

void SetupObjectLightmaps(const LightmapBindingSource* source, uint16_t bakedIndex, uint16_t realtimeIndex,
                          KeywordMask& keywords, BuiltinShaderParamValues& values)
{
    // No lightmap settings: nothing is lightmapped, whatever the object's indices say.
    if (!source) {
        bakedIndex = kLightmapIndexNone;
        realtimeIndex = kLightmapIndexNone;
    }
    if (bakedIndex >= kLightmapIndexNotBound && realtimeIndex == kLightmapIndexNone) {
        SetExclusive(keywords, kKeywordDirLightmapOff, kKeywordDirLightmapSeparate, kKeywordDirLightmapOff);
        SetExclusive(keywords, kKeywordLightmapOff, kKeywordLightmapOn, kKeywordLightmapOff);
    } else {
        SetExclusive(keywords, kKeywordDirLightmapOff, kKeywordDirLightmapSeparate, DirectionalKeyword(source));
        if (bakedIndex >= kLightmapIndexNotBound)
            SetExclusive(keywords, kKeywordLightmapOff, kKeywordLightmapOn, kKeywordLightmapOff);
        else
            SetBakedLightmap(source, bakedIndex, keywords, values);
    }
    if (realtimeIndex == kLightmapIndexNone)
        SetExclusive(keywords, kKeywordDynamicLightmapOff, kKeywordDynamicLightmapOn, kKeywordDynamicLightmapOff);
    else
        SetRealtimeLightmap(source, realtimeIndex, keywords, values);
}

void SetupObjectLightmaps(uint16_t bakedIndex, uint16_t realtimeIndex, ShaderPassContext& context)
{
    if (!HasGfxDevice())
        return;
    SetupObjectLightmaps(GetLightmapBindingSource(), bakedIndex, realtimeIndex, context.globalKeywords,
                         GetGfxDevice()->GetBuiltinParamValues());
}

void SetLightmapShaderGlobals(ShaderPassContext& context)
{
    const LightmapBindingSource* source = GetLightmapBindingSource();
    if (!source)
        return;
    static const FastPropertyName s_LightmapHDR("orbel_Lightmap_HDR");
    static const FastPropertyName s_DynamicLightmapHDR("orbel_DynamicLightmap_HDR");
    context.globalProperties.SetVector(s_LightmapHDR, source->lightmapDecodeValues);
    context.globalProperties.SetVector(s_DynamicLightmapHDR, source->dynamicLightmapDecodeValues);
}
