#include "Runtime/GfxDevice/BuiltinShaderParams.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace {
const char* const kPerDrawMatrixNames[kShaderInstanceMatCount] = {
    "glstate_matrix_mvp", "glstate_matrix_modelview0",           "_Object2World",
    "_World2Object",      "glstate_matrix_transpose_modelview0", "glstate_matrix_invtrans_modelview0",
};

const char* const kVectorNames[kShaderVecCount] = {
    "orbel_LightColor0",
    "orbel_LightColor1",
    "orbel_LightColor2",
    "orbel_LightColor3",
    "orbel_LightColor4",
    "orbel_LightColor5",
    "orbel_LightColor6",
    "orbel_LightColor7",
    "orbel_LightPosition0",
    "orbel_LightPosition1",
    "orbel_LightPosition2",
    "orbel_LightPosition3",
    "orbel_LightPosition4",
    "orbel_LightPosition5",
    "orbel_LightPosition6",
    "orbel_LightPosition7",
    "orbel_SpotDirection0",
    "orbel_SpotDirection1",
    "orbel_SpotDirection2",
    "orbel_SpotDirection3",
    "orbel_SpotDirection4",
    "orbel_SpotDirection5",
    "orbel_SpotDirection6",
    "orbel_SpotDirection7",
    "orbel_LightAtten0",
    "orbel_LightAtten1",
    "orbel_LightAtten2",
    "orbel_LightAtten3",
    "orbel_LightAtten4",
    "orbel_LightAtten5",
    "orbel_LightAtten6",
    "orbel_LightAtten7",
    "orbel_VertexLightParams",
    "glstate_lightmodel_ambient",
    "_WorldSpaceLightPos0",
    "_LightColor0",
    "_WorldSpaceCameraPos",
    "orbel_WorldTransformParams",
    "_ProjectionParams",
    "_ScreenParams",
    "_ZBufferParams",
    "orbel_OrthoParams",
    "_LightPositionRange",
    "orbel_Ambient",
    "orbel_LightmapFade",
    "_ShadowOffsets0",
    "_ShadowOffsets1",
    "_ShadowOffsets2",
    "_ShadowOffsets3",
    "_LightShadowData",
    "orbel_LightShadowBias",
    "_LightSplitsNear",
    "_LightSplitsFar",
    "orbel_ShadowSplitSpheres0",
    "orbel_ShadowSplitSpheres1",
    "orbel_ShadowSplitSpheres2",
    "orbel_ShadowSplitSpheres3",
    "orbel_ShadowSplitSqRadii",
    "orbel_ShadowCascadeScales",
    "orbel_ShadowFadeCenterAndType",
    "orbel_LODFade",
    "orbel_LightmapST",
    "orbel_DynamicLightmapST",
    "orbel_SHAr",
    "orbel_SHAg",
    "orbel_SHAb",
    "orbel_SHBr",
    "orbel_SHBg",
    "orbel_SHBb",
    "orbel_SHC",
    "_Time",
    "_SinTime",
    "_CosTime",
    "_PiTime",
    "orbel_DeltaTime",
    "orbel_4LightPosX0",
    "orbel_4LightPosY0",
    "orbel_4LightPosZ0",
    "orbel_4LightAtten0",
    "orbel_FogStart",
    "orbel_FogEnd",
    "orbel_FogDensity",
    "orbel_FogColor",
    "orbel_FogParams",
    "orbel_ColorSpaceGrey",
    "orbel_ColorSpaceDouble",
    "orbel_ColorSpaceLuminance",
    "orbel_NPOTScale",
    "orbel_CameraWorldClipPlanes0",
    "orbel_CameraWorldClipPlanes1",
    "orbel_CameraWorldClipPlanes2",
    "orbel_CameraWorldClipPlanes3",
    "orbel_CameraWorldClipPlanes4",
    "orbel_CameraWorldClipPlanes5",
    "orbel_AmbientSky",
    "orbel_AmbientEquator",
    "orbel_AmbientGround",
    "orbel_ColorSpaceDielectricSpec",
    "_PlanarReflection0",
    "_PlanarReflection1",
    "_PlanarReflection2",
    "_PlanarReflectionTangent0",
    "_PlanarReflectionTangent1",
    "_PlanarReflectionTangent2",
    "_PlanarReflectionBiTangent0",
    "_PlanarReflectionBiTangent1",
    "_PlanarReflectionBiTangent2",
    "orbel_SpecCube0_HDR",
    "orbel_SpecCube0_BoxMax",
    "orbel_SpecCube0_BoxMin",
    "orbel_SpecCube0_ProbePosition",
    "orbel_SpecCube1_HDR",
    "orbel_SpecCube1_BoxMax",
    "orbel_SpecCube1_BoxMin",
    "orbel_SpecCube1_ProbePosition",
    "orbel_BillboardNormal",
    "orbel_BillboardTangent",
    "orbel_BillboardCameraParams",
};

struct NameIndex
{
    const char* name;
    int index;
};

const NameIndex kVectorAliases[] = {
    {"glstate_light0_diffuse", 0},        {"glstate_light1_diffuse", 1},        {"glstate_light2_diffuse", 2},
    {"glstate_light3_diffuse", 3},        {"glstate_light0_position", 8},       {"glstate_light1_position", 9},
    {"glstate_light2_position", 10},      {"glstate_light3_position", 11},      {"glstate_light0_attenuation", 24},
    {"glstate_light1_attenuation", 25},   {"glstate_light2_attenuation", 26},   {"glstate_light3_attenuation", 27},
    {"glstate_light0_spotDirection", 16}, {"glstate_light1_spotDirection", 17}, {"glstate_light2_spotDirection", 18},
    {"glstate_light3_spotDirection", 19},
};

const char* const kMatrixNames[kShaderMatCount] = {
    "orbel_MatrixV",
    "glstate_matrix_projection",
    "orbel_MatrixVP",
    "_WorldToCamera",
    "_CameraToWorld",
    "_World2Shadow",
    "_World2Shadow1",
    "_World2Shadow2",
    "_World2Shadow3",
    "orbel_LightmapMatrix",
    "_Projector",
    "_ProjectorDistance",
    "_ProjectorClip",
    "_GUIClipTextureMatrix",
    "_LightMatrix0",
    "orbel_CameraProjection",
    "orbel_CameraInvProjection",
};

const NameIndex kMatrixAliases[] = {
    {"orbel_World2Shadow", 5},  {"orbel_World2Shadow0", 5}, {"orbel_World2Shadow1", 6},
    {"orbel_World2Shadow2", 7}, {"orbel_World2Shadow3", 8},
};

const char* const kTextureNames[kShaderTexCount] = {
    "white",
    "black",
    "red",
    "gray",
    "grey",
    "grayscaleRamp",
    "greyscaleRamp",
    "bump",
    "blackCube",
    "lightmap",
    "orbel_Lightmap",
    "orbel_LightmapInd",
    "orbel_DynamicLightmap",
    "orbel_DynamicDirectionality",
    "orbel_DynamicNormal",
    "_DitherMaskLOD",
    "_DitherMaskLOD2D",
    "orbel_RandomRotation16",
    "orbel_NHxRoughness",
    "orbel_SpecCube0",
    "orbel_SpecCube1",
    "_PlanarReflectionTex0",
    "_PlanarReflectionTex1",
    "_PlanarReflectionTex2",
};

constexpr int kVectorAliasCount = sizeof(kVectorAliases) / sizeof(kVectorAliases[0]);
constexpr int kMatrixAliasCount = sizeof(kMatrixAliases) / sizeof(kMatrixAliases[0]);

// One table sorted by name (byte-wise), so that a lookup is a binary search.
struct SortedNames
{
    NameIndex entries[kShaderVecCount + kVectorAliasCount];
    int count = 0;

    void Add(const char* name, int index) { entries[count++] = NameIndex{name, index}; }
    void Sort()
    {
        std::stable_sort(entries, entries + count,
                         [](const NameIndex& a, const NameIndex& b) { return std::strcmp(a.name, b.name) < 0; });
    }
    bool Find(const char* name, int& index) const
    {
        const NameIndex* end = entries + count;
        const NameIndex* found = std::lower_bound(entries, end, name, [](const NameIndex& entry, const char* key) {
            return std::strcmp(entry.name, key) < 0;
        });
        if (found == end || std::strcmp(found->name, name) != 0)
            return false;
        index = found->index;
        return true;
    }
};

struct BuiltinParamNameIndex
{
    SortedNames perDrawMatrices;
    SortedNames vectors;
    SortedNames matrices;
    SortedNames textures;
};

BuiltinParamNameIndex* g_NameIndex = nullptr;

void AddTable(SortedNames& sorted, const char* const* names, int count)
{
    for (int index = 0; index < count; ++index)
        sorted.Add(names[index], index);
}

void AddAliases(SortedNames& sorted, const NameIndex* aliases, int count)
{
    for (int index = 0; index < count; ++index)
        sorted.Add(aliases[index].name, aliases[index].index);
}

const BuiltinParamNameIndex& GetNameIndex()
{
    InitBuiltinParamNames();
    return *g_NameIndex;
}

bool FindIn(const SortedNames BuiltinParamNameIndex::*table, const char* name, int& index)
{
    return name && (GetNameIndex().*table).Find(name, index);
}

const char* NameAt(const char* const* names, int count, int index)
{
    return index >= 0 && index < count ? names[index] : nullptr;
}

const char* const kChannelNames[kShaderChannelCount] = {"VERTEX",    "NORMAL",    "COLOR",     "TEXCOORD",
                                                        "TEXCOORD1", "TEXCOORD2", "TEXCOORD3", "TANGENT"};
} // namespace

BuiltinShaderParamValues::BuiltinShaderParamValues()
{
    for (int light = 0; light < 8; ++light)
        m_Vectors[kShaderVecLightPosition0 + light].x = 1.0f;
}

void InitBuiltinParamNames()
{
    if (g_NameIndex)
        return;
    BuiltinParamNameIndex* index = NewWithLabel<BuiltinParamNameIndex>(kMemShader);
    AddTable(index->perDrawMatrices, kPerDrawMatrixNames, kShaderInstanceMatCount);
    AddTable(index->vectors, kVectorNames, kShaderVecCount);
    AddAliases(index->vectors, kVectorAliases, kVectorAliasCount);
    AddTable(index->matrices, kMatrixNames, kShaderMatCount);
    AddAliases(index->matrices, kMatrixAliases, kMatrixAliasCount);
    AddTable(index->textures, kTextureNames, kShaderTexCount);
    for (SortedNames* table : {&index->perDrawMatrices, &index->vectors, &index->matrices, &index->textures})
        table->Sort();
    g_NameIndex = index;
}

void CleanupBuiltinParamNames()
{
    DeleteWithLabel(g_NameIndex, kMemShader);
    g_NameIndex = nullptr;
}

bool FindPerDrawMatrixParam(const char* name, int& index)
{
    return FindIn(&BuiltinParamNameIndex::perDrawMatrices, name, index);
}

bool FindBuiltinVectorParam(const char* name, int& index)
{
    return FindIn(&BuiltinParamNameIndex::vectors, name, index);
}

bool FindBuiltinMatrixParam(const char* name, int& index)
{
    return FindIn(&BuiltinParamNameIndex::matrices, name, index);
}

bool FindBuiltinTextureParam(const char* name, int& index)
{
    return FindIn(&BuiltinParamNameIndex::textures, name, index);
}

const char* GetPerDrawMatrixParamName(int index)
{
    return NameAt(kPerDrawMatrixNames, kShaderInstanceMatCount, index);
}

const char* GetBuiltinVectorParamName(int index)
{
    return NameAt(kVectorNames, kShaderVecCount, index);
}

const char* GetBuiltinMatrixParamName(int index)
{
    return NameAt(kMatrixNames, kShaderMatCount, index);
}

const char* GetBuiltinTextureParamName(int index)
{
    return NameAt(kTextureNames, kShaderTexCount, index);
}

ShaderChannelMap::ShaderChannelMap()
{
    std::memset(channels, 0xFF, sizeof(channels));
}

void ShaderChannelMap::Bind(int channel, int target)
{
    if (channel < 0 || channel >= kShaderChannelCount || target < -1 || target >= kVertexInputCount)
        return;
    sourceMap |= 1u << channel;
    if (target == -1)
        return;
    targetMap |= 1u << target;
    channels[target] = static_cast<int8_t>(channel);
}

int GetShaderChannelFromName(const char* name, int length)
{
    if (!name || length < 0)
        return kShaderChannelNone;
    for (int channel = 0; channel < kShaderChannelCount; ++channel) {
        const char* candidate = kChannelNames[channel];
        if (std::strlen(candidate) == static_cast<size_t>(length) && std::memcmp(candidate, name, length) == 0)
            return channel;
    }
    return kShaderChannelNone;
}
