// The LOD group component: registering with the process's registry, claiming its renderers' nodes, following its
// transform and its setters, bounds from its renderers, and its stored form with the older level layout.
#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Player/Tests/Support/PlayerObjectFixture.h"
#include "Runtime/Renderers/Tests/Support/LegacyLODGroupLayout.h"
#include "Runtime/Renderers/Tests/Support/RendererFixture.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {
class LODGroupTest : public RendererTest
{
protected:
    void TearDown() override
    {
        DeleteAllObjects();
        // Every group let its record go.
        EXPECT_EQ(Registry().GetRecordCount(), 1);
        EXPECT_TRUE(Registry().Validate());
        RendererTest::TearDown();
    }

    static LODGroupRegistry& Registry() { return *GetLODGroupRegistry(); }

    // A level of the height listing the objects (any class: a group names what its data names).
    static LOD Level(float height, std::initializer_list<const Object*> objects = {}, float width = 0.0f)
    {
        LOD lod;
        lod.screenRelativeHeight = height;
        lod.fadeTransitionWidth = width;
        for (const Object* object : objects)
            lod.renderers.push_back(LODRenderer{PPtr<Renderer>(object ? object->GetInstanceID() : 0)});
        return lod;
    }

    // A group added to the game object with the levels, awoken as a load of an active object wakes it.
    LODGroup* AddGroup(GameObject* gameObject, const LODArray& levels)
    {
        auto* group = Produce<LODGroup>();
        group->Reset();
        group->SetLODs(levels);
        gameObject->AddComponentInternal(group);
        group->AwakeAfterLoad(gameObject->IsActive() ? kAwakeActivation : kAwakeAfterReset);
        return group;
    }

    // A renderer on a game object of its own, in the scene.
    TestRendererKind* PlacedRenderer(const char* name)
    {
        TestRendererKind* renderer = AddRenderer(CreateGameObject(name));
        Renderer::ProcessPendingRegistrations(true);
        return renderer;
    }

    const CullingNode& NodeOf(const Renderer& renderer) { return Scene().GetNodes()[renderer.GetSceneHandle()]; }
};
} // namespace

TEST_F(LODGroupTest, ARegisteredGroupClaimsItsRenderersNodesWithTheLevelsListingThem)
{
    TestRendererKind* fine = PlacedRenderer("fine");
    TestRendererKind* shared = PlacedRenderer("shared");
    TestRendererKind* coarse = PlacedRenderer("coarse");
    LODGroup* group = AddGroup(CreateGameObject("tree"),
                               {Level(0.6f, {fine, shared}), Level(0.3f, {shared, shared}), Level(0.1f, {coarse})});
    ASSERT_EQ(group->GetLODGroupIndex(), 1);
    EXPECT_EQ(group->GetClaimedRendererCount(), 3u);
    const struct
    {
        Renderer* renderer;
        uint32_t mask;
    } expected[] = {{fine, 1}, {shared, 3}, {coarse, 4}};
    for (const auto& [renderer, mask] : expected) {
        SCOPED_TRACE(renderer->GetName());
        EXPECT_EQ(renderer->GetLODGroup(), group);
        EXPECT_EQ(NodeOf(*renderer).lodArray, kRendererLODArray);
        EXPECT_EQ(NodeOf(*renderer).lodGroup, 1);
        EXPECT_EQ(NodeOf(*renderer).lodMask, mask);
        int index = -1;
        uint32_t levels = 0;
        group->GetLODInfo(*renderer, index, levels);
        EXPECT_EQ(index, 1);
        EXPECT_EQ(levels, mask);
        // The renderer's own refresh writes the same fields.
        renderer->UpdateSceneNode();
        EXPECT_EQ(NodeOf(*renderer).lodMask, mask);
    }

    // Disabled: record 0 for every renderer, which no camera draws; enabled again: a record of its own.
    group->SetEnabled(false);
    EXPECT_EQ(group->GetLODGroupIndex(), 0);
    EXPECT_EQ(Registry().GetRecordCount(), 1);
    EXPECT_EQ(NodeOf(*shared).lodGroup, 0);
    EXPECT_EQ(NodeOf(*shared).lodMask, 3u);
    group->SetEnabled(true);
    EXPECT_EQ(group->GetLODGroupIndex(), 1);
    EXPECT_EQ(NodeOf(*coarse).lodGroup, 1);

    // Deactivated: unregistered, and the nodes are those of renderers outside any group.
    group->GetGameObject().Deactivate(kDeactivateNormal);
    EXPECT_FALSE(group->IsRegistered());
    for (const auto& entry : expected) {
        EXPECT_EQ(entry.renderer->GetLODGroup(), nullptr);
        EXPECT_EQ(NodeOf(*entry.renderer).lodMask, 0u);
        EXPECT_EQ(NodeOf(*entry.renderer).lodGroup, 0);
    }
}

TEST_F(LODGroupTest, ARendererNotYetInTheSceneTakesItsLevelsWhenItJoins)
{
    TestRendererKind* late = AddRenderer(CreateGameObject("late"));
    ASSERT_FALSE(late->IsInScene());
    LODGroup* group = AddGroup(CreateGameObject("group"), {Level(0.5f), Level(0.2f, {late})});
    EXPECT_EQ(late->GetLODGroup(), group);
    Renderer::ProcessPendingRegistrations(true);
    ASSERT_TRUE(late->IsInScene());
    EXPECT_EQ(NodeOf(*late).lodGroup, 1);
    EXPECT_EQ(NodeOf(*late).lodMask, 2u);
}

TEST_F(LODGroupTest, ASecondGroupListingAClaimedRendererWarnsAndLeavesItAlone)
{
    TestRendererKind* renderer = PlacedRenderer("Trunk");
    LODGroup* first = AddGroup(CreateGameObject("Oak"), {Level(0.5f, {renderer})});
    ReportCapture capture;
    LODGroup* second = AddGroup(CreateGameObject("Elm"), {Level(0.4f), Level(0.2f, {renderer})});
    EXPECT_TRUE(capture.Contains("Renderer 'Trunk' is registered with more than one LODGroup ('Elm' and 'Oak')."))
        << capture.Finish();
    EXPECT_EQ(renderer->GetLODGroup(), first);
    EXPECT_EQ(second->GetClaimedRendererCount(), 0u);
    EXPECT_EQ(NodeOf(*renderer).lodGroup, first->GetLODGroupIndex());
    EXPECT_EQ(NodeOf(*renderer).lodMask, 1u);
    // The second group leaving does not release what it never claimed.
    second->Unregister();
    EXPECT_EQ(renderer->GetLODGroup(), first);
    EXPECT_EQ(NodeOf(*renderer).lodMask, 1u);
}

// The bad-data row's group: a renderer that is not there and a mesh filter named as a renderer are passed over.
TEST_F(LODGroupTest, AMissingRendererAndAMeshFilterNamedAsOneAreLeftAlone)
{
    GameObject* holder = CreateGameObject("holder");
    auto* filter = Produce<MeshFilter>();
    holder->AddComponentInternal(filter);
    TestRendererKind* real = PlacedRenderer("real");
    LOD level = Level(0.5f, {filter, real});
    level.renderers.push_back(LODRenderer{PPtr<Renderer>(987654)});
    LODGroup* group = AddGroup(CreateGameObject("group"), {level});
    EXPECT_EQ(group->GetLODGroupIndex(), 1);
    EXPECT_EQ(group->GetClaimedRendererCount(), 1u);
    EXPECT_EQ(NodeOf(*real).lodMask, 1u);
    group->RecalculateBounds();
    EXPECT_EQ(group->GetSize(), 2.0f);
}

TEST_F(LODGroupTest, RemovingARecordMovesTheLastGroupAndItsRenderersNodes)
{
    TestRendererKind* firstRenderer = PlacedRenderer("a");
    TestRendererKind* lastRenderer = PlacedRenderer("b");
    LODGroup* first = AddGroup(CreateGameObject("first"), {Level(0.5f, {firstRenderer})});
    LODGroup* last = AddGroup(CreateGameObject("last"), {Level(0.5f), Level(0.25f, {lastRenderer})});
    ASSERT_EQ(last->GetLODGroupIndex(), 2);
    first->GetGameObject().Deactivate(kDeactivateNormal);
    EXPECT_EQ(last->GetLODGroupIndex(), 1);
    EXPECT_EQ(Registry().GetRecord(1).owner, static_cast<LODGroupOwner*>(last));
    EXPECT_EQ(NodeOf(*lastRenderer).lodGroup, 1);
    EXPECT_EQ(NodeOf(*lastRenderer).lodMask, 2u);
    EXPECT_EQ(NodeOf(*firstRenderer).lodMask, 0u);
}

TEST_F(LODGroupTest, DestroyingARendererOrTheGroupUndoesTheClaim)
{
    TestRendererKind* kept = PlacedRenderer("kept");
    TestRendererKind* destroyed = PlacedRenderer("destroyed");
    LODGroup* group = AddGroup(CreateGameObject("group"), {Level(0.5f, {kept, destroyed})});
    ASSERT_EQ(group->GetClaimedRendererCount(), 2u);
    DestroyObjectWithChecks(destroyed);
    EXPECT_EQ(group->GetClaimedRendererCount(), 1u);
    // Setters re-register: the destroyed one is not met again.
    group->SetSize(3.0f);
    EXPECT_EQ(group->GetClaimedRendererCount(), 1u);
    DestroyObjectWithChecks(group);
    EXPECT_EQ(kept->GetLODGroup(), nullptr);
    EXPECT_EQ(NodeOf(*kept).lodMask, 0u);
}

TEST_F(LODGroupTest, TheRecordFollowsTheTransformAndTheSetters)
{
    GameObject* holder = CreateGameObject("group");
    Transform* transform = holder->QueryTransform();
    transform->SetLocalScale(Vector3f(1.0f, -3.0f, 2.0f));
    LODGroup* group = AddGroup(holder, {Level(0.5f), Level(0.25f)});
    group->SetLocalReferencePoint(Vector3f(1.0f, 0.0f, 0.0f));
    const int index = group->GetLODGroupIndex();
    EXPECT_EQ(Registry().GetRecord(index).worldSize, 3.0f);
    EXPECT_EQ(Registry().GetRecord(index).worldReferencePoint, Vector3f(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(Registry().GetRecord(index).switchDistances[1], 12.0f);

    transform->SetLocalPosition(Vector3f(0.0f, 5.0f, 0.0f));
    EXPECT_EQ(Registry().GetRecord(index).worldReferencePoint, Vector3f(1.0f, 5.0f, 0.0f));
    transform->SetLocalScale(Vector3f(4.0f, 1.0f, 1.0f));
    EXPECT_EQ(Registry().GetRecord(index).worldSize, 4.0f);
    EXPECT_EQ(Registry().GetRecord(index).worldReferencePoint, Vector3f(4.0f, 5.0f, 0.0f));

    group->SetSize(0.5f);
    EXPECT_EQ(Registry().GetRecord(group->GetLODGroupIndex()).worldSize, 2.0f);
    group->SetFadeMode(kLODFadeCrossFade);
    group->SetAnimateCrossFading(true);
    EXPECT_FALSE(Registry().GetRecord(group->GetLODGroupIndex()).distancesOnly);
    EXPECT_EQ(Registry().GetRecordCount(), 2);
}

TEST_F(LODGroupTest, ForceLODHoldsALevelAndRefusesOneOutsideTheLevels)
{
    LODGroup* group = AddGroup(CreateGameObject("group"), {Level(0.5f), Level(0.25f)});
    const int index = group->GetLODGroupIndex();
    group->ForceLOD(1);
    EXPECT_EQ(Registry().GetRecord(index).forcedMask, 2u);
    group->ForceLOD(-1);
    EXPECT_EQ(Registry().GetRecord(index).forcedMask, 0u);
    for (int outside : {2, 5}) {
        ReportCapture capture;
        group->ForceLOD(outside);
        EXPECT_TRUE(capture.Contains("SetLODs: Attempting to force a LOD outside the number available LODs"))
            << capture.Finish();
    }
    group->Unregister();
    ReportCapture capture;
    group->ForceLOD(0);
    EXPECT_TRUE(capture.Contains("Attempting to force a LOD outside")) << capture.Finish();
}

TEST_F(LODGroupTest, BoundsComeFromTheLevelsRenderersInTheGroupsSpace)
{
    TestRendererKind* right = PlacedRenderer("right");
    right->GetGameObject().QueryTransform()->SetLocalPosition(Vector3f(2.0f, 0.0f, 0.0f));
    TestRendererKind* left = PlacedRenderer("left");
    left->GetGameObject().QueryTransform()->SetLocalPosition(Vector3f(-4.0f, 0.0f, 0.0f));
    GameObject* holder = CreateGameObject("group");
    holder->QueryTransform()->SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    LODGroup* group = AddGroup(holder, {Level(0.5f, {right}), Level(0.25f, {left})});
    group->RecalculateBounds();
    // World x from -5 to 3 is -2.5 to 1.5 in the group's space, y and z -0.5 to 0.5.
    EXPECT_EQ(group->GetLocalReferencePoint(), Vector3f(-0.5f, 0.0f, 0.0f));
    EXPECT_EQ(group->GetSize(), 4.0f);
    EXPECT_EQ(Registry().GetRecord(group->GetLODGroupIndex()).worldSize, 8.0f);

    LODGroup* empty = AddGroup(CreateGameObject("empty"), {Level(0.5f)});
    empty->SetSize(7.0f);
    empty->RecalculateBounds();
    EXPECT_EQ(empty->GetSize(), 1.0f);
    EXPECT_EQ(empty->GetLocalReferencePoint(), Vector3f(0.0f, 0.0f, 0.0f));
}

TEST_F(LODGroupTest, ResetsAndTheConsistencyCheckShapeTheLevels)
{
    LODGroup* group = Produce<LODGroup>();
    group->Reset();
    EXPECT_EQ(group->GetLODCount(), 0);
    group->ResetWithScript();
    ASSERT_EQ(group->GetLODCount(), 3);
    EXPECT_EQ(group->GetLODs()[0].screenRelativeHeight, 0.6f);
    EXPECT_EQ(group->GetLODs()[2].screenRelativeHeight, 0.1f);
    group->SetLODs(LODArray(11, Level(0.1f)));
    EXPECT_EQ(group->GetLODCount(), kMaximumLODLevels);
    group->CheckConsistency();
    EXPECT_EQ(group->GetLODs().size(), 8u);
}

TEST_F(LODGroupTest, TheStoredFormSurvivesEveryReadModeWithItsMetaFlags)
{
    TestRendererKind* renderer = PlacedRenderer("r");
    LODGroup* original = Produce<LODGroup>();
    original->Reset();
    original->SetLocalReferencePoint(Vector3f(1.0f, 2.0f, 3.0f));
    original->SetSize(2.5f);
    original->SetFadeMode(kLODFadeInterpolate);
    original->SetAnimateCrossFading(true);
    original->SetLODs({Level(0.5f, {renderer}, 0.25f), Level(0.125f)});
    original->SetEnabled(false);
    for (CopyMode mode : kCopyModes) {
        SCOPED_TRACE(ModeName(mode));
        LODGroup* read = Produce<LODGroup>();
        ASSERT_TRUE(CopyThrough(mode, *original, *read));
        EXPECT_EQ(read->GetLocalReferencePoint(), Vector3f(1.0f, 2.0f, 3.0f));
        EXPECT_EQ(read->GetSize(), 2.5f);
        EXPECT_EQ(read->GetFadeMode(), kLODFadeInterpolate);
        EXPECT_TRUE(read->GetAnimateCrossFading());
        EXPECT_FALSE(read->GetEnabled());
        ASSERT_EQ(read->GetLODCount(), 2);
        EXPECT_EQ(read->GetLODs()[0].fadeTransitionWidth, 0.25f);
        EXPECT_EQ(read->GetLODs()[1].screenRelativeHeight, 0.125f);
        ASSERT_EQ(read->GetLODs()[0].renderers.size(), 1u);
        EXPECT_EQ(read->GetLODs()[0].renderers[0].renderer.GetInstanceID(), renderer->GetInstanceID());
    }
    TypeTree tree;
    GenerateTypeTree(*original, tree);
    EXPECT_EQ(tree.Nodes()[0].m_Version, LODGroup::kStoredVersion);
    EXPECT_EQ(ChildNames(tree, ""),
              (std::vector<std::string>{"m_GameObject", "m_LocalReferencePoint", "m_Size", "m_FadeMode",
                                        "m_AnimateCrossFading", "m_LODs", "m_Enabled"}));
    const TypeTreeIterator root(&tree, 0);
    for (const char* path : {"m_Size", "m_FadeMode"})
        EXPECT_EQ(root.FindChildByPath(path).Node().m_MetaFlag & 0xFFu, 4u) << path;
    for (const char* path : {"m_AnimateCrossFading", "m_Enabled"})
        EXPECT_EQ(root.FindChildByPath(path).Node().m_MetaFlag & 0xFFu, 1u) << path;
    const TypeTreeIterator level = root.FindChildByPath("m_LODs.Array.data");
    EXPECT_STREQ(level.Type(), "LOD");
    EXPECT_EQ(ChildNames(tree, "m_LODs.Array.data"),
              (std::vector<std::string>{"screenRelativeHeight", "fadeTransitionWidth", "renderers"}));
    EXPECT_EQ(level.FindChildByPath("screenRelativeHeight").Node().m_MetaFlag & 0xFFu, 4u);
}

TEST_F(LODGroupTest, VersionOneLevelsAreConvertedAndTheirFadeModeBecomesTheGroups)
{
    struct Case
    {
        int storedFadeMode;
        int expected;
    };
    for (const Case& test :
         {Case{2, kLODFadeCrossFade}, Case{1, kLODFadeInterpolate}, Case{0, kLODFadeNone}, Case{7, kLODFadeNone}}) {
        SCOPED_TRACE(test.storedFadeMode);
        LODGroupVersion1 stored;
        stored.size = 3.0f;
        for (float height : {0.5f, 0.25f}) {
            LODStruct50& level = stored.lods.emplace_back();
            level.screenRelativeHeight = height;
            level.fadeMode = test.storedFadeMode;
            level.fadeTransitionWidth = height / 2.0f;
            level.renderers.push_back(LODRenderer{PPtr<Renderer>(0)});
        }
        const TypeTree tree = LODGroupVersion1Tree();
        dynamic_array<uint8_t> bytes;
        ASSERT_TRUE(WriteLODGroupVersion1(stored, bytes));

        LODGroup* read = Produce<LODGroup>();
        read->Reset();
        ASSERT_TRUE(ReadObjectWithTypeTree(*read, tree, bytes));
        EXPECT_EQ(read->GetSize(), 3.0f);
        EXPECT_EQ(read->GetFadeMode(), test.expected);
        ASSERT_EQ(read->GetLODCount(), 2);
        EXPECT_EQ(read->GetLODs()[1].screenRelativeHeight, 0.25f);
        EXPECT_EQ(read->GetLODs()[1].fadeTransitionWidth, 0.125f);
        EXPECT_EQ(read->GetLODs()[0].renderers.size(), 1u);
    }
}

namespace {
// A seed of fuzz/corpus/LODGroupFuzz: the two parameter words (bias choice, maximum level + 2), then the stored group.
void WriteLODGroupSeed(const char* folder, const char* name, uint16_t bias, uint16_t level,
                       const dynamic_array<uint8_t>& stored)
{
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(bias >> 8), static_cast<uint8_t>(bias),
                                  static_cast<uint8_t>(level >> 8), static_cast<uint8_t>(level)};
    bytes.insert(bytes.end(), stored.begin(), stored.end());
    WriteFuzzSeed(folder, name, bytes);
}
} // namespace

// The seeds of fuzz/corpus/LODGroupFuzz: an empty group, three cross-fading levels naming a renderer, eight animated
// levels, fade mode 2, bad values (heights of 0, not a number and negative, a size that is not a number, fade mode
// 7) and a version 1 group.
TEST_F(LODGroupTest, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "ORBEL_WRITE_FUZZ_SEEDS is not set";
    const auto seed = [folder](const char* name, LODGroup& group, uint16_t bias, uint16_t level) {
        dynamic_array<uint8_t> stored;
        ASSERT_TRUE(WriteObjectToBuffer(group, stored)) << name;
        WriteLODGroupSeed(folder, name, bias, level, stored);
    };
    TestRendererKind* renderer = PlacedRenderer("r");
    LODGroup* group = Produce<LODGroup>();
    group->Reset();
    seed("empty", *group, 0, 2);
    group->SetLODs({Level(0.6f, {renderer}, 0.5f), Level(0.3f, {}, 0.25f), Level(0.1f, {renderer})});
    group->SetFadeMode(kLODFadeCrossFade);
    seed("three_crossfade", *group, 0, 2);
    seed("three_crossfade_biased", *group, 2, 3);
    group->SetLODs(LODArray(8, Level(0.2f)));
    group->SetAnimateCrossFading(true);
    seed("eight_animated", *group, 1, 2);
    group->SetLODs({Level(0.6f), Level(0.3f), Level(0.1f, {renderer})});
    group->SetFadeMode(kLODFadeInterpolate);
    seed("interpolate", *group, 0, 4);
    group->SetLODs({Level(0.0f, {}, 1.0f), Level(NAN, {}, 2.0f), Level(-0.5f, {renderer}, -1.0f), Level(1e-40f)});
    group->SetSize(NAN);
    group->SetFadeMode(7);
    seed("bad_values", *group, 3, 0);

    LODGroupVersion1 stored;
    LODStruct50& level = stored.lods.emplace_back();
    level.screenRelativeHeight = 0.4f;
    level.fadeMode = 1;
    level.fadeTransitionWidth = 0.5f;
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteLODGroupVersion1(stored, bytes));
    WriteLODGroupSeed(folder, "version1", 0, 2, bytes);
}
