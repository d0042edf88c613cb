#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Tests/Support/CameraFixture.h"
#include "Runtime/Culling/RendererNodeScene.h"
#include "Runtime/Culling/Tests/Support/TestRenderNodeSource.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Lights/Light.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/Settings/QualitySettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {
// A source at a centre with extent 0.5, added to the process scene the way a renderer adds itself.
class SceneSource : public TestRenderNodeSource
{
public:
    SceneSource(const Vector3f& centre, int inLayer)
    {
        layer = inLayer;
        m_WorldAABB = AABB(centre, Vector3f(0.5f, 0.5f, 0.5f));
        m_LocalAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f));
        handle = GetRendererNodeScene()->AddRenderer(this);
    }
    void SetSceneHandle(SceneHandle newHandle) override { handle = newHandle; }
    void MoveTo(const Vector3f& centre)
    {
        m_WorldAABB.m_Center = centre;
        GetRendererNodeScene()->SetNodeDirty(handle);
    }

    SceneHandle handle = kInvalidSceneHandle;
};

// The cameras look along +z from the origin into a 200 x 100 texture: 60 degrees high, near 0.3, far 1000.
class CameraCullingTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        CreateProcessRendererNodeScene();
    }
    void TearDown() override
    {
        SetRenderNodeOwnerLookup(nullptr);
        SetCameraRenderLoop(nullptr);
        m_Sources.clear();
        DestroyProcessRendererNodeScene();
        CameraTest::TearDown();
    }

    SceneSource& AddSource(const Vector3f& centre, int layer = 0)
    {
        m_Sources.push_back(std::make_unique<SceneSource>(centre, layer));
        return *m_Sources.back();
    }

    static int CullCount(Camera& camera)
    {
        CullResults results;
        camera.Cull(results);
        return static_cast<int>(results.visibleObjects.size());
    }

    static RendererNodeScene& Scene() { return *GetRendererNodeScene(); }

    std::vector<std::unique_ptr<SceneSource>> m_Sources;
};

// What the installed render loop saw last: the visible-object count, -1 before any render.
int g_RenderedObjectCount = -1;
void CountRenderedObjects(Camera&, CullResults& results)
{
    g_RenderedObjectCount = static_cast<int>(results.visibleObjects.size());
}

const Vector3f kInFront(0.0f, 0.0f, 20.0f);
const Vector3f kBehind(0.0f, 0.0f, -20.0f);

TEST_F(CameraCullingTest, VisibilityMessagesFollowTheFramesOfTwoCameras)
{
    Camera* first = MakeCamera("First");
    Camera* second = MakeCamera("Second");
    SceneSource& seen = AddSource(kInFront);
    SceneSource& unseen = AddSource(kBehind);

    // Frame 1: both cameras see it; one message.
    Scene().AdvanceVisibilityFrame();
    EXPECT_EQ(CullCount(*first), 1);
    EXPECT_EQ(CullCount(*second), 1);
    EXPECT_EQ(seen.becameVisible, 1);

    // Frame 2: still seen, nothing new.
    Scene().AdvanceVisibilityFrame();
    CullCount(*first);
    CullCount(*second);
    EXPECT_EQ(seen.becameVisible, 1);
    EXPECT_EQ(seen.becameInvisible, 0);

    // Frame 3: it moved behind both cameras; the message waits for the next frame's start.
    Scene().AdvanceVisibilityFrame();
    seen.MoveTo(kBehind);
    EXPECT_EQ(CullCount(*first), 0);
    EXPECT_EQ(CullCount(*second), 0);
    EXPECT_EQ(seen.becameInvisible, 0);

    Scene().AdvanceVisibilityFrame();
    EXPECT_EQ(seen.becameInvisible, 1);
    EXPECT_EQ(seen.becameVisible, 1);
    EXPECT_EQ(unseen.becameVisible + unseen.becameInvisible, 0);
}

TEST_F(CameraCullingTest, VisibleObjectsCarryTheSourceRecordInNodeListOrder)
{
    Camera* camera = MakeCamera();
    SceneSource& near = AddSource(Vector3f(0.0f, 0.0f, 5.0f));
    AddSource(kBehind);
    SceneSource& far = AddSource(Vector3f(1.0f, 0.0f, 50.0f));
    far.m_TransformType = 4;
    far.m_WorldMatrix.SetTranslate(Vector3f(1.0f, 0.0f, 50.0f));
    auto* intermediate = new TestRenderNodeSource;
    intermediate->m_RendererType = kRendererIntermediate;
    camera->GetIntermediateRenderers().Add(intermediate, 0, AABB(kInFront, Vector3f(1.0f, 1.0f, 1.0f)));

    CullResults results;
    camera->Cull(results);
    ASSERT_EQ(results.visibleObjects.size(), 3u);
    EXPECT_EQ(results.visibleObjects[0].source, &near);
    EXPECT_EQ(results.visibleObjects[1].source, &far);
    EXPECT_EQ(results.visibleObjects[1].transformType, 4);
    EXPECT_EQ(results.visibleObjects[1].worldMatrix.GetPosition(), Vector3f(1.0f, 0.0f, 50.0f));
    EXPECT_EQ(results.visibleObjects[1].worldAABB.m_Center, Vector3f(1.0f, 0.0f, 50.0f));
    EXPECT_EQ(results.visibleObjects[2].source, intermediate);
    // No lights yet: one empty range per object.
    EXPECT_EQ(results.perObjectLights.offsets, std::vector<int32_t>(4, 0));
    EXPECT_EQ(results.cameraParameters.camera, camera);
    EXPECT_EQ(results.cameraParameters.forward, Vector3f(0.0f, 0.0f, 1.0f));
}

struct LayerCullCase
{
    const char* name;
    uint32_t cullingMask;
    float distance; // of layer 3
    bool spherical;
    bool visible;
};

TEST_F(CameraCullingTest, LayerMaskAndLayerCullDistancesDecideThroughTheCamera)
{
    // The node on layer 3 sits 8 ahead and 8 aside: about 11.3 from the camera.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const LayerCullCase cases[] = {
        {"every layer", 0xFFFFFFFFu, 0.0f, false, true},
        {"layer masked", ~(1u << 3), 0.0f, false, false},
        {"planar distance beyond its depth", 0xFFFFFFFFu, 10.0f, false, true},
        {"planar distance short of its depth", 0xFFFFFFFFu, 7.0f, false, false},
        {"spherical distance short of its distance", 0xFFFFFFFFu, 10.0f, true, false},
        {"spherical distance beyond its distance", 0xFFFFFFFFu, 12.0f, true, true},
        {"spherical distance 0 keeps the node", 0xFFFFFFFFu, 0.0f, true, true},
        {"negative distance is none", 0xFFFFFFFFu, -3.0f, false, true},
        {"distance that is not a number is none", 0xFFFFFFFFu, nan, true, true},
    };
    AddSource(Vector3f(8.0f, 0.0f, 8.0f), 3);
    for (const LayerCullCase& row : cases) {
        SCOPED_TRACE(row.name);
        Camera* camera = MakeCamera(row.name);
        camera->SetCullingMask(row.cullingMask);
        float distances[kCameraLayerCount] = {};
        distances[3] = row.distance;
        // Another layer's distance must not reach layer 3.
        distances[4] = 1.0f;
        camera->SetLayerCullDistances(distances);
        camera->SetLayerCullSpherical(row.spherical);
        EXPECT_EQ(CullCount(*camera), row.visible ? 1 : 0);
    }
}

TEST_F(CameraCullingTest, CameraWhoseValuesBreakTheViewCullsNothing)
{
    const float infinity = std::numeric_limits<float>::infinity();
    SceneSource& source = AddSource(kInFront);
    int events = 0;
    static int* s_Events;
    s_Events = &events;
    const CullingEventCallback count = [](void*, void*) { ++*s_Events; };
    EngineEventCallbacks::Get().cullingEvent.Register(count);

    Camera* zeroRect = MakeCamera("Zero rect");
    zeroRect->SetNormalizedViewportRect(Rectf(0.5f, 0.5f, 0.0f, 0.0f));
    Camera* zeroSize = MakeCamera("Orthographic size 0");
    zeroSize->SetOrthographic(true);
    zeroSize->SetOrthographicSize(0.0f);
    Camera* infiniteFar = MakeCamera("Infinite far");
    infiniteFar->SetFar(infinity);
    Camera* nanView = MakeCamera("Explicit view that is not a number");
    Matrix4x4f view;
    view.SetIdentity();
    view.Get(0, 3) = std::numeric_limits<float>::quiet_NaN();
    nanView->SetWorldToCameraMatrix(view);

    Scene().AdvanceVisibilityFrame();
    for (Camera* camera : {zeroRect, zeroSize, infiniteFar, nanView}) {
        SCOPED_TRACE(camera->GetName());
        CullResults results;
        camera->Cull(results);
        EXPECT_TRUE(results.visibleObjects.empty());
        EXPECT_EQ(results.output.visible[kNodeListDynamic].count, 0);
    }
    EngineEventCallbacks::Get().cullingEvent.Unregister(count);
    EXPECT_EQ(events, 0);
    EXPECT_EQ(source.becameVisible, 0);
}

// Stands in for a renderer's game object whose "OnWillRenderObject" handler removes its renderer.
SceneSource* g_RemovedFromWillRender = nullptr;
int g_NodeCountInsideWillRender = -1;

GameObject* RemoveOwnRendererWhileAsked(RenderNodeSource& source)
{
    if (&source == g_RemovedFromWillRender) {
        GetRendererNodeScene()->RemoveNode(g_RemovedFromWillRender->handle);
        g_NodeCountInsideWillRender = GetRendererNodeScene()->GetNodeCount();
    }
    return nullptr;
}

TEST_F(CameraCullingTest, RemovalAskedDuringWillRenderWaitsForTheFlushAfterTheCamera)
{
    Camera* camera = MakeCamera();
    SceneSource& first = AddSource(kInFront);
    SceneSource& removed = AddSource(kInFront);
    SceneSource& last = AddSource(kInFront);
    // What a renderer with a handler on its game object writes into its node.
    const_cast<CullingNode&>(Scene().GetNodes()[removed.handle]).needsWillRenderCallback = 1;
    g_RemovedFromWillRender = &removed;
    g_NodeCountInsideWillRender = -1;
    SetRenderNodeOwnerLookup(&RemoveOwnRendererWhileAsked);
    g_RenderedObjectCount = -1;
    SetCameraRenderLoop(&CountRenderedObjects);

    GetCameraRenderList().RenderOffscreenCameras();

    EXPECT_EQ(g_NodeCountInsideWillRender, 3);
    // The render still saw all three; the flush after it took the node out.
    EXPECT_EQ(g_RenderedObjectCount, 3);
    ASSERT_EQ(Scene().GetNodeCount(), 2);
    EXPECT_EQ(Scene().GetNodes()[first.handle].source, &first);
    EXPECT_EQ(Scene().GetNodes()[last.handle].source, &last);
    EXPECT_FALSE(Scene().IsInCallbacks());
    EXPECT_EQ(GetCameraRenderList().GetCurrentCamera(), nullptr);
    removed.handle = kInvalidSceneHandle;
    (void)camera;
}

TEST_F(CameraCullingTest, DisabledCameraIsNotCulledAndOnlyTheDisplaysCamerasAre)
{
    Camera* offscreen = MakeCamera("Off-screen");
    Camera* otherDisplay = MakeCamera("Other display", false);
    otherDisplay->SetTargetDisplay(1);
    SceneSource& source = AddSource(kInFront);
    std::vector<Camera*> culled;
    static std::vector<Camera*>* s_Culled;
    s_Culled = &culled;
    SetCameraRenderLoop([](Camera& camera, CullResults&) { s_Culled->push_back(&camera); });

    offscreen->SetEnabled(false);
    Scene().AdvanceVisibilityFrame();
    GetCameraRenderList().RenderDisplay(0);
    EXPECT_TRUE(culled.empty());
    EXPECT_EQ(source.becameVisible, 0);

    offscreen->SetEnabled(true);
    GetCameraRenderList().RenderDisplay(0);
    EXPECT_EQ(culled, std::vector<Camera*>{offscreen});
    EXPECT_EQ(source.becameVisible, 1);
}

struct RenderNodesCall
{
    int type;
    int count;
    void* camera;
    RenderNodeSource* firstSource;
};
std::vector<RenderNodesCall> g_RenderNodesCalls;

template <int Type> void RecordRenderNodes(void* sources, int count, void* camera)
{
    g_RenderNodesCalls.push_back({Type, count, camera, static_cast<RenderNodeSource**>(sources)[0]});
}

TEST_F(CameraCullingTest, RenderFiresEachPresentRendererTypeOnceBeforeTheLoop)
{
    Camera* camera = MakeCamera();
    SceneSource& meshA = AddSource(kInFront);
    AddSource(kInFront);
    SceneSource& sprite = AddSource(kInFront);
    sprite.m_RendererType = kRendererSprite;
    g_RenderNodesCalls.clear();
    EngineEventCallbacks& events = EngineEventCallbacks::Get();
    events.renderNodes[kRendererMesh].Register(&RecordRenderNodes<kRendererMesh>);
    events.renderNodes[kRendererSprite].Register(&RecordRenderNodes<kRendererSprite>);
    events.renderNodes[kRendererLine].Register(&RecordRenderNodes<kRendererLine>);
    SetCameraRenderLoop([](Camera&, CullResults&) { g_RenderNodesCalls.push_back({-1, 0, nullptr, nullptr}); });

    CullResults results;
    camera->Cull(results);
    camera->Render(results);
    events.renderNodes[kRendererMesh].Unregister(&RecordRenderNodes<kRendererMesh>);
    events.renderNodes[kRendererSprite].Unregister(&RecordRenderNodes<kRendererSprite>);
    events.renderNodes[kRendererLine].Unregister(&RecordRenderNodes<kRendererLine>);

    ASSERT_EQ(g_RenderNodesCalls.size(), 3u);
    EXPECT_EQ(g_RenderNodesCalls[0].type, kRendererMesh);
    EXPECT_EQ(g_RenderNodesCalls[0].count, 2);
    EXPECT_EQ(g_RenderNodesCalls[0].camera, camera);
    EXPECT_EQ(g_RenderNodesCalls[0].firstSource, &meshA);
    EXPECT_EQ(g_RenderNodesCalls[1].type, kRendererSprite);
    EXPECT_EQ(g_RenderNodesCalls[1].count, 1);
    EXPECT_EQ(g_RenderNodesCalls[2].type, -1);
}

TEST_F(CameraCullingTest, CameraIntermediateRenderersLastOneRender)
{
    Camera* camera = MakeCamera();
    camera->GetIntermediateRenderers().Add(new TestRenderNodeSource, 0, AABB(kInFront, Vector3f(1.0f, 1.0f, 1.0f)));
    g_RenderedObjectCount = -1;
    SetCameraRenderLoop(&CountRenderedObjects);

    GetCameraRenderList().RenderOffscreenCameras();
    EXPECT_EQ(g_RenderedObjectCount, 1);
    EXPECT_EQ(camera->GetIntermediateRenderers().GetCount(), 0);
}
// Stands in for the terrain module: notes the mask of each camera it culls for and adds one patch in front of it.
class PatchingTerrainModule : public TerrainModuleInterface
{
public:
    void CullAllTerrains(Camera& camera, uint32_t cullingMask) override
    {
        masks.push_back(cullingMask);
        camera.AddIntermediateRenderer(new TestRenderNodeSource, 0, AABB(kInFront, Vector3f(1.0f, 1.0f, 1.0f)));
    }
    std::vector<uint32_t> masks;
};

TEST_F(CameraCullingTest, TerrainsAddTheirPatchesBeforeTheCamerasOwnListIsCulled)
{
    Camera* camera = MakeCamera();
    camera->SetCullingMask(0x0Fu);
    PatchingTerrainModule terrains;
    SetTerrainModuleInterface(&terrains);
    const int visible = CullCount(*camera);
    SetTerrainModuleInterface(nullptr);
    EXPECT_EQ(terrains.masks, std::vector<uint32_t>{0x0Fu});
    EXPECT_EQ(visible, 1) << "the patch added during the cull is culled with the camera's list";
    camera->GetIntermediateRenderers().Clear();
    EXPECT_EQ(CullCount(*camera), 0) << "without the module nothing is added";
}

// Cameras with registered lights.
class CameraLightCullingTest : public CameraCullingTest
{
protected:
    void SetUp() override
    {
        CameraCullingTest::SetUp();
        if (!GetLightRegistry()) {
            CreateLightRegistry();
            m_MadeRegistry = true;
        }
    }
    void TearDown() override
    {
        CameraCullingTest::TearDown();
        if (m_MadeRegistry)
            DestroyLightRegistry();
    }
    void RegisterExtraClasses() override
    {
        CameraCullingTest::RegisterExtraClasses();
        RegisterLightClassCallbacks();
        RegisterClassCallbacks(QualitySettings::kClassID, &QualitySettings::RegisterClass, nullptr, nullptr, nullptr);
    }

    Light* AddLight(int type, const Vector3f& position)
    {
        GameObject* gameObject = CreateGameObjectWithComponents("Light", "Transform", "Light", nullptr);
        Light* light = static_cast<Light*>(gameObject->FindComponentExactClass(Light::kClassID));
        Transform* transform = static_cast<Transform*>(gameObject->FindComponentExactClass(Transform::kClassID));
        transform->SetPosition(position);
        light->SetType(type);
        light->GetWritableState().UpdateTransform(*transform);
        light->Precalc();
        return light;
    }

    bool m_MadeRegistry = false;
};

TEST_F(CameraLightCullingTest, CullListsTheLightsInTheirGroupsAndObjectsSeeThem)
{
    Camera* camera = MakeCamera();
    AddSource(kInFront).m_WorldMatrix.SetTranslate(kInFront);
    Light* sun = AddLight(kLightDirectional, Vector3f(0.0f, 0.0f, 0.0f));
    Light* lamp = AddLight(kLightPoint, kInFront);
    AddLight(kLightPoint, Vector3f(0.0f, 0.0f, -50.0f)); // behind the camera

    const int lampReferences = lamp->GetState().GetRefCount();
    {
        CullResults results;
        camera->Cull(results);
        const ActiveLights& active = results.activeLights;
        ASSERT_EQ(active.lights.size(), 2u);
        EXPECT_TRUE(active.hasMainLight);
        EXPECT_EQ(active.directionalCount, 1);
        EXPECT_EQ(active.onScreenPointCount, 1);
        EXPECT_EQ(active.onScreenSpotCount + active.offScreenSpotCount + active.offScreenPointCount, 0);
        EXPECT_EQ(active.lights[0].state, &sun->GetState());
        EXPECT_EQ(active.lights[1].state, &lamp->GetState());
        EXPECT_EQ(results.lightBoundingSpheres.size(), 2u);
        EXPECT_EQ(lamp->GetState().GetRefCount(), lampReferences + 1);

        // The object in front is lit by both, the main light counting most.
        ASSERT_EQ(results.perObjectLights.offsets.size(), 2u);
        EXPECT_EQ(results.perObjectLights.offsets[1], 2);

        // A second culling into the same results lets go of the first one's references.
        camera->Cull(results);
        EXPECT_EQ(lamp->GetState().GetRefCount(), lampReferences + 1);
    }
    EXPECT_EQ(lamp->GetState().GetRefCount(), lampReferences);
}

// The camera takes its shadow distance from the quality level in force: a mixed light is drawn on screen only
// within it, and not at all without settings or with the level's shadows off.
TEST_F(CameraLightCullingTest, MixedLightsStayOnScreenWithinTheQualityLevelsShadowDistance)
{
    struct Case
    {
        const char* name;
        bool settings;
        int shadows;
        float distance;
        bool onScreen;
    };
    const Case cases[] = {{"no settings", false, 1, 50.0f, false},
                          {"shadows off", true, 0, 50.0f, false},
                          {"within the distance", true, 1, 50.0f, true},
                          {"beyond the distance", true, 1, 5.0f, false}};
    Camera* camera = MakeCamera();
    Light* mixed = AddLight(kLightPoint, kInFront);
    mixed->SetActuallyLightmapped(true);
    mixed->GetWritableState().m_Lightmapping = kLightmappingRealtimeOnly;
    QualitySettings* quality = static_cast<QualitySettings*>(
        ProduceObject(QualitySettings::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    ASSERT_NE(quality, nullptr);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ManagerContext::Get().SetManager(ManagerContext::kQualitySettings, test.settings ? quality : nullptr);
        QualitySetting& level = quality->m_QualitySettings.at(static_cast<size_t>(quality->GetCurrentIndex()));
        level.shadows = test.shadows;
        level.shadowDistance = test.distance;
        CullResults results;
        camera->Cull(results);
        ASSERT_EQ(results.activeLights.lights.size(), 1u);
        EXPECT_EQ(results.activeLights.lights[0].onScreen, test.onScreen);
        EXPECT_EQ(results.activeLights.lights[0].insideShadowRange, test.onScreen);
    }
    ManagerContext::Get().SetManager(ManagerContext::kQualitySettings, nullptr);
}

} // namespace
