#include "Runtime/Foundation/Math/GammaConversion.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/UI/CanvasBatchBuilding.h"
#include "Runtime/UI/Tests/Support/UIFixture.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

// Instructions, sorting-grid depths, the sort and the merge into batches and sub-batches, called directly.
namespace {
using CanvasBatchBuildingTest = UIMaterialTest;

constexpr int kImage = 1;
constexpr int kText = 2;

// A flat quad instruction of the given rect (canvas units) drawn with material and texture.
CanvasDrawInstruction Quad(float x, float y, float width, float height, int material, int texture,
                           uint32_t vertices = 4)
{
    CanvasRenderElement element;
    element.localBounds = MinMaxBounds(Vector3f(x, y, 0), Vector3f(x + width, y + height, 0));
    element.UpdateCanvasBounds();
    CanvasDrawInstruction instruction;
    std::copy_n(element.rectMin, 4, instruction.rectMin);
    std::copy_n(element.rectMax, 4, instruction.rectMax);
    instruction.canvasBounds = element.canvasBounds;
    instruction.isFlat = element.isFlat;
    instruction.material = material;
    instruction.texture = texture;
    instruction.subMesh.vertexCount = vertices;
    instruction.subMesh.indexCount = vertices / 4 * 6;
    instruction.drawn = true;
    return instruction;
}

// The same quad turned about the x axis, so that it leaves the canvas plane.
CanvasDrawInstruction TiltedQuad(float x, float y, float size, int material, int texture)
{
    CanvasRenderElement element;
    element.localBounds = MinMaxBounds(Vector3f(0, 0, 0), Vector3f(size, size, 0));
    Matrix4x4f rotation;
    rotation.SetIdentity();
    const float angle = 30.0f * 3.14159265f / 180.0f;
    rotation.Get(1, 1) = std::cos(angle);
    rotation.Get(2, 1) = std::sin(angle);
    rotation.Get(1, 2) = -std::sin(angle);
    rotation.Get(2, 2) = std::cos(angle);
    rotation.Get(0, 3) = x;
    rotation.Get(1, 3) = y;
    element.localToCanvas = rotation;
    element.UpdateCanvasBounds();
    CanvasDrawInstruction instruction = Quad(0, 0, 1, 1, material, texture);
    std::copy_n(element.rectMin, 4, instruction.rectMin);
    std::copy_n(element.rectMax, 4, instruction.rectMax);
    instruction.canvasBounds = element.canvasBounds;
    instruction.isFlat = element.isFlat;
    return instruction;
}

struct Merged
{
    CanvasBatchData data;
    std::vector<CanvasDrawItem> items;
    std::vector<CanvasDrawInstruction> sorted;
    std::vector<int32_t> depths;

    ~Merged()
    {
        for (CanvasSubBatch& subBatch : data.subBatches)
            subBatch.properties->Release();
    }

    // Per batch its material, then its sub-batches as "vertices@baseVertex".
    std::string Describe() const
    {
        std::string text;
        for (const CanvasBatch& batch : data.batches) {
            text += (text.empty() ? "" : " | ") + std::string("m") + std::to_string(batch.material) + ":";
            for (int s = 0; s < batch.subBatchCount; ++s) {
                const DrawBufferRange& range = data.subBatches[size_t(batch.firstSubBatch + s)].range;
                text += " " + std::to_string(range.vertexCount) + "@" + std::to_string(range.baseVertex);
            }
        }
        return text;
    }
};

// A sorted copy of the instructions, the form batching took before it read them through the order.
void SortDrawInstructions(const CanvasDrawInstruction* instructions, int count, int cellSize,
                          CanvasDrawInstruction* sorted, CanvasBatchPath path = CanvasBatchPath::Shortcuts)
{
    std::vector<int32_t> order(size_t(std::max(count, 0)));
    SortDrawInstructionOrder(instructions, count, cellSize, order.data(), path);
    for (int i = 0; i < count; ++i)
        sorted[i] = instructions[order[size_t(i)]];
}

// Depths, sort and merge over the instructions in hierarchy order, as the jobs chain them.
void Merge(Merged& out, const std::vector<CanvasDrawInstruction>& instructions, int cellSize = 100)
{
    std::vector<CanvasDrawInstruction> numbered = instructions;
    for (size_t i = 0; i < numbered.size(); ++i)
        numbered[i].index = int32_t(i);
    const int count = int(numbered.size());
    out.depths.assign(numbered.size(), -1);
    ComputeInstructionDepths(numbered.data(), count, cellSize, out.depths.data());
    out.sorted.resize(numbered.size());
    SortDrawInstructions(numbered.data(), count, cellSize, out.sorted.data());
    out.items.resize(numbered.size());
    out.data.usedSubBatches = 0;
    out.data.batches.clear();
    BuildCanvasBatches(out.sorted.data(), count, CanvasBatchTint(), out.data, out.items.data());
}

std::vector<int32_t> SortedIndices(const Merged& merged)
{
    std::vector<int32_t> indices;
    for (const CanvasDrawInstruction& instruction : merged.sorted)
        indices.push_back(instruction.index);
    return indices;
}

TEST_F(CanvasBatchBuildingTest, ContentBetweenTwoImagesJoinsTheirBatchUnlessItOverlapsThem)
{
    // Image, text of another texture and material, image: in a row, and with the text over the second image.
    // Small cells as well, so that the overlap is found across cell borders.
    for (int cellSize : {100, 7}) {
        SCOPED_TRACE(cellSize);
        Merged apart;
        Merge(apart, {Quad(0, 0, 10, 10, kImage, 5), Quad(20, 0, 10, 10, kText, 9), Quad(40, 0, 10, 10, kImage, 5)},
              cellSize);
        EXPECT_EQ(apart.depths, (std::vector<int32_t>{0, 0, 0}));
        EXPECT_EQ(apart.Describe(), "m1: 8@0 | m2: 4@8");
        EXPECT_EQ(SortedIndices(apart), (std::vector<int32_t>{0, 2, 1}));

        Merged covering;
        Merge(covering,
              {Quad(0, 0, 10, 10, kImage, 5), Quad(35, 0, 10, 10, kText, 9), Quad(40, 0, 10, 10, kImage, 5)},
              cellSize);
        EXPECT_EQ(covering.depths, (std::vector<int32_t>{0, 0, 1}));
        EXPECT_EQ(covering.Describe(), "m1: 4@0 | m2: 4@4 | m1: 4@8");
        EXPECT_EQ(SortedIndices(covering), (std::vector<int32_t>{0, 1, 2}));
    }
}

TEST_F(CanvasBatchBuildingTest, DepthFollowsOverlapAndBatchCompatibility)
{
    struct Case
    {
        const char* name;
        std::vector<CanvasDrawInstruction> instructions;
        std::vector<int32_t> depths;
    };
    const std::vector<Case> cases = {
        {"touching edges", {Quad(0, 0, 10, 10, kImage, 5), Quad(10, 0, 10, 10, kText, 9), Quad(0, 10, 10, 10, kText, 9)},
         {0, 0, 0}},
        {"compatible overlap shares the depth", {Quad(0, 0, 10, 10, kImage, 5), Quad(5, 5, 10, 10, kImage, 5)}, {0, 0}},
        {"another texture over it", {Quad(0, 0, 10, 10, kImage, 5), Quad(5, 5, 10, 10, kImage, 6)}, {0, 1}},
        {"the greatest overlapping depth decides",
         {Quad(0, 0, 10, 10, kImage, 5), Quad(5, 0, 10, 10, kText, 9), Quad(0, 0, 30, 10, kImage, 5)},
         {0, 1, 2}},
        {"a zero-width rect on a cell border covers nothing",
         {Quad(0, 0, 100, 100, kImage, 5), Quad(100, 0, 0, 10, kText, 9)}, {0, 0}},
        {"a rect too large for the grid keeps its place like a tilted one",
         {Quad(0, 0, 10, 10, kImage, 5), Quad(-1e30f, 0, 2e30f, 10, kText, 9), Quad(20, 0, 10, 10, kImage, 5)},
         {0, 1, 2}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Merged merged;
        Merge(merged, test.instructions, 100);
        EXPECT_EQ(merged.depths, test.depths);
    }
}

// Random canvases: many quads of two materials and textures, clip rects equal, within 1e-6 or apart, overlaps,
// tilted and nested entries, and single-material canvases that take the shortcuts. The shortcut path must give
// the general path's depths, order, batches, sub-batch ranges and items exactly.
TEST_F(CanvasBatchBuildingTest, ShortcutsMatchTheGeneralComputationOnRandomCanvases)
{
    std::mt19937 random(125);
    auto uniform = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
    auto chance = [&](double p) { return std::bernoulli_distribution(p)(random); };
    int sortedAlready = 0;
    int allAtZero = 0;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const bool uniformContent = round % 3 == 0;
        const int count = 1 + int(random() % 200);
        const float spread = chance(0.5) ? 400.0f : 60.0f;
        std::vector<CanvasDrawInstruction> instructions;
        for (int i = 0; i < count; ++i) {
            const int material = uniformContent ? kImage : (chance(0.7) ? kImage : kText);
            const int texture = uniformContent ? 5 : (chance(0.8) ? 5 : 9);
            CanvasDrawInstruction q = !uniformContent && chance(0.03)
                                          ? TiltedQuad(uniform(0, spread), uniform(0, spread), 10, material, texture)
                                          : Quad(uniform(0, spread), uniform(0, spread), uniform(0, 40), uniform(0, 40),
                                                 material, texture, 4 * (1 + random() % 3));
            if (uniformContent ? round % 2 == 0 : chance(0.3)) {
                q.hasRectClipping = true;
                const float clip[4] = {0, 0, 1, 1};
                std::copy_n(clip, 4, q.clipRect);
                // Within the tolerance of the first but not of each other, or apart.
                if (i > 0 && chance(0.3))
                    q.clipRect[2] += uniformContent ? (chance(0.5) ? 6e-7f : -6e-7f) : 1.0f;
            }
            if (!uniformContent && chance(0.02))
                q.isNestedCanvas = true;
            q.index = int32_t(i);
            instructions.push_back(q);
        }
        for (int cellSize : {100, 7}) {
            std::vector<int32_t> fast(size_t(count), -1), general(size_t(count), -2);
            ComputeInstructionDepths(instructions.data(), count, cellSize, fast.data(), CanvasBatchPath::Shortcuts);
            ComputeInstructionDepths(instructions.data(), count, cellSize, general.data(), CanvasBatchPath::General);
            ASSERT_EQ(fast, general);
            allAtZero += std::all_of(general.begin(), general.end(), [](int32_t d) { return d == 0; });

            std::vector<int32_t> order(size_t(count), -1), generalOrder(size_t(count), -2);
            SortDrawInstructionOrder(instructions.data(), count, cellSize, order.data(), CanvasBatchPath::Shortcuts);
            SortDrawInstructionOrder(instructions.data(), count, cellSize, generalOrder.data(),
                                     CanvasBatchPath::General);
            ASSERT_EQ(order, generalOrder);
            bool identity = true;
            for (int i = 0; i < count; ++i)
                identity = identity && order[size_t(i)] == i;
            sortedAlready += identity;

            // Batches through the order against batches over a sorted copy.
            Merged viaOrder;
            viaOrder.items.resize(size_t(count));
            BuildCanvasBatches(instructions.data(), count, CanvasBatchTint(), viaOrder.data, viaOrder.items.data(),
                               order.data());
            Merged viaCopy;
            viaCopy.sorted.resize(size_t(count));
            SortDrawInstructions(instructions.data(), count, cellSize, viaCopy.sorted.data(), CanvasBatchPath::General);
            viaCopy.items.resize(size_t(count));
            BuildCanvasBatches(viaCopy.sorted.data(), count, CanvasBatchTint(), viaCopy.data, viaCopy.items.data());
            ASSERT_EQ(viaOrder.Describe(), viaCopy.Describe());
            ASSERT_EQ(viaOrder.data.usedSubBatches, viaCopy.data.usedSubBatches);
            for (int s = 0; s < viaCopy.data.usedSubBatches; ++s) {
                const DrawBufferRange& a = viaOrder.data.subBatches[size_t(s)].range;
                const DrawBufferRange& b = viaCopy.data.subBatches[size_t(s)].range;
                EXPECT_EQ(a.firstIndexByte, b.firstIndexByte);
                EXPECT_EQ(a.indexCount, b.indexCount);
            }
            for (int i = 0; i < count; ++i) {
                const CanvasDrawItem& a = viaOrder.items[size_t(i)];
                const CanvasDrawItem& b = viaCopy.items[size_t(i)];
                ASSERT_EQ(a.baseVertex, b.baseVertex);
                ASSERT_EQ(a.vertexCount, b.vertexCount);
                ASSERT_EQ(a.holdsMesh, b.holdsMesh);
            }
            EXPECT_EQ(viaOrder.data.bounds.m_Min, viaCopy.data.bounds.m_Min);
            EXPECT_EQ(viaOrder.data.bounds.m_Max, viaCopy.data.bounds.m_Max);
        }
    }
    // Both kinds of canvas were met: the shortcuts ran, and the general sort and grid did real work.
    EXPECT_GT(allAtZero, 100);
    EXPECT_GT(sortedAlready, 100);
    EXPECT_LT(sortedAlready, 550);
}

TEST_F(CanvasBatchBuildingTest, ATiltedImageKeepsItsHierarchyPlace)
{
    // Without the tilted image the later image would join the first one's batch ahead of the text.
    Merged merged;
    Merge(merged, {Quad(0, 0, 10, 10, kImage, 5), Quad(20, 0, 10, 10, kText, 9), TiltedQuad(40, 0, 10, kImage, 5),
                   Quad(60, 0, 10, 10, kImage, 5)});
    EXPECT_FALSE(merged.sorted[2].isFlat);
    EXPECT_EQ(merged.depths, (std::vector<int32_t>{0, 0, 1, 2}));
    EXPECT_EQ(SortedIndices(merged), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(merged.Describe(), "m1: 4@0 | m2: 4@4 | m1: 8@8");
}

TEST_F(CanvasBatchBuildingTest, SubBatchesSplitOnClipRectsAndAt65535Vertices)
{
    // Same material and texture, two clip rects: one batch of two sub-batches with their own properties.
    std::vector<CanvasDrawInstruction> clipped = {Quad(0, 0, 10, 10, kImage, 5), Quad(20, 0, 10, 10, kImage, 5)};
    for (int i = 0; i < 2; ++i) {
        clipped[size_t(i)].hasRectClipping = true;
        const float clip[4] = {float(i * 20), 0, 10, 10};
        std::copy_n(clip, 4, clipped[size_t(i)].clipRect);
    }
    clipped[0].isAlphaTexture = clipped[1].isAlphaTexture = true;
    Merged merged;
    Merge(merged, clipped);
    EXPECT_EQ(merged.Describe(), "m1: 4@0 4@4");
    const ShaderPropertySheet& second = *merged.data.subBatches[1].properties;
    const int clipIndex = second.FindProperty(FastPropertyName("_ClipRect"), kShaderPropVector);
    ASSERT_GE(clipIndex, 0);
    EXPECT_EQ(second.GetVectorAt(clipIndex), Vector4f(20, 0, 30, 10));
    const int addIndex = second.FindProperty(FastPropertyName("_TextureSampleAdd"), kShaderPropVector);
    ASSERT_GE(addIndex, 0);
    EXPECT_EQ(second.GetVectorAt(addIndex), Vector4f(1, 1, 1, 0));
    EXPECT_EQ(second.GetFloatAt(second.FindProperty(FastPropertyName("_UseClipRect"), kShaderPropFloat)), 1.0f);
    EXPECT_EQ(merged.data.subBatches[1].range.firstIndexByte, 12u);

    // 70 quads of 1000 vertices: 65 fit the first sub-batch.
    std::vector<CanvasDrawInstruction> many;
    for (int i = 0; i < 70; ++i)
        many.push_back(Quad(float(i % 10) * 10, float(i / 10) * 10, 10, 10, kImage, 5, 1000));
    Merged large;
    Merge(large, many);
    EXPECT_EQ(large.Describe(), "m1: 65000@0 5000@65000");
    EXPECT_EQ(large.items[65].baseVertex, 65000);

    // One instruction past the limit still gets a sub-batch of its own and the merge goes on.
    Merged oversized;
    Merge(oversized, {Quad(0, 0, 10, 10, kImage, 5, 70000), Quad(20, 0, 10, 10, kImage, 5, 4)});
    EXPECT_EQ(oversized.Describe(), "m1: 70000@0 4@70000");

    // The slots and their sheets are reused by the next update.
    ShaderPropertySheet* sheet = large.data.subBatches[0].properties;
    Merge(large, many);
    EXPECT_EQ(large.data.subBatches.size(), 2u);
    EXPECT_EQ(large.data.subBatches[0].properties, sheet);
}

TEST_F(CanvasBatchBuildingTest, NestedCanvasMarkersAreBatchesOfTheirOwnBetweenBarriers)
{
    CanvasDrawInstruction marker = Quad(0, 0, 100, 100, 0, 0);
    marker.isNestedCanvas = true;
    Merged merged;
    Merge(merged, {Quad(0, 0, 10, 10, kImage, 5), marker, Quad(20, 0, 10, 10, kImage, 5)});
    EXPECT_EQ(merged.depths, (std::vector<int32_t>{0, 1, 2}));
    ASSERT_EQ(merged.data.batches.size(), 3u);
    EXPECT_TRUE(merged.data.batches[1].isNestedCanvas);
    EXPECT_EQ(merged.data.batches[1].subBatchCount, 0);
    EXPECT_FALSE(merged.items[1].holdsMesh);
    EXPECT_EQ(merged.data.usedSubBatches, 2);
}

TEST_F(CanvasBatchBuildingTest, TintTakesCanvasAlphaInheritedAlphaAndColourSpace)
{
    CanvasDrawInstruction instruction = Quad(0, 0, 10, 10, kImage, 5);
    instruction.color = ColorRGBAf(0.5f, 1, 0, 0.5f);
    instruction.inheritedAlpha = 0.5f;
    CanvasBatchTint gamma;
    gamma.tint[3] = 0.8f;
    CanvasDrawItem item;
    AddCanvasDrawItem(instruction, 12, gamma, item);
    EXPECT_FLOAT_EQ(item.tint[0], 0.5f);
    EXPECT_FLOAT_EQ(item.tint[3], 0.2f);
    EXPECT_EQ(item.baseVertex, 12);

    CanvasBatchTint linear = gamma;
    linear.linear = true;
    AddCanvasDrawItem(instruction, 0, linear, item);
    EXPECT_FLOAT_EQ(item.tint[0], GammaToLinearSpace(0.5f));
    EXPECT_FLOAT_EQ(item.tint[1], 1.0f);
    EXPECT_FLOAT_EQ(item.tint[3], 0.2f);
}

TEST_F(CanvasBatchBuildingTest, AnElementIsDrawnOnlyWithMeshMaterialAlphaAndArea)
{
    Mesh& mesh = MakeMesh({4});
    const Vector3f positions[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    mesh.SetVertices(positions, 4);
    const int32_t indices[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_TRUE(mesh.SetIndices(indices, 6, 0, 0));
    Material* material = Produce<Material>();
    ASSERT_NE(material, nullptr);
    MeshGeometryData* geometry = mesh.AcquireSharedData();

    auto element = [&] {
        CanvasRenderElement e;
        e.materials[0] = material->GetInstanceID();
        e.materialCount = 1;
        e.subMeshes[0] = geometry->subMeshes[0];
        e.meshData = geometry;
        e.localBounds = MinMaxBounds(Vector3f(0, 0, 0), Vector3f(10, 10, 0));
        e.UpdateCanvasBounds();
        return e;
    };
    struct Case
    {
        const char* name;
        void (*change)(CanvasRenderElement&);
        bool cullEmptyRects;
        bool drawn;
    };
    const Case cases[] = {
        {"plain", [](CanvasRenderElement&) {}, true, true},
        {"zero colour alpha", [](CanvasRenderElement& e) { e.color.a = 0; }, true, false},
        {"zero inherited alpha", [](CanvasRenderElement& e) { e.inheritedAlpha = 0; }, true, false},
        {"culled", [](CanvasRenderElement& e) { e.cull = true; }, true, false},
        {"no mesh", [](CanvasRenderElement& e) { e.meshData = nullptr; }, true, false},
        {"material not loaded", [](CanvasRenderElement& e) { e.materials[0] = 0x7ffffff0; }, true, false},
        {"no material entry", [](CanvasRenderElement& e) { e.materialCount = 0; }, true, false},
        {"empty rect", [](CanvasRenderElement& e) { e.localBounds.m_Max.x = 0; e.UpdateCanvasBounds(); }, true, false},
        {"empty rect in world space", [](CanvasRenderElement& e) { e.localBounds.m_Max.x = 0; e.UpdateCanvasBounds(); },
         false, true},
        {"sub-mesh starting past the vertices", [](CanvasRenderElement& e) { e.subMeshes[0].firstVertex = 4; }, true,
         false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        CanvasRenderElement e = element();
        test.change(e);
        const int references = geometry->GetRefCount();
        CanvasDrawInstruction instruction;
        EXPECT_EQ(BuildDrawInstruction(e, 0, test.cullEmptyRects, instruction), test.drawn);
        EXPECT_EQ(geometry->GetRefCount(), references + (test.drawn ? 1 : 0));
        if (test.drawn)
            geometry->Release();
        e.meshData = nullptr;
    }

    // A sub-mesh claiming more than the data holds is cut to it.
    CanvasRenderElement e = element();
    e.subMeshes[0].vertexCount = 1000000;
    e.subMeshes[0].indexCount = 1000000;
    CanvasDrawInstruction instruction;
    ASSERT_TRUE(BuildDrawInstruction(e, 0, true, instruction));
    EXPECT_EQ(instruction.subMesh.vertexCount, 4u);
    EXPECT_EQ(instruction.subMesh.indexCount, 6u);
    geometry->Release();
    e.meshData = nullptr;

    // One job's lookup answers per material: a loaded and a missing material in either order.
    for (const bool loadedFirst : {true, false}) {
        SCOPED_TRACE(loadedFirst ? "loaded first" : "missing first");
        CanvasRenderElement both = element();
        both.materialCount = 2;
        both.subMeshes[1] = both.subMeshes[0];
        both.materials[1] = both.materials[0];
        both.materials[loadedFirst ? 1 : 0] = 0x7ffffff0;
        CanvasMaterialLookup lookup;
        CanvasDrawInstruction made[kCanvasInstructionsPerElement];
        ASSERT_EQ(BuildElementInstructions(both, true, made, &lookup), 1);
        EXPECT_EQ(made[0].material, material->GetInstanceID());
        geometry->Release();
        both.meshData = nullptr;
    }

    // An element without visible instructions leaves nothing to batch.
    CanvasRenderElement faded = element();
    faded.color.a = 0;
    CanvasDrawInstruction out[kCanvasInstructionsPerElement];
    EXPECT_EQ(BuildElementInstructions(faded, true, out), 0);
    faded.meshData = nullptr;
    geometry->Release();
}
} // namespace
