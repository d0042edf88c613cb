#include "Platform/GIKit/GIKitStandIn.h"
#include "Runtime/Foundation/Math/GammaConversion.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIInputs.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/Lights/Tests/Support/LightFixture.h"

#include <cmath>
#include <cstring>
#include <memory>

// Engine lights as the kit's light records, the falloff table, and the frame's light step against the kit's queue.
namespace gi_light_tests {
using namespace Enlighten;

constexpr const char* kQueue = "Enlighten::MultithreadCpuUpdateManager::QueueLightCommand";
constexpr const char* kRemove = "Enlighten::MultithreadCpuUpdateManager::RemoveLight";

class GILightTest : public LightTest
{
protected:
    void SetUp() override
    {
        LightTest::SetUp();
        ResetGIKitStandIn();
    }
    void TearDown() override
    {
        manager.reset();
        ResetGIKitStandIn();
        LightTest::TearDown();
    }
    Light* MakeGILight(int type, const ColorRGBAf& colour = ColorRGBAf(1, 0, 0, 1))
    {
        Light* light = MakeLight();
        light->SetType(type);
        light->SetColor(colour);
        light->GetWritableState().m_Lightmapping = EnlightenRuntimeManager::kGILightmappingMask;
        return light;
    }
    void MakeManager()
    {
        manager = std::make_unique<EnlightenRuntimeManager>(1);
        manager->RecreateUpdateManager();
        ASSERT_NE(manager->GetUpdateManager(), nullptr);
    }
    std::vector<std::pair<Geo::GeoGuid, LightRecord>> KitLights() { return manager->GetUpdateManager()->GetQueuedLights(); }

    std::unique_ptr<EnlightenRuntimeManager> manager;
    LightFalloffTable table{};
};

TEST_F(GILightTest, RecordsCarryTheLightsKindColourConeAndDirection)
{
    struct Case
    {
        int type;
        float intensity, bounce, spotAngle;
        int32_t code;
        float colour[4];
    };
    const float half = GammaToLinearSpace(0.5f);
    const Case cases[] = {{kLightSpot, 1, 0.5f, 90, kSpotLightCode, {half, 0, 0, 0.5f}},
                          {kLightSpot, 2, 0.5f, 90, kSpotLightCode, {1, 0, 0, 1}},
                          {kLightPoint, 1, 1, 30, kPointLightCode, {1, 0, 0, 1}},
                          {kLightDirectional, 1, 1, 30, kDirectionalLightCode, {1, 0, 0, 1}}};
    for (const Case& c : cases) {
        Light* light = MakeGILight(c.type);
        light->SetIntensity(c.intensity);
        light->SetBounceIntensity(c.bounce);
        light->SetSpotAngle(c.spotAngle);
        light->SetRange(7);
        light->GetWritableState().localToWorld.Get(0, 3) = 3; // at x = 3, looking down +Z
        Hash128 guid;
        guid.hashData.u64[0] = 42;
        LightCommand command;
        ASSERT_TRUE(BuildGILightCommand(guid, *light, &table, command)) << c.type;
        const LightRecord& record = command.copy;
        EXPECT_EQ(command.record, &command.copy);
        EXPECT_EQ(command.guid, KitGuidOf(guid));
        EXPECT_EQ(command.reserved0, 0);
        EXPECT_EQ(command.reserved1, 1);
        EXPECT_EQ(command.directional, c.type == kLightDirectional ? 1 : 0);
        EXPECT_EQ(command.enabled, 1);
        EXPECT_EQ(record.code, c.code);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(record.colour[i], c.colour[i], 1e-6f) << c.type << " channel " << i;
        const bool directional = c.type == kLightDirectional;
        const float position[4] = {directional ? 0.0f : 3.0f, 0, 0, directional ? 0.0f : 1.0f};
        const float direction[4] = {0, 0, c.type == kLightPoint ? 0.0f : 1.0f, 0};
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(record.position[i], position[i]) << c.type;
            EXPECT_FLOAT_EQ(record.direction[i], direction[i]) << c.type;
        }
        EXPECT_EQ(record.falloff, directional ? nullptr : &table);
        EXPECT_FLOAT_EQ(record.range, directional ? 0.0f : 7.0f);
        EXPECT_EQ(record.directionalTag, directional ? -1 : 0);
        if (c.type == kLightSpot) {
            EXPECT_NEAR(record.outerAngle, 3.1415927f / 2, 1e-6f);
            EXPECT_NEAR(record.innerAngle, 2 * std::atan(0.71875f), 1e-5f);
            EXPECT_NEAR(record.innerAngle, 1.2464f, 1e-4f);
        } else {
            EXPECT_EQ(record.outerAngle, 0.0f);
            EXPECT_EQ(record.innerAngle, 0.0f);
        }
    }
}

TEST_F(GILightTest, AreaLightsBounceZeroAndMissingLightsOrManagersSendNothing)
{
    MakeManager();
    HLRTManager* kit = manager->GetUpdateManager();
    Light* area = MakeGILight(kLightArea);
    Light* dark = MakeGILight(kLightPoint);
    dark->SetBounceIntensity(0);
    Light* lit = MakeGILight(kLightPoint);
    const Hash128 guid = HashLight(*lit);
    ClearGIKitCallLog();
    EXPECT_FALSE(SendLightToKit(guid, area, kit, &table));
    EXPECT_FALSE(SendLightToKit(guid, dark, kit, &table));
    EXPECT_FALSE(SendLightToKit(guid, nullptr, kit, &table));
    EXPECT_FALSE(SendLightToKit(guid, lit, nullptr, &table));
    EXPECT_EQ(CountGIKitCalls(kQueue), 0u);
    EXPECT_TRUE(SendLightToKit(guid, lit, kit, &table));
    EXPECT_EQ(KitLights().size(), 1u);
}

TEST_F(GILightTest, FalloffEntriesAreTheAttenuationAtTheSamplesSquared)
{
    FillGILightFalloffTable(table);
    EXPECT_EQ(table.entries[0], 0.0f);
    EXPECT_EQ(table.entries[1], 0.0f);
    EXPECT_EQ(table.entries[15], 1.0f) << "the kit's own value";
    EXPECT_NEAR(table.entries[2], 0.0793f, 1e-4f);
    EXPECT_NEAR(table.entries[14], 0.8869f, 1e-4f);
    for (int entry = 2; entry < 15; ++entry) {
        const float t = GetLightFalloffSample(entry);
        EXPECT_FLOAT_EQ(table.entries[entry], GILightAttenuation(t * t)) << entry;
    }
    EXPECT_FLOAT_EQ(GILightAttenuation(0.5f), 1.0f / 13.5f);
    EXPECT_FLOAT_EQ(GILightAttenuation(0.82f), 1.0f / 21.5f * 0.5f) << "halfway through the fade";
    EXPECT_EQ(GILightAttenuation(1.01f), 0.0f);
}

TEST_F(GILightTest, TheLightStepSendsEachNewOrChangedLightOnce)
{
    MakeManager();
    Light* point = MakeGILight(kLightPoint);
    Light* twin = MakeGILight(kLightPoint); // the same hashed state as the point light
    Light* sun = MakeGILight(kLightDirectional);
    Light* area = MakeGILight(kLightArea);
    Light* baked = MakeGILight(kLightSpot);
    baked->GetWritableState().m_Lightmapping = 1; // outside the mask
    (void)area;
    ASSERT_EQ(HashLight(*point), HashLight(*twin));
    ClearGIKitCallLog();
    manager->UpdateGILights();
    auto lights = KitLights();
    ASSERT_EQ(lights.size(), 2u) << "the twins share one entry, area and baked lights stay out";
    EXPECT_EQ(manager->GetGILights().size(), 2u);
    EXPECT_EQ(CountGIKitCalls(kQueue), 2u);
    const Geo::GeoGuid sunGuid = KitGuidOf(HashLight(*sun));
    const Geo::GeoGuid pointGuid = KitGuidOf(HashLight(*point));

    ClearGIKitCallLog();
    manager->UpdateGILights();
    EXPECT_EQ(CountGIKitCalls(kQueue) + CountGIKitCalls(kRemove), 0u) << "nothing changed";

    // A directional light moved without turning keeps its GUID; a moved point light is replaced.
    sun->GetWritableState().localToWorld.Get(1, 3) += 4;
    twin->SetEnabled(false);
    manager->UpdateGILights();
    EXPECT_EQ(CountGIKitCalls(kQueue) + CountGIKitCalls(kRemove), 0u);
    point->GetWritableState().localToWorld.Get(1, 3) += 4;
    manager->UpdateGILights();
    EXPECT_EQ(CountGIKitCalls(kRemove), 1u);
    EXPECT_EQ(CountGIKitCalls(kQueue), 1u);
    lights = KitLights();
    ASSERT_EQ(lights.size(), 2u);
    EXPECT_EQ(lights[0].first, sunGuid);
    EXPECT_EQ(lights[1].first, KitGuidOf(HashLight(*point)));
    EXPECT_FALSE(lights[1].first == pointGuid);
    EXPECT_FLOAT_EQ(lights[1].second.position[1], 4.0f);
    EXPECT_EQ(lights[1].second.falloff, nullptr) << "the kit keeps no pointer to the table";
    ClearGIKitCallLog();
    manager->UpdateGILights();
    EXPECT_EQ(CountGIKitCalls(kQueue) + CountGIKitCalls(kRemove), 0u) << "the set holds the new state after a change";
    EXPECT_EQ(manager->GetGILights().size(), 2u);

    // A switched-off light leaves; a rebuilt update manager gets every light again.
    sun->SetEnabled(false);
    manager->UpdateGILights();
    EXPECT_EQ(KitLights().size(), 1u);
    manager->RecreateUpdateManager();
    EXPECT_TRUE(manager->GetGILights().empty());
    manager->UpdateGILights();
    EXPECT_EQ(KitLights().size(), 1u);
}
} // namespace gi_light_tests
