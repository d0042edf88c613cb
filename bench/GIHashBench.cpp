// One frame's GI change hashes: HashEnvironment (skybox mode with a sun), HashLight of 200 lights and HashMaterial of
// 200 materials of sixteen saved properties each, against the same hash chains written plainly: the same
// per-property hashes, sort and chaining over copies of the same data in plain records. Both sides fold every hash
// into one checksum, checked against the engine's result made untimed. Prints the ratio (engine / plain, target at
// most 1.5) with the load average.
#include <benchmark/benchmark.h>

#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"

#include "Runtime/Foundation/Hash/SpookyHash.h"
#include "Runtime/Foundation/Math/ActiveColorSpace.h"
#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/GI/Enlighten/GIInputs.h"
#include "Runtime/Lights/Light.h"
#include "Runtime/Lights/RenderSettings.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Shaders/FloatToInt.h"
#include "Runtime/Shaders/Material.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr int kLightCount = 200;
constexpr int kMaterialCount = 200;
const char* const kTextureNames[] = {"_MainTex", "_BumpMap", "_EmissionMap", "_OcclusionMap"};
const char* const kFloatNames[] = {"_Glossiness", "_Metallic", "_Cutoff", "_BumpScale",
                                   "_Parallax",   "_Mode",     "_SrcBlend", "_DstBlend"};
const char* const kColorNames[] = {"_Color", "_EmissionColor", "_SpecColor", "_ReflectColor"};

uint64_t Fold(uint64_t checksum, const Hash128& hash)
{
    return (checksum * 1000003u) ^ hash.hashData.u64[0] ^ (hash.hashData.u64[1] << 1);
}

void Step(Hash128& hash, const void* bytes, size_t length)
{
    SpookyHash128(bytes, length, &hash.hashData.u64[0], &hash.hashData.u64[1]);
}

// The plain copies of the engine's data.
struct PlainLight
{
    int32_t type;
    float matrix[16];
    float range, spotAngle;
    float color[4];
    float intensity, bounce;
    int32_t shadowType;
};
struct PlainProperty
{
    std::string name;
    float values[4];
    size_t lengths[2];
    int steps;
};
struct PlainMaterial
{
    std::vector<PlainProperty> properties;
    uint32_t lightmapFlags;
    std::string keywords;
};

Hash128 PlainQuantized(const float* values, int count)
{
    int32_t quantized[16];
    for (int i = 0; i < count; ++i)
        quantized[i] = TruncateFloatToInt(values[i] * 1000.0f + 0.5f);
    Hash128 hash;
    Step(hash, quantized, size_t(count) * 4);
    return hash;
}

Hash128 PlainMaterialHash(const PlainMaterial& material)
{
    Hash128 hashes[16];
    const size_t count = material.properties.size();
    for (size_t i = 0; i < count; ++i) {
        const PlainProperty& property = material.properties[i];
        Hash128 hash;
        Step(hash, property.name.data(), property.name.size());
        Step(hash, property.values, property.lengths[0]);
        if (property.steps == 2)
            Step(hash, property.values + 2, property.lengths[1]);
        hashes[i] = hash;
    }
    std::sort(hashes, hashes + count);
    Hash128 hash;
    Step(hash, hashes, count * sizeof(Hash128));
    Step(hash, &material.lightmapFlags, 4);
    Step(hash, material.keywords.data(), material.keywords.size());
    return hash;
}

Hash128 PlainLightHash(const PlainLight& light)
{
    float matrix[16];
    std::memcpy(matrix, light.matrix, sizeof(matrix));
    if (light.type == kLightDirectional) {
        matrix[12] = matrix[13] = matrix[14] = 0;
        matrix[15] = 1;
    }
    const Hash128 quantized = PlainQuantized(matrix, 16);
    const uint8_t zeros[8] = {};
    Hash128 hash;
    Step(hash, &light.type, 4);
    Step(hash, &quantized, 16);
    Step(hash, &light.range, 4);
    Step(hash, &light.spotAngle, 4);
    Step(hash, light.color, 16);
    Step(hash, &light.intensity, 4);
    Step(hash, &light.bounce, 4);
    Step(hash, &light.shadowType, 4);
    Step(hash, zeros, 4);
    Step(hash, zeros, 4);
    Step(hash, zeros, 8);
    return hash;
}

// 200 lights on their own game objects, 200 materials and the render settings with a skybox and a sun, with their
// plain copies.
struct HashScene
{
    ObjectModelBenchScope objects{[] {
        RegisterLightClassCallbacks();
        RegisterRenderSettingsClassCallbacks();
        RegisterMaterialClassCallbacks();
    }};
    RenderSettings* settings = nullptr;
    std::vector<Light*> lights;
    std::vector<Material*> materials;
    std::vector<PlainLight> plainLights;
    std::vector<PlainMaterial> plainMaterials;
    PlainMaterial plainSkybox;
    float towardsSun[3] = {0, 0, -1};

    static PlainMaterial CopyMaterial(const Material& material)
    {
        PlainMaterial plain;
        const OrbelPropertySheet& saved = material.m_SavedProperties;
        for (const auto& [name, env] : saved.m_TexEnvs)
            plain.properties.push_back(
                {name.GetName(), {env.m_Scale.x, env.m_Scale.y, env.m_Offset.x, env.m_Offset.y}, {8, 8}, 2});
        for (const auto& [name, value] : saved.m_Floats)
            plain.properties.push_back({name.GetName(), {value, 0, 0, 0}, {4, 0}, 1});
        for (const auto& [name, value] : saved.m_Colors)
            plain.properties.push_back({name.GetName(), {value.r, value.g, value.b, value.a}, {16, 0}, 1});
        plain.lightmapFlags = material.GetLightmapFlags();
        plain.keywords = material.GetShaderKeywordsText().c_str();
        return plain;
    }

    Material* MakeMaterial(XorShiftRandom& random)
    {
        auto* material =
            static_cast<Material*>(ProduceObject(Material::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        Object::IssueInstanceID(material);
        material->Reset();
        OrbelPropertySheet& saved = material->m_SavedProperties;
        for (const char* name : kTextureNames) {
            OrbelTexEnv env;
            env.m_Scale = Vector2f(random.RangeFloat(1, 4), random.RangeFloat(1, 4));
            env.m_Offset = Vector2f(random.RangeFloat(0, 1), random.RangeFloat(0, 1));
            saved.m_TexEnvs[FastPropertyName(name)] = env;
        }
        for (const char* name : kFloatNames)
            saved.m_Floats[FastPropertyName(name)] = random.RangeFloat(0, 1);
        for (const char* name : kColorNames)
            saved.m_Colors[FastPropertyName(name)] =
                ColorRGBAf(random.RangeFloat(0, 1), random.RangeFloat(0, 1), random.RangeFloat(0, 1), 1);
        material->SetLightmapFlags(random.RangeFloat(0, 1) < 0.5f ? 2 : 4);
        material->SetShaderKeywordsText("_EMISSION _NORMALMAP");
        return material;
    }

    HashScene()
    {
        if (!HasPropertyNameTable())
            InitializeFastPropertyNames();
        if (!GetLightRegistry())
            CreateLightRegistry();
        XorShiftRandom random(259);
        settings = static_cast<RenderSettings*>(
            ProduceObject(RenderSettings::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        settings->Reset();
        ManagerContext::Get().SetManager(ManagerContext::kRenderSettings, settings);
        for (int i = 0; i < kLightCount; ++i) {
            GameObject* gameObject = CreateGameObjectWithComponents("Light", "Transform", "Light", nullptr);
            Light* light = static_cast<Light*>(gameObject->FindComponentExactClass(Light::kClassID));
            light->SetType(i % 3 == 0 ? kLightDirectional : i % 3 == 1 ? kLightPoint : kLightSpot);
            light->SetRange(random.RangeFloat(2, 10));
            light->SetIntensity(random.RangeFloat(0.5f, 2));
            Matrix4x4f& matrix = light->GetWritableState().localToWorld;
            for (int element = 0; element < 16; ++element)
                matrix[element] = random.RangeFloat(-10, 10);
            lights.push_back(light);
            const LightState& state = light->GetState();
            PlainLight plain{};
            plain.type = state.m_Type;
            std::memcpy(plain.matrix, state.localToWorld.GetPtr(), sizeof(plain.matrix));
            plain.range = state.m_Range;
            plain.spotAngle = state.m_SpotAngle;
            std::memcpy(plain.color, &state.m_Color, sizeof(plain.color));
            plain.intensity = state.m_Intensity;
            plain.bounce = light->GetBounceIntensity();
            plain.shadowType = state.m_Shadows.m_Type;
            plainLights.push_back(plain);
        }
        for (int i = 0; i < kMaterialCount; ++i) {
            materials.push_back(MakeMaterial(random));
            plainMaterials.push_back(CopyMaterial(*materials.back()));
        }
        Material* skybox = MakeMaterial(random);
        plainSkybox = CopyMaterial(*skybox);
        settings->SetSkybox(skybox);
        settings->SetAmbientMode(0);
        settings->SetSun(lights.front());
        const Vector3f forward = lights.front()->GetState().localToWorld.GetAxisZ();
        towardsSun[0] = -forward.x;
        towardsSun[1] = -forward.y;
        towardsSun[2] = -forward.z;
    }
};

// Kept to the end of the process: the object model's own statics may already be gone when exit handlers run.
HashScene& Scene()
{
    static HashScene* scene = new HashScene;
    return *scene;
}

uint64_t EngineFrame(HashScene& s)
{
    uint64_t checksum = Fold(0, HashEnvironment(*s.settings));
    for (const Light* light : s.lights)
        checksum = Fold(checksum, HashLight(*light));
    for (const Material* material : s.materials)
        checksum = Fold(checksum, HashMaterial(material));
    return checksum;
}

uint64_t PlainFrame(HashScene& s)
{
    Hash128 environment = PlainMaterialHash(s.plainSkybox);
    const Hash128 direction = PlainQuantized(s.towardsSun, 3);
    Step(environment, &direction, 16);
    const int32_t colorSpace = GetActiveColorSpace() == kLinearColorSpace ? 1 : 0;
    const float intensity = s.settings->GetAmbientIntensity();
    const int32_t constant = kEnvironmentHashConstant;
    Step(environment, &colorSpace, 4);
    Step(environment, &intensity, 4);
    Step(environment, &constant, 4);
    uint64_t checksum = Fold(0, environment);
    for (const PlainLight& light : s.plainLights)
        checksum = Fold(checksum, PlainLightHash(light));
    for (const PlainMaterial& material : s.plainMaterials)
        checksum = Fold(checksum, PlainMaterialHash(material));
    return checksum;
}

uint64_t s_Expected = 0;

void BM_Engine(benchmark::State& state)
{
    HashScene& s = Scene();
    uint64_t checksum = 0;
    for (auto _ : state) {
        checksum = EngineFrame(s);
        KeepInMemory(checksum);
    }
    CheckEqual(state, checksum, s_Expected, "the frame's hashes");
}

void BM_Plain(benchmark::State& state)
{
    HashScene& s = Scene();
    uint64_t checksum = 0;
    for (auto _ : state) {
        checksum = PlainFrame(s);
        KeepInMemory(checksum);
    }
    CheckEqual(state, checksum, s_Expected, "the frame's hashes");
}

BENCHMARK(BM_Engine)->Name("GIHash/Engine")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Plain)->Name("GIHash/Plain")->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    s_Expected = EngineFrame(Scene());
    if (PlainFrame(Scene()) != s_Expected || s_Expected == 0) {
        std::fprintf(stderr, "the plain hash chains differ from the engine's\n");
        return 1;
    }
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nengine / plain = %.2f (target at most 1.5)\n", reporter.Ratio("GIHash/Engine", "GIHash/Plain"));
    });
}
