#include "Runtime/Lights/Tests/Support/LightCullingFixture.h"

#include "Runtime/Culling/OcclusionBridge.h"
#include "Runtime/Culling/Tests/Support/OcclusionRoomScene.h"
#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
TEST_F(LightCullingTest, NoLightGivesAnEmptyListWithBothFlagsFalse)
{
    m_Active.hasMainLight = true;
    m_Active.hasDirectionalShadows = true;
    Cull();
    EXPECT_TRUE(m_Active.lights.empty());
    EXPECT_FALSE(m_Active.hasMainLight);
    EXPECT_FALSE(m_Active.hasDirectionalShadows);
    EXPECT_EQ(0, m_Active.GetTotalCount());
}

TEST_F(LightCullingTest, MainDirectionalLightChoice)
{
    struct Case
    {
        const char* name;
        float intensities[2];
        int shadows[2];
        int renderModes[2];
        int expectedMain;
    };
    const Case cases[] = {
        {"equal lights: the earlier", {1.0f, 1.0f}, {0, 0}, {0, 0}, 0},
        {"brighter later light", {1.0f, 2.0f}, {0, 0}, {0, 0}, 1},
        // 0.1 x 16 = 1.6 beats 1.5.
        {"dim shadow caster beats brighter light", {1.5f, 0.1f}, {0, 1}, {0, 0}, 1},
        {"render mode 2 is never main", {1.0f, 5.0f}, {0, 0}, {0, 2}, 0},
        {"only render mode 2: no main light", {1.0f, 5.0f}, {0, 0}, {2, 2}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Light* lights[2];
        for (int i = 0; i < 2; ++i) {
            lights[i] = AddLight(kLightDirectional, Vector3f(0.0f, 0.0f, 0.0f), c.intensities[i]);
            lights[i]->SetShadows(c.shadows[i]);
            lights[i]->SetRenderMode(c.renderModes[i]);
        }
        EXPECT_EQ(c.expectedMain, FindMainLightIndex(lights, 2));

        Cull();
        ASSERT_EQ(2u, m_Active.lights.size());
        EXPECT_EQ(2, m_Active.directionalCount);
        EXPECT_EQ(c.expectedMain >= 0, m_Active.hasMainLight);
        EXPECT_EQ(c.shadows[0] != 0 || c.shadows[1] != 0, m_Active.hasDirectionalShadows);
        // The main light first, then the rest in registry order.
        const int first = c.expectedMain >= 0 ? c.expectedMain : 0;
        EXPECT_EQ(&lights[first]->GetState(), m_Active.lights[0].state);
        EXPECT_EQ(&lights[1 - first]->GetState(), m_Active.lights[1].state);
        for (const ActiveLight& record : m_Active.lights) {
            EXPECT_TRUE(record.onScreen);
            EXPECT_TRUE(record.insideShadowRange);
            EXPECT_FLOAT_EQ(1.0f, record.fade);
            EXPECT_FLOAT_EQ(1.0f, record.screenRect.width);
            EXPECT_TRUE(std::isinf(record.worldBounds.m_Extent.x));
        }
        ReleaseActiveLights(m_Active);
        for (Light* light : lights)
            RemoveLight(light);
    }
}

TEST_F(LightCullingTest, AreaDimAndBakedOnlyLightsAreLeftOutAndMixedOnesListed)
{
    Light* area = AddLight(kLightPoint);
    area->SetType(kLightArea);
    AddLight(kLightPoint, Vector3f(0.0f, 0.0f, 10.0f), 0.0005f);
    Light* baked = AddLight(kLightPoint);
    baked->SetActuallyLightmapped(true);
    baked->GetWritableState().m_Lightmapping = kLightmappingBakedOnly;
    Light* masked = AddLight(kLightPoint);
    masked->SetCullingMask(1u << 3);
    m_Parameters.cullingMask = 1u << 4;
    Light* mixed = AddLight(kLightPoint, Vector3f(0.0f, 0.0f, 10.0f));
    mixed->SetActuallyLightmapped(true);
    mixed->GetWritableState().m_Lightmapping = kLightmappingRealtimeOnly;
    mixed->SetCullingMask(1u << 4);
    Cull();
    ASSERT_EQ(1u, m_Active.lights.size());
    EXPECT_EQ(&mixed->GetState(), m_Active.lights[0].state);
    EXPECT_EQ(kLightBakeMixed, m_Active.lights[0].bakeKind);
    ASSERT_EQ(1u, m_Spheres.size());
    EXPECT_EQ(0, m_Active.lights[0].lightIndex);
}

TEST_F(LightCullingTest, PointLightsOutsideAPlaneFadeAndFarEnoughAreAbsent)
{
    CullByOnePlane();
    // Range 10: centres at -x times the radius.
    struct Case
    {
        float radiiOutside;
        bool listed;
        float fade;
    };
    const Case cases[] = {
        {1.0f, true, 1.0f}, {1.5f, true, 0.5f}, {1.9f, true, 0.1f}, {2.0f, false, 0.0f}, {3.0f, false, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radiiOutside);
        Light* light = AddLight(kLightPoint, Vector3f(-10.0f * c.radiiOutside, 0.0f, 50.0f));
        Cull();
        const ActiveLight* record = FindRecord(light);
        ASSERT_EQ(c.listed, record != nullptr);
        if (record) {
            EXPECT_EQ(1, m_Active.offScreenPointCount);
            EXPECT_TRUE(record->offScreen);
            EXPECT_FALSE(record->onScreen);
            EXPECT_NEAR(c.fade, record->fade, 1e-5f);
            EXPECT_EQ(0.0f, record->screenRect.width);
            EXPECT_EQ(0.0f, record->screenRect.height);
        }
        ReleaseActiveLights(m_Active);
        RemoveLight(light);
    }
}

TEST_F(LightCullingTest, VisibleLightsGetOnScreenRecordsWithTheirRectBoundsAndIndex)
{
    AddLight(kLightDirectional);
    Light* spot = AddLight(kLightSpot, Vector3f(0.0f, 0.0f, 5.0f));
    spot->SetSpotAngle(60.0f);
    spot->SetShadows(1);
    Light* point = AddLight(kLightPoint, Vector3f(20.0f, 0.0f, 50.0f));
    const int before = spot->GetState().GetRefCount();
    Cull();
    ASSERT_EQ(3u, m_Active.lights.size());
    EXPECT_EQ(1, m_Active.directionalCount);
    EXPECT_EQ(1, m_Active.onScreenSpotCount);
    EXPECT_EQ(1, m_Active.onScreenPointCount);
    EXPECT_EQ(before + 1, spot->GetState().GetRefCount());

    const ActiveLight& spotRecord = m_Active.lights[1];
    EXPECT_EQ(&spot->GetState(), spotRecord.state);
    EXPECT_EQ(kLightSpot, spotRecord.type);
    EXPECT_TRUE(spotRecord.onScreen);
    EXPECT_FALSE(spotRecord.offScreen);
    EXPECT_TRUE(spotRecord.castsShadows);
    EXPECT_EQ(nullptr, spotRecord.shadowData);
    EXPECT_FLOAT_EQ(60.0f, spotRecord.spotAngle);
    EXPECT_FLOAT_EQ(10.0f, spotRecord.range);
    // The cone from z 5 to 15 covers the middle of the screen; its bounds are the pyramid's.
    EXPECT_LT(spotRecord.screenRect.x, 0.5f);
    EXPECT_GT(spotRecord.screenRect.x + spotRecord.screenRect.width, 0.5f);
    EXPECT_NEAR(10.0f, spotRecord.worldBounds.m_Center.z, 1e-4f);
    EXPECT_NEAR(5.0f, spotRecord.worldBounds.m_Extent.z, 1e-4f);
    const float halfWidth = 10.0f * std::tan(30.0f * 3.14159265f / 180.0f);
    EXPECT_NEAR(halfWidth, spotRecord.worldBounds.m_Extent.x, 1e-3f);
    EXPECT_TRUE(spotRecord.insideShadowRange);

    const ActiveLight& pointRecord = m_Active.lights[2];
    EXPECT_EQ(&point->GetState(), pointRecord.state);
    ASSERT_EQ(2u, m_Spheres.size());
    const Vector4f& sphere = m_Spheres[static_cast<size_t>(pointRecord.lightIndex)];
    EXPECT_FLOAT_EQ(20.0f, sphere.x);
    EXPECT_FLOAT_EQ(10.0f, sphere.w);
    // The spot's sphere radius is range / cos(half angle).
    EXPECT_NEAR(10.0f / std::cos(30.0f * 3.14159265f / 180.0f), m_Spheres[static_cast<size_t>(spotRecord.lightIndex)].w,
                1e-4f);
    EXPECT_GT(pointRecord.screenRect.x, 0.5f); // right of the centre
    EXPECT_LE(pointRecord.screenRect.x + pointRecord.screenRect.width, 1.0f);
    EXPECT_NEAR(10.0f, pointRecord.worldBounds.m_Extent.y, 1e-5f);
    EXPECT_FALSE(pointRecord.crossesNearPlane);
    EXPECT_FALSE(pointRecord.crossesFarPlane);
    EXPECT_FALSE(pointRecord.insideShadowRange); // 40 away at its nearest, beyond the shadow distance of 40

    ReleaseActiveLights(m_Active);
    EXPECT_EQ(before, spot->GetState().GetRefCount());
    EXPECT_TRUE(m_Active.lights.empty());
}

TEST_F(LightCullingTest, SpotLightBeyondTheFarPlaneKeepsItsRecordOffTheScreen)
{
    Light* spot = AddLight(kLightSpot, Vector3f(0.0f, 0.0f, 105.0f));
    Cull();
    const ActiveLight* record = FindRecord(spot);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(1, m_Active.onScreenSpotCount);
    EXPECT_FALSE(record->onScreen);
    EXPECT_FALSE(record->offScreen);
    EXPECT_EQ(0.0f, record->screenRect.x);
    EXPECT_EQ(0.0f, record->screenRect.y);
    EXPECT_EQ(0.0f, record->screenRect.width);
    EXPECT_EQ(0.0f, record->screenRect.height);
    EXPECT_TRUE(record->crossesFarPlane);
}

TEST_F(LightCullingTest, LightWhoseBoxIsWhollyBehindTheClippingPlaneIsOffScreenAtFullStrength)
{
    // The sphere lies in the frustum, but shapes are clipped at 20.
    m_Parameters.nearClip = 20.0f;
    Light* point = AddLight(kLightPoint, Vector3f(0.0f, 0.0f, 5.0f));
    point->SetRange(2.0f);
    Cull();
    const ActiveLight* record = FindRecord(point);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(0, m_Active.onScreenPointCount);
    EXPECT_EQ(1, m_Active.offScreenPointCount);
    EXPECT_TRUE(record->offScreen);
    EXPECT_FLOAT_EQ(1.0f, record->fade);
    EXPECT_EQ(0.0f, record->screenRect.width);
}

TEST_F(LightCullingTest, MixedLightOutsideTheShadowRangeLosesItsRect)
{
    struct Case
    {
        float depth;
        bool shadowSphereFarAway;
        bool inside;
    };
    const Case cases[] = {{10.0f, false, true}, {60.0f, false, false}, {10.0f, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        m_Parameters.useShadowSphere = c.shadowSphereFarAway;
        m_Parameters.shadowSphere = Sphere(Vector3f(0.0f, 500.0f, 0.0f), 5.0f);
        Light* mixed = AddLight(kLightPoint, Vector3f(0.0f, 0.0f, c.depth));
        mixed->SetActuallyLightmapped(true);
        mixed->GetWritableState().m_Lightmapping = kLightmappingRealtimeOnly;
        mixed->SetRange(2.0f);
        Cull();
        const ActiveLight* record = FindRecord(mixed);
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(1, m_Active.onScreenPointCount);
        EXPECT_EQ(c.inside, record->insideShadowRange);
        EXPECT_EQ(c.inside, record->onScreen);
        EXPECT_EQ(c.inside, record->screenRect.width > 0.0f);
        ReleaseActiveLights(m_Active);
        RemoveLight(mixed);
    }
}

TEST_F(LightCullingTest, UnsupportedLightTypeIsReportedAndLeftOut)
{
    Light* odd = AddLight(kLightPoint);
    odd->GetWritableState().m_Type = 7;
    Light* point = AddLight(kLightPoint);
    ReportCapture capture;
    Cull();
    EXPECT_TRUE(capture.Contains("Unsupported light type"));
    ASSERT_EQ(1u, m_Active.lights.size());
    EXPECT_EQ(&point->GetState(), m_Active.lights[0].state);
}

// Groups: on-screen spots, on-screen points, off-screen spots, off-screen points, each in light order; with
// workers the lights are split over several batches whose results join in batch order.
TEST_F(LightCullingTest, ManyLightsJoinInGroupsAndLightOrderAcrossBatches)
{
    CreateJobSystem(4);
    CullByOnePlane();
    std::vector<Light*> lights;
    for (int i = 0; i < 100; ++i) {
        const int type = i % 2 == 0 ? kLightPoint : kLightSpot;
        // Every third light in view, every third 1.5 radii outside the plane, the rest gone.
        const float x = i % 3 == 0 ? 0.0f : i % 3 == 1 ? -15.0f : -30.0f;
        lights.push_back(AddLight(type, Vector3f(x, 0.0f, 50.0f)));
        lights.back()->SetSpotAngle(1.0f); // spheres barely wider than the range
    }
    Cull();
    DestroyJobSystem();

    std::vector<const LightState*> expected[4];
    for (int i = 0; i < 100; ++i) {
        if (i % 3 == 2)
            continue;
        const int group = (i % 3 == 0 ? 0 : 2) + (i % 2 == 0 ? 1 : 0);
        expected[group].push_back(&lights[static_cast<size_t>(i)]->GetState());
    }
    ASSERT_EQ(static_cast<int>(expected[0].size()), m_Active.onScreenSpotCount);
    ASSERT_EQ(static_cast<int>(expected[1].size()), m_Active.onScreenPointCount);
    ASSERT_EQ(static_cast<int>(expected[2].size()), m_Active.offScreenSpotCount);
    ASSERT_EQ(static_cast<int>(expected[3].size()), m_Active.offScreenPointCount);
    size_t index = 0;
    for (int group = 0; group < 4; ++group) {
        for (const LightState* state : expected[group]) {
            ASSERT_LT(index, m_Active.lights.size());
            const ActiveLight& record = m_Active.lights[index++];
            EXPECT_EQ(state, record.state) << "group " << group;
            if (group >= 2) {
                EXPECT_NEAR(0.5f, record.fade, 0.01f);
            }
        }
    }
}

TEST_F(LightCullingTest, BrightestDirectionalLightWithAndWithoutFilters)
{
    EXPECT_EQ(nullptr, FindBrightestDirectionalLight(false));
    Light* dim = AddLight(kLightDirectional, Vector3f(0.0f, 0.0f, 0.0f), 0.5f);
    Light* masked = AddLight(kLightDirectional, Vector3f(0.0f, 0.0f, 0.0f), 2.0f);
    masked->SetCullingMask(0);
    AddLight(kLightPoint, Vector3f(0.0f, 0.0f, 0.0f), 8.0f);
    EXPECT_EQ(masked, FindBrightestDirectionalLight(false));
    EXPECT_EQ(dim, FindBrightestDirectionalLight(true));
}
} // namespace

namespace {
using namespace OcclusionRoomScene;

// The camera at the west wall of the rooms' first room, looking down its row, with the rooms' occlusion data.
class LightOcclusionTest : public LightCullingTest
{
protected:
    void SetUp() override
    {
        LightCullingTest::SetUp();
        SetOcclusionModuleInterface(&m_Bridge);
        ASSERT_TRUE(m_Room.baked);
        m_Data = m_Bridge.LoadOcclusionData(m_Room.blob.data(), m_Room.blob.size());
        ASSERT_NE(m_Data, nullptr);
        m_Parameters.forward = Vector3f(1.0f, 0.0f, 0.0f);
        m_Parameters.cameraNear = m_Parameters.nearClip = 0.1f;
        m_Parameters.cameraFar = 1000.0f;
        PlaceCamera(kRowEye);
    }
    void TearDown() override
    {
        ReleaseCameraOcclusion(m_Output);
        m_Bridge.UnloadOcclusionData(m_Data);
        SetOcclusionModuleInterface(nullptr);
        LightCullingTest::TearDown();
    }

    void PlaceCamera(const Vector3f& eye)
    {
        m_Parameters.worldToClip = m_Input.worldToClip = LookAlongX(eye);
        m_Parameters.position = m_Input.cameraPosition = eye;
        Plane planes[kFrustumPlaneCount];
        ExtractProjectionPlanes(m_Input.worldToClip, planes);
        SetCullingPlanes(m_Input, planes, kFrustumPlaneCount);
    }

    // The camera's queries (occlusion on or off), then light culling; answers the records' light indices in order.
    std::vector<int32_t> CullLights(bool occlusion)
    {
        ReleaseCameraOcclusion(m_Output);
        m_Output = CameraCullingOutput();
        m_Visible.assign(size_t(m_Bridge.GetStaticObjectCount(m_Data)), -1);
        m_Output.visible[kNodeListStatic] = IndexList(m_Visible.data(), 0, int32_t(m_Visible.size()));
        SetCameraOcclusion(m_Input, m_Output, occlusion ? m_Data : nullptr, nullptr);
        JobTicket queries;
        ScheduleOcclusionQueries(queries, m_Input, m_Output);
        WaitForJobTicket(queries);
        ReleaseActiveLights(m_Active);
        CullLightsForCamera(m_Input, m_Parameters, JobTicket(), m_Active, m_Spheres, &m_Output);
        std::vector<int32_t> indices;
        for (const ActiveLight& record : m_Active.lights)
            indices.push_back(record.lightIndex);
        return indices;
    }

    OcclusionBridge m_Bridge;
    const RoomData m_Room;
    void* m_Data = nullptr;
    std::vector<int32_t> m_Visible;
    CameraCullingOutput m_Output;
};

TEST_F(LightOcclusionTest, LocalLightsTheCameraCannotSeeAreDroppedAndTheRestKeepTheirOrder)
{
    // Point lights inside the view volume, in kinds repeated over enough lights for several batches.
    struct Kind
    {
        Vector3f centre;
        float range;
        bool kept;
    };
    const Kind kinds[] = {
        {Vector3f(12, 2, 10), 3.2f, false}, // behind the wall: its box is hidden
        {Vector3f(1, 2, 9), 5.0f, false},   // its box reaches into the camera's room, its range no doorway into it
        {Vector3f(12, 2, 4), 0.5f, true},   // in the room down the row the camera sees
        {Vector3f(-5, 2, 4), 6.0f, true},   // outside the data
    };
    constexpr int kLights = 40;
    for (int i = 0; i < kLights; ++i)
        AddLight(kLightPoint, kinds[i % 4].centre)->SetRange(kinds[i % 4].range);
    for (int workers : {0, 4}) {
        SCOPED_TRACE(workers);
        if (workers)
            CreateJobSystem(workers);
        const std::vector<int32_t> plain = CullLights(false);
        EXPECT_EQ(plain.size(), size_t(kLights)) << "the planes keep every light";
        std::vector<int32_t> expected;
        std::copy_if(plain.begin(), plain.end(), std::back_inserter(expected),
                     [&](int32_t light) { return kinds[light % 4].kept; });
        EXPECT_EQ(CullLights(true), expected);
        EXPECT_EQ(m_Output.occlusionEnabled, 1);
        if (workers)
            DestroyJobSystem();
    }

    // A camera outside the data culls its lights by the planes alone.
    PlaceCamera(Vector3f(-40.0f, 2.0f, 4.0f));
    const std::vector<int32_t> plain = CullLights(false);
    EXPECT_EQ(CullLights(true), plain);
    EXPECT_EQ(m_Output.occlusionEnabled, 0);
}
} // namespace
