#include "Runtime/Foundation/Jobs/JobRangeSplit.h"
#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Math/PackedColor32.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/UI/CanvasBatchBuilding.h"
#include "Runtime/UI/CanvasBatchJobs.h"
#include "Runtime/UI/Tests/Support/UIFixture.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

// The per-canvas update on the recording device: jobs, buffers and the vertices and indices the fill job writes.
namespace {

struct WrittenVertex
{
    float position[3];
    float normal[3];
    uint8_t color[4];
    float uv0[2];
    float uv1[2];
    float tangent[4];
};
static_assert(sizeof(WrittenVertex) == 60, "the canvas layout");

class CanvasBatchJobTest : public UIMaterialTest
{
protected:
    void SetUp() override
    {
        UIMaterialTest::SetUp();
        m_Caps.Initialize();
        m_Device = std::make_unique<RecordingGfxDevice>(&m_Caps);
        SetGfxDevice(m_Device.get());
        m_Material = Produce<Material>();
    }
    void TearDown() override
    {
        UIMaterialTest::TearDown();
        SetGfxDevice(nullptr);
        m_Device.reset();
    }

    // A mesh of quads at x = 10 i, colours only when given.
    Mesh& QuadMesh(int quads, const PackedColor32* color = nullptr)
    {
        Mesh& mesh = MakeMesh({0});
        std::vector<Vector3f> positions;
        std::vector<int32_t> indices;
        for (int q = 0; q < quads; ++q) {
            const float x = float(q) * 10;
            const int32_t base = int32_t(positions.size());
            positions.insert(positions.end(), {{x, 0, 0}, {x + 1, 0, 0}, {x + 1, 1, 0}, {x, 1, 0}});
            indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        }
        mesh.SetVertices(positions.data(), positions.size());
        if (color) {
            std::vector<PackedColor32> colors(positions.size(), *color);
            mesh.SetColors32(colors.data(), colors.size());
        }
        EXPECT_TRUE(mesh.SetIndices(indices.data(), indices.size(), 0, 0));
        mesh.RecalculateBounds();
        return mesh;
    }

    CanvasRenderer& AddImage(GameObject& canvasObject, Mesh& mesh, const char* name = "Image")
    {
        GameObject& image = MakeUI(name, &canvasObject, "CanvasRenderer");
        CanvasRenderer& renderer = RendererOf(image);
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(m_Material, 0);
        renderer.SetMesh(&mesh);
        return renderer;
    }

    // Updates and waits, as drawing does.
    static void Update(Canvas& canvas)
    {
        canvas.UpdateBatches(false);
        canvas.CompleteBatchJobs();
    }

    static const RecordingGfxBuffer& Buffer(GfxBuffer* buffer) { return *static_cast<RecordingGfxBuffer*>(buffer); }

    static WrittenVertex VertexAt(Canvas& canvas, int i)
    {
        WrittenVertex vertex;
        std::memcpy(&vertex, Buffer(canvas.GetBatchData().vertexBuffer).bytes.data() + size_t(i) * 60, 60);
        return vertex;
    }

    GpuCaps m_Caps;
    std::unique_ptr<RecordingGfxDevice> m_Device;
    Material* m_Material = nullptr;
};

// One item over a mesh with WriteCanvasGeometry's own buffers.
struct GeometryOutput
{
    std::vector<WrittenVertex> vertices;
    std::vector<uint16_t> indices;
};

GeometryOutput WriteItems(const std::vector<CanvasDrawItem>& items, bool linear, bool bgra, uint32_t vertices,
                          uint32_t indices)
{
    GeometryOutput out;
    out.vertices.resize(vertices);
    out.indices.assign(indices, 0xBEEF);
    WriteCanvasGeometry(items.data(), int(items.size()), linear, bgra, reinterpret_cast<uint8_t*>(out.vertices.data()),
                        vertices, out.indices.data(), indices);
    return out;
}

CanvasDrawItem ItemOver(Mesh& mesh, int subMesh = 0)
{
    const SubMesh& range = mesh.GetSharedData().subMeshes[size_t(subMesh)];
    CanvasDrawItem item;
    item.meshData = &mesh.GetSharedData();
    item.holdsMesh = true;
    item.firstVertex = int32_t(range.firstVertex);
    item.vertexCount = int32_t(range.vertexCount);
    item.firstIndexByte = int32_t(range.firstByte);
    item.indexCount = int32_t(range.indexCount);
    item.localToCanvas.SetIdentity();
    return item;
}

TEST_F(CanvasBatchJobTest, ColoursGoThroughTheTintAndTheColourSpaceInDeviceByteOrder)
{
    const PackedColor32 grey{128, 128, 128, 128};
    Mesh& mesh = QuadMesh(1, &grey);
    CanvasDrawItem item = ItemOver(mesh);

    // Linear: 128 -> 0.2158 -> 55; alpha stays 128.
    GeometryOutput linear = WriteItems({item}, true, false, 4, 6);
    EXPECT_EQ(linear.vertices[0].color[0], 55);
    EXPECT_EQ(linear.vertices[0].color[3], 128);
    GeometryOutput gamma = WriteItems({item}, false, false, 4, 6);
    EXPECT_EQ(gamma.vertices[0].color[0], 128);

    // A red tint scales byte 0, or byte 2 when blue comes first.
    item.tint[1] = item.tint[2] = 0.5f;
    GeometryOutput rgba = WriteItems({item}, false, false, 4, 6);
    EXPECT_EQ(rgba.vertices[0].color[0], 128);
    EXPECT_EQ(rgba.vertices[0].color[2], 64);
    GeometryOutput bgra = WriteItems({item}, false, true, 4, 6);
    EXPECT_EQ(bgra.vertices[0].color[0], 64);
    EXPECT_EQ(bgra.vertices[0].color[2], 128);
}

// Random meshes (with and without colours and texture coordinates), matrices, tints and ranges, some reaching past
// the data: the shortcut writer must leave exactly the general writer's bytes, in every colour variant.
TEST_F(CanvasBatchJobTest, ShortcutVertexWritingMatchesTheGeneralWriter)
{
    std::mt19937 random(133);
    auto uniform = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const int quads = 1 + int(random() % 6);
        const PackedColor32 color{uint8_t(random()), uint8_t(random()), uint8_t(random()), uint8_t(random())};
        Mesh& mesh = QuadMesh(quads, round % 2 ? &color : nullptr);
        const size_t vertexCount = size_t(quads) * 4;
        for (int set = 0; set < 2; ++set) {
            if ((round >> (set + 1)) % 2 == 0)
                continue;
            std::vector<float> uvs(vertexCount * 2);
            for (float& value : uvs)
                value = uniform(-1, 2);
            mesh.SetUVs(set, uvs.data(), 2, vertexCount);
        }
        std::vector<CanvasDrawItem> items;
        uint32_t vertices = 0, indices = 0;
        for (int k = 0; k < 5; ++k) {
            CanvasDrawItem item = ItemOver(mesh);
            const int quad = int(random() % uint32_t(quads + 1)); // one past the end now and then
            item.firstVertex = quad * 4;
            item.vertexCount = 4;
            item.firstIndexByte = quad * 12;
            item.indexCount = 6;
            item.baseVertex = int32_t(vertices) - int32_t(random() % 3) * 4;
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c)
                    item.localToCanvas.Get(r, c) = uniform(-3, 3);
            for (float& tint : item.tint)
                tint = uniform(0, 1.2f);
            items.push_back(item);
            vertices += 4;
            indices += 6;
        }
        for (bool linear : {false, true}) {
            for (bool bgra : {false, true}) {
                GeometryOutput fast, general;
                for (GeometryOutput* out : {&fast, &general}) {
                    out->vertices.assign(vertices, WrittenVertex{});
                    out->indices.assign(indices, 0xBEEF);
                    WriteCanvasGeometry(items.data(), int(items.size()), linear, bgra,
                                        reinterpret_cast<uint8_t*>(out->vertices.data()), vertices,
                                        out->indices.data(), indices,
                                        out == &fast ? CanvasBatchPath::Shortcuts : CanvasBatchPath::General);
                }
                ASSERT_EQ(std::memcmp(fast.vertices.data(), general.vertices.data(), vertices * 60), 0)
                    << linear << bgra;
                ASSERT_EQ(fast.indices, general.indices) << linear << bgra;
            }
        }
    }
}

TEST_F(CanvasBatchJobTest, MissingChannelsGetTransformedDefaultsAndTheTint)
{
    Mesh& mesh = QuadMesh(1);
    CanvasDrawItem item = ItemOver(mesh);
    // Scale 2 and a quarter turn about z, moved by (5, 6, 0).
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 0) = 0;
    m.Get(1, 0) = 2;
    m.Get(0, 1) = -2;
    m.Get(1, 1) = 0;
    m.Get(2, 2) = 2;
    m.Get(0, 3) = 5;
    m.Get(1, 3) = 6;
    item.localToCanvas = m;
    item.tint[0] = 0.5f;
    item.tint[3] = 0.25f;
    GeometryOutput out = WriteItems({item}, false, false, 4, 6);
    const WrittenVertex& v = out.vertices[1]; // source (1, 0, 0)
    EXPECT_FLOAT_EQ(v.position[0], 5);
    EXPECT_FLOAT_EQ(v.position[1], 8);
    // The 3x3 part divided by the first column's length 2: (0, 0, -1) -> (0, 0, -1), (1, 0, 0) -> (0, 1, 0).
    EXPECT_FLOAT_EQ(v.normal[2], -1);
    EXPECT_FLOAT_EQ(v.normal[0], 0);
    EXPECT_FLOAT_EQ(v.tangent[0], 0);
    EXPECT_FLOAT_EQ(v.tangent[1], 1);
    EXPECT_FLOAT_EQ(v.tangent[3], -1);
    EXPECT_EQ(v.color[0], 128);
    EXPECT_EQ(v.color[1], 255);
    EXPECT_EQ(v.color[3], 64);
    EXPECT_EQ(v.uv0[0], 0);
}

TEST_F(CanvasBatchJobTest, ChannelsInAnotherFormAreTakenAsAbsent)
{
    // uv0 with one component and uv1 with two: uv0's second coordinate is not in the mesh, so uv0 is left out;
    // a vertex's bytes after its one coordinate would otherwise be read as the second.
    Mesh& mesh = QuadMesh(1);
    const float single[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    const float pairs[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    mesh.SetUVs(0, single, 1, 4);
    mesh.SetUVs(1, pairs, 2, 4);
    ASSERT_TRUE(mesh.GetVertexData().HasChannel(kShaderChannelTexCoord0));
    for (const CanvasBatchPath path : {CanvasBatchPath::Shortcuts, CanvasBatchPath::General}) {
        SCOPED_TRACE(path == CanvasBatchPath::Shortcuts ? "shortcuts" : "general");
        std::vector<WrittenVertex> vertices(4);
        std::vector<uint16_t> indices(6);
        const CanvasDrawItem item = ItemOver(mesh);
        WriteCanvasGeometry(&item, 1, false, false, reinterpret_cast<uint8_t*>(vertices.data()), 4, indices.data(),
                            6, path);
        EXPECT_EQ(vertices[2].uv0[0], 0);
        EXPECT_EQ(vertices[2].uv0[1], 0);
        EXPECT_EQ(vertices[2].uv1[0], 5);
        EXPECT_EQ(vertices[2].uv1[1], 6);
        EXPECT_EQ(vertices[2].position[0], 1);
    }
}

TEST_F(CanvasBatchJobTest, IndicesAreRebasedAndKeptInsideTheirSubMeshAndTheData)
{
    Mesh& mesh = QuadMesh(2);
    // Second quad alone: its vertices are 4..7; one index points at vertex 0 of the first quad.
    CanvasDrawItem first = ItemOver(mesh);
    first.vertexCount = 4;
    first.indexCount = 6;
    CanvasDrawItem second = first;
    second.firstVertex = 4;
    second.firstIndexByte = 12;
    second.baseVertex = 0;
    uint16_t* indices = reinterpret_cast<uint16_t*>(mesh.GetSharedData().indexBuffer.data());
    indices[7] = 0;    // below the sub-mesh
    indices[8] = 4000; // past every vertex
    GeometryOutput out = WriteItems({first, second}, false, false, 8, 12);
    EXPECT_EQ(out.indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 4, 7, 4, 6, 7}));

    // Ranges outside the mesh's data: indices stay on the item's first vertex, nothing else is read.
    CanvasDrawItem beyond = first;
    beyond.firstIndexByte = 20;
    beyond.indexCount = 6; // bytes 20..31 of 24
    CanvasDrawItem noVertices = first;
    noVertices.firstVertex = 6; // 6..9 of 8
    GeometryOutput cut = WriteItems({beyond, noVertices}, false, false, 8, 12);
    EXPECT_EQ(cut.indices, (std::vector<uint16_t>{3, 3, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4}));
    EXPECT_EQ(cut.vertices[4].position[0], 0);

    // Items past the capacities are not written.
    GeometryOutput small = WriteItems({first, second}, false, false, 6, 12);
    EXPECT_EQ(small.indices[6], 0xBEEF);
}

TEST_F(CanvasBatchJobTest, ACanvasBatchesItsImagesIntoItsBuffers)
{
    GameObject& canvasObject = MakeUI("Canvas", nullptr, "Canvas");
    Canvas& canvas = CanvasOf(canvasObject);
    Mesh& mesh = QuadMesh(2);
    AddImage(canvasObject, mesh, "A");
    AddImage(canvasObject, mesh, "B");
    Update(canvas);

    CanvasBatchData& data = canvas.GetBatchData();
    ASSERT_EQ(data.batches.size(), 1u);
    ASSERT_EQ(data.usedSubBatches, 1);
    EXPECT_EQ(data.subBatches[0].range.vertexCount, 16u);
    EXPECT_EQ(data.subBatches[0].range.indexCount, 24u);
    EXPECT_EQ(data.vertexStride, 60);
    EXPECT_EQ(Buffer(data.vertexBuffer).GetBufferSize(), 16u * 60);
    EXPECT_EQ(Buffer(data.indexBuffer).GetBufferSize(), 24u * 2);
    // The second image's indices follow the first's vertices.
    std::vector<uint16_t> indices(24);
    std::memcpy(indices.data(), Buffer(data.indexBuffer).bytes.data(), 48);
    EXPECT_EQ(indices[12], 8);
    EXPECT_EQ(VertexAt(canvas, 9).position[0], 1);
    EXPECT_TRUE(canvas.GetContentBounds().IsValid());
    EXPECT_EQ(canvas.GetContentBounds().m_Max.x, 11);
    // A rebuild leaves the mesh references as they were: the jobs drop what they took.
    const int references = mesh.GetSharedData().GetRefCount();
    canvas.SetDirty(kCanvasGeometryDirty);
    Update(canvas);
    EXPECT_EQ(mesh.GetSharedData().GetRefCount(), references);
    EXPECT_EQ(canvas.GetBatchData().usedSubBatches, 1);

    // Nothing changed: nothing is scheduled.
    m_Device->ClearCalls();
    Update(canvas);
    EXPECT_EQ(m_Device->CountCalls("BeginBufferWrite"), 0);

    // Renderer totals that fell behind their meshes still get buffers for everything the ranges name.
    canvas.GetRenderData().vertexTotal = 1;
    canvas.GetRenderData().indexTotal = 1;
    canvas.SetDirty(kCanvasGeometryDirty);
    canvas.ReleaseBatchResources(false);
    Update(canvas);
    const DrawBufferRange& range = canvas.GetBatchData().subBatches[0].range;
    EXPECT_EQ(range.vertexCount, 16u);
    EXPECT_GE(Buffer(canvas.GetBatchData().vertexBuffer).GetBufferSize(), (range.baseVertex + range.vertexCount) * 60);
    EXPECT_GE(Buffer(canvas.GetBatchData().indexBuffer).GetBufferSize(),
              range.firstIndexByte + range.indexCount * 2);
}

TEST_F(CanvasBatchJobTest, AnInvisibleCanvasSchedulesNothingAndRedrawsWhenRaised)
{
    GameObject& canvasObject = MakeUI("Canvas", nullptr, "Canvas", "CanvasGroup");
    Canvas& canvas = CanvasOf(canvasObject);
    AddImage(canvasObject, QuadMesh(1));
    GroupOf(canvasObject).SetAlpha(0);
    Update(canvas);
    EXPECT_TRUE(canvas.GetBatchData().batches.empty());
    EXPECT_EQ(m_Device->CountCalls("BeginBufferWrite"), 0);

    GroupOf(canvasObject).SetAlpha(0.5f);
    m_Device->ClearCalls();
    Update(canvas);
    ASSERT_EQ(canvas.GetBatchData().batches.size(), 1u);
    EXPECT_EQ(m_Device->CountCalls("BeginBufferWrite"), 2);
    EXPECT_EQ(VertexAt(canvas, 0).color[3], 128);
}

TEST_F(CanvasBatchJobTest, BuffersGrowButNeverShrinkAndGoWithTheBatchResources)
{
    GameObject& canvasObject = MakeUI("Canvas", nullptr, "Canvas");
    Canvas& canvas = CanvasOf(canvasObject);
    CanvasRenderer& renderer = AddImage(canvasObject, QuadMesh(3));
    Update(canvas);
    GfxBuffer* vertexBuffer = canvas.GetBatchData().vertexBuffer;
    EXPECT_EQ(vertexBuffer->GetBufferSize(), 12u * 60);

    // Every rebuild and every release starts a new generation: ranges handed out before it are stale.
    const uint32_t generation = canvas.GetBatchData().generation;
    renderer.SetMesh(&QuadMesh(1));
    m_Device->ClearCalls();
    Update(canvas);
    EXPECT_EQ(canvas.GetBatchData().generation, generation + 1);
    EXPECT_EQ(m_Device->CountCalls("UpdateBuffer"), 0);
    EXPECT_EQ(canvas.GetBatchData().vertexBuffer, vertexBuffer);
    EXPECT_EQ(vertexBuffer->GetBufferSize(), 12u * 60);
    EXPECT_EQ(canvas.GetBatchData().subBatches[0].range.vertexCount, 4u);

    renderer.SetMesh(&QuadMesh(4));
    Update(canvas);
    EXPECT_EQ(canvas.GetBatchData().vertexBuffer->GetBufferSize(), 16u * 60);

    m_Device->ClearCalls();
    const uint32_t beforeRelease = canvas.GetBatchData().generation;
    canvas.ReleaseBatchResources();
    EXPECT_NE(canvas.GetBatchData().generation, beforeRelease);
    EXPECT_EQ(m_Device->CountCalls("DeleteBuffer"), 2);
    EXPECT_EQ(canvas.GetBatchData().vertexBuffer, nullptr);
    EXPECT_TRUE(canvas.GetBatchData().subBatches.empty());
    EXPECT_TRUE(canvas.GetRenderData().IsDirty(kCanvasGeometryDirty | kCanvasElementsDirty));
}

TEST_F(CanvasBatchJobTest, ManyElementsRunInRangesMergedInRangeOrder)
{
    const bool ownJobSystem = !IsJobSystemCreated();
    if (ownJobSystem)
        CreateJobSystem(4);
    ASSERT_EQ(GetJobWorkerCount(), 4u);
    JobRangeSlice slices[kMaxJobBatches];
    EXPECT_EQ(SplitJobRange(slices, 2500, kCanvasMinElementsPerJob), 3);

    GameObject& canvasObject = MakeUI("Canvas", nullptr, "Canvas");
    Canvas& canvas = CanvasOf(canvasObject);
    Mesh& mesh = QuadMesh(1);
    for (int i = 0; i < 2500; ++i) {
        CanvasRenderer& renderer = AddImage(canvasObject, mesh);
        // Each image in its own place, in hierarchy order along x.
        renderer.GetGameObject().QueryTransform()->SetLocalPosition(Vector3f(float(i) * 2, 0, 0));
    }
    Update(canvas);
    ASSERT_EQ(canvas.GetBatchData().usedSubBatches, 1);
    EXPECT_EQ(canvas.GetBatchData().subBatches[0].range.vertexCount, 10000u);
    bool ordered = true;
    for (int i = 0; i < 2500 && ordered; ++i)
        ordered = VertexAt(canvas, i * 4).position[0] == float(i) * 2;
    EXPECT_TRUE(ordered);

    DeleteAllObjects();
    if (ownJobSystem)
        DestroyJobSystem();
}

TEST_F(CanvasBatchJobTest, SortingGridCellSizeFollowsTheRectAndStaysPositive)
{
    GameObject& canvasObject = MakeUI("Canvas", nullptr, "Canvas");
    Canvas& canvas = CanvasOf(canvasObject);
    auto* rect = static_cast<RectTransform*>(canvasObject.QueryTransform());
    rect->SetSizeDelta(Vector2f(800, 600));
    EXPECT_EQ(canvas.GetSortingGridCellSize(), 80);
    rect->SetSizeDelta(Vector2f(0, 0));
    EXPECT_EQ(canvas.GetSortingGridCellSize(), 1);
    // Bounds the sort sees: a huge extent never makes more than a bounded number of cells.
    EXPECT_EQ(ComputeSortingCellSize(MinMaxBounds(Vector3f(0, 0, 0), Vector3f(1000, 10, 0)), 0.1f, 1), 100);
    EXPECT_GE(ComputeSortingCellSize(MinMaxBounds(Vector3f(-1e30f, 0, 0), Vector3f(1e30f, 10, 0)), 0.0001f, 1), 1);
}
} // namespace
