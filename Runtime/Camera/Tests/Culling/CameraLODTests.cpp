// A camera's culling with LOD groups: each culled camera selects the registry's levels for itself, keeps only the
// nodes whose level is drawn, hands their fades to the visible objects, and forgets its state when it leaves the
// render list.
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Tests/Support/CameraFixture.h"
#include "Runtime/Culling/LODGroupRegistry.h"
#include "Runtime/Culling/RendererNodeScene.h"
#include "Runtime/Culling/Tests/Support/TestRenderNodeSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace {
class LevelGroup : public LODGroupOwner
{
public:
    void DescribeLODGroup(LODGroupDescription& description) const override
    {
        description.levelCount = 3;
        const float heights[] = {0.6f, 0.3f, 0.1f};
        for (int level = 0; level < 3; ++level)
            description.screenRelativeHeights[level] = heights[level];
        description.fadeTransitionWidths[0] = width;
        description.fadeMode = width > 0.0f ? kLODFadeCrossFade : kLODFadeNone;
    }
    void OnLODGroupRecordMoved(int) override {}

    float width = 0.0f;
};

// A source in front of the camera, listed in the levels of the mask of the record.
class LevelSource : public TestRenderNodeSource
{
public:
    LevelSource(int record, uint32_t levels)
    {
        m_WorldAABB = AABB(Vector3f(0.0f, 0.0f, 20.0f), Vector3f(0.5f, 0.5f, 0.5f));
        handle = GetRendererNodeScene()->AddRenderer(this);
        GetRendererNodeScene()->SetNodeLOD(handle, kRendererLODArray, static_cast<uint16_t>(record), levels);
    }
    void SetSceneHandle(SceneHandle newHandle) override { handle = newHandle; }

    SceneHandle handle = kInvalidSceneHandle;
};

class CameraLODTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        CreateProcessRendererNodeScene();
        CreateProcessLODGroupRegistry();
    }
    void TearDown() override
    {
        m_Sources.clear();
        if (m_Index > 0)
            Registry().RemoveGroup(m_Index);
        EXPECT_EQ(Registry().GetRecordCount(), 1);
        DestroyProcessRendererNodeScene();
        CameraTest::TearDown();
    }

    static LODGroupRegistry& Registry() { return *GetLODGroupRegistry(); }

    // The group's reference point this far along the camera's view (size 2: levels to 2.89, 5.77 and 17.3).
    void PlaceGroup(float distance)
    {
        if (m_Index <= 0)
            m_Index = Registry().AddGroup(m_Group, Vector3f(0.0f, 0.0f, distance), 2.0f);
        Registry().SetWorldReferencePoint(m_Index, Vector3f(0.0f, 0.0f, distance));
    }

    LevelSource& AddSource(int record, uint32_t levels)
    {
        m_Sources.push_back(std::make_unique<LevelSource>(record, levels));
        return *m_Sources.back();
    }

    // The camera culls with a fresh LOD state: a state is selected again only a millisecond after the last time.
    static std::vector<const VisibleObject*> CullFresh(Camera& camera, CullResults& results)
    {
        Registry().RemoveCamera(camera.GetInstanceID());
        camera.Cull(results);
        std::vector<const VisibleObject*> visible;
        for (const VisibleObject& object : results.visibleObjects)
            visible.push_back(&object);
        return visible;
    }

    LevelGroup m_Group;
    int m_Index = 0;
    std::vector<std::unique_ptr<LevelSource>> m_Sources;
};
} // namespace

TEST_F(CameraLODTest, EachCameraDrawsTheLevelItsDistanceCallsFor)
{
    Camera* camera = MakeCamera();
    PlaceGroup(2.0f);
    LevelSource& fine = AddSource(m_Index, 1);
    LevelSource& middle = AddSource(m_Index, 2);
    LevelSource& coarse = AddSource(m_Index, 4);
    LevelSource& ungrouped = AddSource(0, 0);
    LevelSource& disabled = AddSource(0, 1);

    const struct
    {
        float distance;
        const LevelSource* drawn;
    } cases[] = {{2.0f, &fine}, {5.0f, &middle}, {17.0f, &coarse}, {18.0f, nullptr}};
    for (const auto& [distance, drawn] : cases) {
        SCOPED_TRACE(distance);
        PlaceGroup(distance);
        CullResults results;
        const std::vector<const VisibleObject*> visible = CullFresh(*camera, results);
        std::vector<const RenderNodeSource*> sources;
        for (const VisibleObject* object : visible)
            sources.push_back(object->source);
        std::vector<const RenderNodeSource*> expected = {&ungrouped};
        if (drawn)
            expected.push_back(drawn);
        std::sort(sources.begin(), sources.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sources, expected);
    }
    EXPECT_EQ(disabled.becameVisible, 0);
    // Another camera far away selects for itself.
    Camera* far = MakeCamera("Far");
    far->GetGameObject().QueryTransform()->SetLocalPosition(Vector3f(0.0f, 0.0f, -100.0f));
    PlaceGroup(2.0f);
    CullResults nearResults;
    CullFresh(*camera, nearResults);
    CullResults farResults;
    CullFresh(*far, farResults);
    EXPECT_EQ(Registry().FindCameraState(camera->GetInstanceID())->masks[m_Index], 1);
    EXPECT_EQ(Registry().FindCameraState(far->GetInstanceID())->masks[m_Index], 0);
}

TEST_F(CameraLODTest, CrossFadingLevelsBothDrawWithTheirFades)
{
    Camera* camera = MakeCamera();
    m_Group.width = 0.5f;
    // Relative distance 3.0 (level 0's span 0.833 ends at 3.33): fade 0.4 for level 0, 0.6 for level 1.
    PlaceGroup(3.0f / 1.1547005f);
    LevelSource& fine = AddSource(m_Index, 1);
    LevelSource& coarse = AddSource(m_Index, 2);
    LevelSource& both = AddSource(m_Index, 3);
    CullResults results;
    const std::vector<const VisibleObject*> visible = CullFresh(*camera, results);
    ASSERT_EQ(visible.size(), 3u);
    const std::map<const RenderNodeSource*, float> fades = {{&fine, 0.4f}, {&coarse, 0.6f}, {&both, 0.0f}};
    for (const VisibleObject* object : visible) {
        ASSERT_EQ(fades.count(object->source), 1u);
        EXPECT_NEAR(object->lodFade, fades.at(object->source), 1e-3f);
    }
    // The masks are the registry's: the results keep no pointer to them.
    EXPECT_EQ(results.input.lodVisibility[kRendererLODArray], nullptr);
}

TEST_F(CameraLODTest, ACameraLeavingTheRenderListTakesItsStateAlong)
{
    Camera* camera = MakeCamera();
    PlaceGroup(2.0f);
    CullResults results;
    camera->Cull(results);
    ASSERT_NE(Registry().FindCameraState(camera->GetInstanceID()), nullptr);
    // Sorting a camera in again keeps its state; leaving the list drops it.
    GetCameraRenderList().AddCamera(*camera);
    EXPECT_NE(Registry().FindCameraState(camera->GetInstanceID()), nullptr);
    GetCameraRenderList().RemoveCamera(*camera);
    EXPECT_EQ(Registry().FindCameraState(camera->GetInstanceID()), nullptr);
}
