// Stored render settings through the real program: the sample scene with a render settings object, once as a scene
// gives it (fog on, a directional light as its sun) and once with values that would break the fog (mode 9, a NaN
// density, equal linear ends) and references to objects of other classes or to nothing. Both load as the scene's
// settings and the run goes through all its frames.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <limits>

class PlayerRenderSettingsTest : public PlayerSceneTest
{
protected:
    static constexpr int64_t kRenderSettings = 60;
    static constexpr int64_t kMesh = 61;
    static constexpr int64_t kSunObject = 62;

    // The sample scene with a mesh, a directional light and render settings, last, without fields yet.
    static rapidjson::Document SceneWithRenderSettings()
    {
        rapidjson::Document scene = ReadSampleDescription("level0");
        EXPECT_FALSE(scene.HasParseError());
        auto& allocator = scene.GetAllocator();
        rapidjson::Value mesh(rapidjson::kObjectType);
        mesh.AddMember("m_Name", "Box", allocator);
        AddEntry(scene, kMesh, "Mesh", std::move(mesh));
        AddGameObject(scene, kSunObject, "Sun", {{4, kSunObject + 1}, {108, kSunObject + 2}});
        rapidjson::Value transform(rapidjson::kObjectType);
        transform.AddMember("m_GameObject", Reference(scene, kSunObject), allocator);
        AddEntry(scene, kSunObject + 1, "Transform", std::move(transform));
        rapidjson::Value light(rapidjson::kObjectType);
        light.AddMember("m_GameObject", Reference(scene, kSunObject), allocator);
        light.AddMember("m_Type", 1, allocator);
        AddEntry(scene, kSunObject + 2, "Light", std::move(light));
        AddEntry(scene, kRenderSettings, "RenderSettings", rapidjson::Value(rapidjson::kObjectType));
        return scene;
    }

    static rapidjson::Value& SettingsFields(rapidjson::Document& scene)
    {
        rapidjson::Value& objects = scene["objects"];
        return objects[objects.Size() - 1]["fields"];
    }

    void RunScene(rapidjson::Document& scene) { RunSceneWithout(scene, "RenderSettings"); }
};

TEST_F(PlayerRenderSettingsTest, StoredRenderSettingsWithFogLoad)
{
    CopySampleData();
    rapidjson::Document scene = SceneWithRenderSettings();
    auto& allocator = scene.GetAllocator();
    rapidjson::Value& settings = SettingsFields(scene);
    settings.AddMember("m_Fog", true, allocator);
    settings.AddMember("m_FogMode", 1, allocator);
    settings.AddMember("m_LinearFogStart", 5.0, allocator);
    settings.AddMember("m_LinearFogEnd", 50.0, allocator);
    settings.AddMember("m_AmbientIntensity", 1.5, allocator);
    settings.AddMember("m_ReflectionBounces", 2, allocator);
    settings.AddMember("m_Sun", Reference(scene, kSunObject + 2), allocator);
    RunScene(scene);
}

TEST_F(PlayerRenderSettingsTest, BadRenderSettingsLoadWithoutFault)
{
    CopySampleData();
    rapidjson::Document scene = SceneWithRenderSettings();
    auto& allocator = scene.GetAllocator();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    rapidjson::Value& settings = SettingsFields(scene);
    settings.AddMember("m_Fog", true, allocator);
    settings.AddMember("m_FogMode", 9, allocator);
    settings.AddMember("m_FogDensity", nan, allocator);
    settings.AddMember("m_LinearFogStart", 7.0, allocator);
    settings.AddMember("m_LinearFogEnd", 7.0, allocator);
    settings.AddMember("m_HaloStrength", nan, allocator);
    settings.AddMember("m_ReflectionBounces", 0, allocator);
    settings.AddMember("m_DefaultReflectionResolution", -5, allocator);
    settings.AddMember("m_DefaultReflectionMode", 1, allocator);
    // A skybox, sun and custom reflection naming a mesh; a cookie naming nothing that exists.
    settings.AddMember("m_SkyboxMaterial", Reference(scene, kMesh), allocator);
    settings.AddMember("m_Sun", Reference(scene, kMesh), allocator);
    settings.AddMember("m_CustomReflection", Reference(scene, kMesh), allocator);
    settings.AddMember("m_SpotCookie", Reference(scene, 4321), allocator);
    RunScene(scene);
}
