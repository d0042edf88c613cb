#pragma once

#include "Runtime/Foundation/Math/Vector4f.h"

#include <cstdint>

class BuiltinShaderParamValues;
class KeywordMask;
struct ShaderPassContext;

// One baked lightmap: the device identifiers of the lightmap and of its directional lightmap (0: none).
struct LightmapTexturePair
{
    int32_t m_Lightmap = 0;
    int32_t m_IndirectLightmap = 0;
};

// One real-time lightmap: device identifiers of the lightmap, its directionality and its normal texture.
struct RealtimeLightmapTextures
{
    int32_t lightmap = 0;
    int32_t directionality = 0;
    int32_t normal = 0;
};

// What object lightmap binding reads of the scene's lightmap settings. Indices outside a list read the empty
// entry.
struct LightmapBindingSource
{
    // 0 non-directional, 1 combined, 2 separate.
    int lightmapsMode = 0;
    // 2 forces the non-directional keyword.
    int directionalOverride = 0;
    const LightmapTexturePair* lightmaps = nullptr;
    int lightmapCount = 0;
    const RealtimeLightmapTextures* realtimeLightmaps = nullptr;
    int realtimeLightmapCount = 0;
    // HDR decode constants of the baked and the real-time lightmaps, published before drawing.
    Vector4f lightmapDecodeValues = Vector4f(1.0f, 0.01f, 0.0f, 0.0f);
    Vector4f dynamicLightmapDecodeValues = Vector4f(5.0f, 1.0f / 2.2f, 0.0f, 0.0f);

    LightmapTexturePair GetLightmap(int index) const;
    RealtimeLightmapTextures GetRealtimeLightmap(int index) const;
};

// The scene's lightmap settings as binding reads them; null means no lightmaps. The lightmap settings install
// it once they exist; until then nothing does.
using LightmapBindingSourceQuery = const LightmapBindingSource* (*)();
void SetLightmapBindingSourceQuery(LightmapBindingSourceQuery query);
const LightmapBindingSource* GetLightmapBindingSource();

// An object's lightmap indices: 0xFFFF is none, and a baked 0xFFFE binds as none too.
constexpr uint16_t kLightmapIndexNone = 0xFFFF;
constexpr uint16_t kLightmapIndexNotBound = 0xFFFE;

// Lightmap keywords into `keywords` and lightmap textures into the built-in values for one object; without a
// source the object binds as unlightmapped.
void SetupObjectLightmaps(const LightmapBindingSource* source, uint16_t bakedIndex, uint16_t realtimeIndex,
                          KeywordMask& keywords, BuiltinShaderParamValues& values);
// The same with the installed source, into the pass context's keywords and the current device's built-ins.
void SetupObjectLightmaps(uint16_t bakedIndex, uint16_t realtimeIndex, ShaderPassContext& context);
// The installed source's decode constants as the global vectors "orbel_Lightmap_HDR" and
// "orbel_DynamicLightmap_HDR" of the pass context; nothing without a source.
void SetLightmapShaderGlobals(ShaderPassContext& context);
