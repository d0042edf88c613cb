// The line renderer's script operations, its stored form (the older name of its space flag included) and its
// bounds in both spaces.
#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Renderers/Tests/Lines/LineTrailFixture.h"
#include "Runtime/Serialize/TypeTree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

using LineRendererTest = LineTrailTest;

TEST_F(LineRendererTest, VertexCountAndPositionsChecksTheirArgumentsAndKeepWhatFits)
{
    struct Case
    {
        const char* name;
        void (*change)(LineRenderer&);
        const char* error; // null: none
        std::vector<Vector3f> positions;
        bool inScene;
    };
    static const Vector3f kThree[3] = {Vector3f(5, 5, 5), Vector3f(6, 6, 6), Vector3f(7, 7, 7)};
    const Case cases[] = {
        {"negative count",
         [](LineRenderer& line) { line.SetVertexCount(-1); },
         "LineRenderer.SetVertexCount: Vertex count can't be set to negative value!",
         {},
         false},
        {"three on two",
         [](LineRenderer& line) { line.SetVertexCount(3); },
         nullptr,
         {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 0, 0)},
         true},
        {"one", [](LineRenderer& line) { line.SetVertexCount(1); }, nullptr, {Vector3f(0, 0, 0)}, false},
        {"three positions for two",
         [](LineRenderer& line) { line.SetPositions(kThree, 3); },
         "LineRenderer.SetPosition index out of bounds!",
         {kThree[0], kThree[1]},
         true},
        {"position past the end",
         [](LineRenderer& line) { line.SetPosition(2, kThree[0]); },
         "LineRenderer.SetPosition index out of bounds!",
         {Vector3f(0, 0, 0), Vector3f(0, 0, 1)},
         true},
        {"position below 0",
         [](LineRenderer& line) { line.SetPosition(-1, kThree[0]); },
         "LineRenderer.SetPosition index out of bounds!",
         {Vector3f(0, 0, 0), Vector3f(0, 0, 1)},
         true},
        {"position 1",
         [](LineRenderer& line) { line.SetPosition(1, kThree[2]); },
         nullptr,
         {Vector3f(0, 0, 0), kThree[2]},
         true},
    };
    for (const Case& test : cases) {
        LineRenderer* line = AddRendererObject<LineRenderer>("LineRenderer");
        Renderer::ProcessAllPendingRegistrations();
        ASSERT_TRUE(line->IsInScene()) << test.name;
        ReportCapture log;
        test.change(*line);
        Renderer::ProcessAllPendingRegistrations();
        const std::string printed = log.Finish();
        if (test.error)
            EXPECT_NE(printed.find(test.error), std::string::npos) << test.name << ": " << printed;
        else
            EXPECT_EQ(printed, "") << test.name;
        EXPECT_EQ(std::vector<Vector3f>(line->GetPositions().begin(), line->GetPositions().end()), test.positions)
            << test.name;
        EXPECT_EQ(line->IsInScene(), test.inScene) << test.name;
    }
}

TEST_F(LineRendererTest, ColoursRoundToBytesAndTheWidthsLeaveTheBoundsAsThePositionsGive)
{
    LineRenderer* line = AddRendererObject<LineRenderer>("LineRenderer", Vector3f(10, 0, 0));
    line->SetColors(ColorRGBAf(1.5f, 0.5f, -1.0f, 0.2f), ColorRGBAf(0.0f, 1.0f, 0.25f, 1.0f));
    EXPECT_EQ(line->GetParameters().startColor, PackedColor32(255, 128, 0, 51));
    EXPECT_EQ(line->GetParameters().endColor, PackedColor32(0, 255, 64, 255));
    line->SetWidth(8.0f, 8.0f);
    const Vector3f positions[2] = {Vector3f(0, 0, 0), Vector3f(2, 4, 0)};
    line->SetPositions(positions, 2);

    // World space: the positions' box as it stands; local space: the box moves with the transform.
    AABB world = line->GetWorldAABB();
    EXPECT_EQ(world.m_Center, Vector3f(1, 2, 0));
    EXPECT_EQ(world.m_Extent, Vector3f(1, 2, 0));
    EXPECT_EQ(line->m_LocalAABB.m_Center, Vector3f(-9, 2, 0));
    line->SetUseWorldSpace(false);
    world = line->GetWorldAABB();
    EXPECT_EQ(world.m_Center, Vector3f(11, 2, 0));
    EXPECT_EQ(world.m_Extent, Vector3f(1, 2, 0));
}

TEST_F(LineRendererTest, ALocalLineIsBuiltThroughItsTransform)
{
    LineRenderer* line = AddRendererObject<LineRenderer>("LineRenderer", Vector3f(3, 0, 0));
    line->SetUseWorldSpace(false);
    line->SetWidth(0.0f, 0.0f);
    Camera* camera = MakeCamera();
    Prepare({line}, *camera, kRendererLine);
    const std::vector<StripVertex> vertices = BuiltVertices(*line);
    ASSERT_EQ(vertices.size(), 4u);
    EXPECT_EQ(vertices[0].position, Vector3f(3, 0, 0));
    EXPECT_EQ(vertices[2].position, Vector3f(3, 0, 1));
}

TEST_F(LineRendererTest, StoredDataWithTheOlderSpaceFlagNameKeepsItsFlag)
{
    for (const bool worldSpace : {false, true}) {
        LineRenderer* source = AddRendererObject<LineRenderer>("LineRenderer");
        source->SetUseWorldSpace(worldSpace);
        source->SetWidth(0.25f, 3.0f);
        TypeTree tree;
        GenerateTypeTree(*source, tree);
        bool renamed = false;
        for (TypeTreeNode& node : tree.Nodes()) {
            const char* name = tree.GetString(node.m_NameStrOffset);
            if (name && std::strcmp(name, "m_UseWorldSpace") == 0) {
                node.m_NameStrOffset = tree.GetStringOffset("m_WorldSpace");
                renamed = true;
            }
        }
        ASSERT_TRUE(renamed);
        dynamic_array<uint8_t> bytes;
        ASSERT_TRUE(WriteObjectToBuffer(*source, bytes));
        LineRenderer* read = AddRendererObject<LineRenderer>("LineRenderer");
        read->SetUseWorldSpace(!worldSpace);
        ASSERT_TRUE(ReadObjectWithTypeTree(*read, tree, bytes));
        EXPECT_EQ(read->GetUseWorldSpace(), worldSpace);
        EXPECT_EQ(read->GetParameters().endWidth, 3.0f);
    }
}

// The seeds of fuzz/corpus/LineTrailRendererFuzz: two bytes choosing the kind (0 line, 1 trail), then the stored
// renderer: a reset line, a local line of five positions with colours, a reset trail, the sample crate's trail,
// and a trail with a negative lifetime and a minimum distance that is no number.
TEST_F(LineRendererTest, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "ORBEL_WRITE_FUZZ_SEEDS is not set";
    auto seed = [folder](const char* name, uint8_t kind, Object& object) {
        dynamic_array<uint8_t> bytes;
        ASSERT_TRUE(WriteObjectToBuffer(object, bytes));
        std::vector<uint8_t> input = {0, kind};
        input.insert(input.end(), bytes.begin(), bytes.end());
        WriteFuzzSeed(folder, name, input);
    };
    seed("line_defaults", 0, *AddRendererObject<LineRenderer>("LineRenderer"));
    LineRenderer* local = AddRendererObject<LineRenderer>("LineRenderer");
    local->SetVertexCount(5);
    const Vector3f positions[5] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 2),
                                   Vector3f(-3, 0, 1)};
    local->SetPositions(positions, 5);
    local->SetUseWorldSpace(false);
    local->SetWidth(0.5f, 0.0f);
    local->SetColors(ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 0, 1, 0));
    seed("line_local", 0, *local);
    seed("trail_defaults", 1, *AddRendererObject<TrailRenderer>("TrailRenderer"));
    TrailRenderer* crate = AddRendererObject<TrailRenderer>("TrailRenderer");
    crate->SetTime(2.0f);
    crate->SetStartWidth(0.3f);
    crate->SetEndWidth(0.05f);
    crate->SetMinVertexDistance(0.1f);
    seed("trail_crate", 1, *crate);
    TrailRenderer* broken = AddRendererObject<TrailRenderer>("TrailRenderer");
    broken->SetTime(-1.0f);
    broken->SetMinVertexDistance(std::numeric_limits<float>::quiet_NaN());
    broken->SetAutodestruct(true);
    seed("trail_negative_time_nan_distance", 1, *broken);
}
