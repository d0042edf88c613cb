#include "Runtime/GI/Enlighten/GIInputs.h"
#include "Runtime/Foundation/Hash/SpookyHash.h"
#include "Runtime/Foundation/Math/ActiveColorSpace.h"
#include "Runtime/Foundation/Math/GammaConversion.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/GI/SkyboxFaces.h"
#include "Runtime/Lights/Light.h"
#include "Runtime/Lights/RenderSettings.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/FloatToInt.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ParsedShader.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
constexpr int kTerrainClassID = 218;

int32_t Quantize(float value)
{
    return TruncateFloatToInt(value * 1000.0f + 0.5f);
}

ColorRGBAf TimesIntensity(const ColorRGBAf& color, float intensity)
{
    return ColorRGBAf(color.r * intensity, color.g * intensity, color.b * intensity, color.a * intensity);
}

ColorRGBAf ToLinear(ColorRGBAf color)
{
    color.r = GammaToLinearSpace(color.r);
    color.g = GammaToLinearSpace(color.g);
    color.b = GammaToLinearSpace(color.b);
    return color;
}

int32_t ColorSpaceFlag()
{
    return GetActiveColorSpace() == kLinearColorSpace ? 1 : 0;
}

void HashText(Hash128& hash, const char* text)
{
    HashBytes(hash, text, std::strlen(text));
}

Hash128 PropertyHash(const char* name, const void* value, size_t length)
{
    Hash128 hash;
    HashText(hash, name);
    HashBytes(hash, value, length);
    return hash;
}

Hash128 TexturePropertyHash(const char* name, const OrbelTexEnv& env)
{
    Hash128 hash;
    HashText(hash, name);
    HashValue(hash, env.m_Scale);
    HashValue(hash, env.m_Offset);
    return hash;
}

template <typename T> T* FindExactClass(int instanceID, int classID)
{
    Object* object = FindObjectInInstanceIDMap(instanceID);
    return object && object->GetClassID() == classID ? static_cast<T*>(object) : nullptr;
}
} // namespace

void HashBytes(Hash128& hash, const void* bytes, size_t length)
{
    SpookyHash128(bytes, length, &hash.hashData.u64[0], &hash.hashData.u64[1]);
}

ColorRGBAf GetLinearAmbientSkyColor(const RenderSettings& settings)
{
    return ToLinear(GetAmbientSkyColor(settings));
}

ColorRGBAf GetAmbientSkyColor(const RenderSettings& settings)
{
    return TimesIntensity(settings.GetAmbientSkyColor(), settings.GetAmbientIntensity());
}

ColorRGBAf GetAmbientEquatorColor(const RenderSettings& settings)
{
    return TimesIntensity(settings.GetAmbientEquatorColor(), settings.GetAmbientIntensity());
}

ColorRGBAf GetAmbientGroundColor(const RenderSettings& settings)
{
    return TimesIntensity(settings.GetAmbientGroundColor(), settings.GetAmbientIntensity());
}

Hash128 HashVector3Quantized(const Vector3f& value)
{
    const int32_t quantized[3] = {Quantize(value.x), Quantize(value.y), Quantize(value.z)};
    Hash128 hash;
    HashValue(hash, quantized);
    return hash;
}

Hash128 HashMatrixQuantized(const Matrix4x4f& value)
{
    int32_t quantized[16];
    for (int i = 0; i < 16; ++i)
        quantized[i] = Quantize(value[i]);
    Hash128 hash;
    HashValue(hash, quantized);
    return hash;
}

Hash128 HashMaterial(const Material* material)
{
    if (!material)
        return Hash128();
    const OrbelPropertySheet& saved = material->m_SavedProperties;
    std::vector<Hash128> properties;
    properties.reserve(saved.m_TexEnvs.size() + saved.m_Floats.size() + saved.m_Colors.size());
    for (const auto& [name, env] : saved.m_TexEnvs)
        properties.push_back(TexturePropertyHash(name.GetName(), env));
    for (const auto& [name, value] : saved.m_Floats)
        properties.push_back(PropertyHash(name.GetName(), &value, sizeof(value)));
    for (const auto& [name, value] : saved.m_Colors)
        properties.push_back(PropertyHash(name.GetName(), &value, sizeof(value)));
    std::sort(properties.begin(), properties.end());
    Hash128 hash;
    HashBytes(hash, properties.data(), properties.size() * sizeof(Hash128));
    HashValue(hash, material->GetLightmapFlags());
    const EngineString& keywords = material->GetShaderKeywordsText();
    HashBytes(hash, keywords.data(), keywords.size());
    return hash;
}

Hash128 HashSkyboxMaterial(const RenderSettings& settings, const Material* material)
{
    const Hash128 direction = HashVector3Quantized(GetDirectionTowardsSun(&settings));
    Hash128 hash = HashMaterial(material);
    HashValue(hash, direction);
    return hash;
}

Hash128 HashFlatAmbient(const RenderSettings& settings)
{
    const ColorRGBAf sky = GetLinearAmbientSkyColor(settings);
    Hash128 hash;
    if (sky.r == 0 && sky.g == 0 && sky.b == 0)
        return hash;
    HashValue(hash, sky);
    HashValue(hash, ColorSpaceFlag());
    return hash;
}

Hash128 HashTrilightAmbient(const RenderSettings& settings)
{
    Hash128 hash;
    HashValue(hash, ToLinear(GetAmbientSkyColor(settings)));
    HashValue(hash, ToLinear(GetAmbientEquatorColor(settings)));
    HashValue(hash, ToLinear(GetAmbientGroundColor(settings)));
    HashValue(hash, ColorSpaceFlag());
    return hash;
}

Hash128 HashSkyboxAmbient(const RenderSettings& settings)
{
    Hash128 hash = HashSkyboxMaterial(settings, settings.GetSkybox());
    HashValue(hash, ColorSpaceFlag());
    HashValue(hash, settings.GetAmbientIntensity());
    return hash;
}

Hash128 HashEnvironment(const RenderSettings& settings)
{
    const float intensity = settings.GetAmbientIntensity();
    if (!(intensity > 0))
        return Hash128();
    Hash128 hash;
    if (settings.GetAmbientMode() == 0 && settings.GetSkybox()) {
        hash = HashSkyboxAmbient(settings);
    } else {
        hash = settings.GetAmbientMode() == 1 ? HashTrilightAmbient(settings) : HashFlatAmbient(settings);
        HashValue(hash, intensity);
    }
    HashValue(hash, kEnvironmentHashConstant);
    return hash;
}

Hash128 HashLight(const Light& light)
{
    const LightState& state = light.GetState();
    Matrix4x4f matrix = state.localToWorld;
    if (state.m_Type == kLightDirectional) {
        matrix[12] = matrix[13] = matrix[14] = 0;
        matrix[15] = 1;
    }
    Hash128 hash;
    HashValue(hash, state.m_Type);
    HashValue(hash, HashMatrixQuantized(matrix));
    HashValue(hash, state.m_Range);
    HashValue(hash, state.m_SpotAngle);
    HashValue(hash, state.m_Color);
    HashValue(hash, state.m_Intensity);
    HashValue(hash, light.GetBounceIntensity());
    HashValue(hash, state.m_Shadows.m_Type);
    const uint8_t zeros[8] = {};
    HashBytes(hash, zeros, 4);
    HashBytes(hash, zeros, 4);
    HashBytes(hash, zeros, 8);
    return hash;
}

int CollectGILights(dynamic_array<Light*>& out, int lightmappingMask, bool takeAll)
{
    LightRegistry* registry = GetLightRegistry();
    if (!registry)
        return 0;
    int count = 0;
    registry->ForEach([&](Light& light) {
        if (light.IsPersistent() || !light.GetEnabled() || !light.GetGameObjectPtr() || !light.IsActive())
            return;
        const int b = light.GetType() == kLightArea ? kLightmappingAuto : light.GetLightmapping();
        if (!takeAll && (lightmappingMask & b) != b)
            return;
        out.push_back(&light);
        ++count;
    });
    return count;
}

MeshRenderer* FindMeshRendererByID(int instanceID)
{
    return FindExactClass<MeshRenderer>(instanceID, MeshRenderer::kClassID);
}

Object* FindTerrainByID(int instanceID)
{
    return FindExactClass<Object>(instanceID, kTerrainClassID);
}

Light* FindLightByID(int instanceID)
{
    return FindExactClass<Light>(instanceID, Light::kClassID);
}

int FindMetaPass(const Material* material, ShaderPass*& pass)
{
    pass = nullptr;
    const ParsedShader* parsed = material ? material->GetShader().parsed : nullptr;
    if (!parsed || parsed->GetActiveSubShaderIndex() < 0 ||
        parsed->GetActiveSubShaderIndex() >= parsed->GetSubShaderCount())
        return -1;
    const SubShader& subShader = parsed->GetActiveSubShader();
    for (int index = subShader.GetPassCount() - 1; index >= 0; --index) {
        ShaderPass* candidate = subShader.GetPass(index);
        if (candidate && candidate->lightMode == kLightModeMeta) {
            pass = candidate;
            return index;
        }
    }
    return -1;
}
