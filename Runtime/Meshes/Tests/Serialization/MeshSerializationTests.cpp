#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/Meshes/MeshTransfer.h"
#include "Runtime/Meshes/Tests/Support/MeshFixture.h"
#include "Runtime/Serialize/BinaryStreamReader.h"
#include "Runtime/Serialize/BinaryStreamWriter.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"

#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/Tests/Support/ByteBuilder.h"
#include "Runtime/Serialize/TypeTree.h"
#include <cstdlib>
#include <fstream>

namespace {
// A mesh of four vertices (position, normal, colour, UV0), two triangles, a skin, a bind pose and a blend shape.
void FillMesh(Mesh& mesh)
{
    mesh.SetName("Quad");
    VertexData& data = mesh.GetVertexData();
    ASSERT_TRUE(data.Resize(4, 0x0F, 0, kDefaultStreamsLayout, kDefaultChannelFormats));
    for (uint32_t vertex = 0; vertex < 4; ++vertex) {
        (mesh.GetVertexBegin() + vertex).Set(Vector3f(float(vertex & 1), float(vertex >> 1), 0.25f));
        (mesh.GetNormalBegin() + vertex).Set(Vector3f(0, 0, 1));
        (mesh.GetColorBegin() + vertex).Set(0x11223344u + vertex);
        (mesh.GetUVAccessor(0) + vertex).Set(Vector2f(0.5f * float(vertex), 1.0f));
    }
    MeshGeometryData& shared = mesh.GetSharedData();
    const uint16_t indices[] = {0, 1, 2, 2, 1, 3};
    shared.indexBuffer.assign(reinterpret_cast<const uint8_t*>(indices),
                              reinterpret_cast<const uint8_t*>(indices) + 12);
    shared.subMeshes[0].indexCount = 6;
    shared.subMeshes[0].vertexCount = 4;
    shared.subMeshes[0].localAABB = AABB(Vector3f(0.5f, 0.5f, 0.25f), Vector3f(0.5f, 0.5f, 0));
    shared.skin.resize_initialized(4, BoneInfluence{{1, 0, 0, 0}, {0, 0, 0, 0}});
    shared.skin[3] = BoneInfluence{{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}};
    Matrix4x4f pose;
    pose.SetIdentity();
    pose.Get(0, 3) = 2.0f;
    shared.bindPoses.push_back(pose);
    mesh.GetBoneNameHashes().push_back(77);
    mesh.SetRootBoneNameHash(99);
    BlendShapeData& shapes = mesh.GetBlendShapeData();
    shapes.vertices.push_back(BlendShapeVertex{Vector3f(1, 2, 3), Vector3f(0, 1, 0), Vector3f(1, 0, 0), 2});
    shapes.shapes.push_back(MeshBlendShape{0, 1, true, false});
    MeshBlendShapeChannel channel;
    channel.name.Set("Smile", kMemString);
    channel.nameHash = 5;
    channel.frameCount = 1;
    shapes.channels.push_back(channel);
    shapes.fullWeights.push_back(100.0f);
    mesh.SetBounds(AABB(Vector3f(0.5f, 0.5f, 0.25f), Vector3f(0.5f, 0.5f, 0)));
    mesh.SetMeshUsageFlags(0);
}

dynamic_array<uint8_t> Write(Mesh& mesh, uint32_t flags = 0)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    EXPECT_TRUE(WriteObjectToBuffer(mesh, buffer, flags));
    return buffer;
}

std::vector<uint16_t> Indices(const Mesh& mesh)
{
    std::vector<uint16_t> values(mesh.GetIndexCount());
    std::memcpy(values.data(), mesh.GetSharedData().indexBuffer.data(), values.size() * 2);
    return values;
}

std::vector<uint8_t> VertexBytes(const Mesh& mesh)
{
    const VertexData& data = mesh.GetVertexData();
    return std::vector<uint8_t>(data.GetDataPtr(), data.GetDataPtr() + data.GetDataSize());
}
} // namespace

using MeshSerializationTests = MeshTest;

TEST_F(MeshSerializationTests, PlainMeshReadsBackFieldByFieldInEveryMode)
{
    Mesh* original = NewMesh();
    FillMesh(*original);
    const dynamic_array<uint8_t> stored = Write(*original);
    TypeTree tree;
    GenerateTypeTree(*original, tree);
    EXPECT_EQ(tree.Nodes()[0].m_Version, Mesh::kLayoutVersion);

    const dynamic_array<uint8_t> swapped = Write(*original, kSwapByteOrder);
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        Mesh* read = NewMesh();
        if (mode == 0)
            ASSERT_TRUE(ReadObjectFromBuffer(*read, stored));
        else if (mode == 1)
            ASSERT_TRUE(ReadSwappedObjectFromBuffer(*read, swapped, kSwapByteOrder));
        else
            ASSERT_TRUE(ReadObjectWithTypeTree(*read, tree, stored));
        EXPECT_STREQ(read->GetName(), "Quad");
        EXPECT_EQ(Indices(*read), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
        EXPECT_EQ(VertexBytes(*read), VertexBytes(*original));
        EXPECT_EQ(read->GetVertexData().GetChannelMask(), 0x0Fu);
        ASSERT_EQ(read->GetSubMeshCount(), 1);
        EXPECT_EQ(read->GetSubMesh(0).indexCount, 6u);
        EXPECT_EQ(read->GetSubMesh(0).localAABB.m_Extent, Vector3f(0.5f, 0.5f, 0));
        ASSERT_EQ(read->GetSharedData().skin.size(), 4u);
        EXPECT_EQ(read->GetSharedData().skin[3].weight[1], 0.5f);
        EXPECT_EQ(read->GetSharedData().skin[3].boneIndex[1], 1);
        ASSERT_EQ(read->GetSharedData().bindPoses.size(), 1u);
        EXPECT_EQ(read->GetSharedData().bindPoses[0].Get(0, 3), 2.0f);
        EXPECT_EQ(read->GetBoneNameHashes()[0], 77u);
        EXPECT_EQ(read->GetRootBoneNameHash(), 99u);
        const BlendShapeData& shapes = read->GetBlendShapeData();
        ASSERT_EQ(shapes.channels.size(), 1u);
        EXPECT_STREQ(shapes.channels[0].name.c_str(), "Smile");
        EXPECT_EQ(shapes.vertices[0].index, 2u);
        EXPECT_TRUE(shapes.shapes[0].hasNormals);
        EXPECT_EQ(shapes.fullWeights[0], 100.0f);
        EXPECT_EQ(read->GetBounds().m_Center, Vector3f(0.5f, 0.5f, 0.25f));
        EXPECT_EQ(read->GetChangeFlags() & 3u, 3u);
    }
    // The swapped stream really holds big-endian indices.
    const uint8_t bigEndianIndices[] = {0, 0, 0, 12, 0, 0, 0, 1, 0, 2};
    EXPECT_NE(std::search(swapped.begin(), swapped.end(), std::begin(bigEndianIndices), std::end(bigEndianIndices)),
              swapped.end());
}

TEST_F(MeshSerializationTests, BakedCollisionVectorsAreWrittenEmptyAndReadIntoTheCache)
{
    Mesh* original = NewMesh();
    FillMesh(*original);
    const dynamic_array<uint8_t> stored = Write(*original);
    // The last two fields are two empty vectors.
    ASSERT_GE(stored.size(), 8u);
    EXPECT_EQ(std::vector<uint8_t>(stored.end() - 8, stored.end()), std::vector<uint8_t>(8, 0));

    // With baked bytes the physics module makes the handles.
    class CookingPhysics : public TestPhysicsModule
    {
    public:
        PhysicsMeshHandle CreateMeshFromCookedData(bool convex, const void*, int count) override
        {
            log.push_back(std::string(convex ? "cooked convex " : "cooked triangle ") + std::to_string(count));
            return convex ? 40 : 41;
        }
    } physics;
    SetPhysicsModuleInterface(&physics);
    dynamic_array<uint8_t> baked(kMemTempAlloc);
    baked.assign(stored.begin(), stored.end() - 8);
    ByteBuilder tail;
    tail.Put(int32_t(3)).Put(uint8_t(1)).Put(uint8_t(2)).Put(uint8_t(3)).Pad().Put(int32_t(1)).Put(uint8_t(9)).Pad();
    baked.insert(baked.end(), tail.bytes.data(), tail.bytes.data() + tail.bytes.size());
    Mesh* read = NewMesh();
    ASSERT_TRUE(ReadObjectFromBuffer(*read, baked));
    EXPECT_EQ(physics.log, (std::vector<std::string>{"cooked convex 3", "cooked triangle 1"}));
    EXPECT_EQ(read->GetCollisionMeshCache().GetCachedConvexMesh(), 40u);
    EXPECT_EQ(read->GetCollisionMeshCache().GetCachedTriangleMesh(), 41u);
    DeleteObjectKeepFileRecord(read);
}

TEST_F(MeshSerializationTests, CompressedMeshStoresOnlyItsCompressedFormUnlessCopied)
{
    Mesh* original = NewMesh();
    FillMesh(*original);
    original->SetMeshCompression(1);
    const dynamic_array<uint8_t> compressed = Write(*original);
    const dynamic_array<uint8_t> copied = Write(*original, kTransferObjectCopy);
    original->SetMeshCompression(0);
    const dynamic_array<uint8_t> plain = Write(*original);
    EXPECT_LT(compressed.size(), plain.size());

    // Fields 10-12 of the compressed form are empty; it decompresses to nearly the same geometry.
    Mesh* read = NewMesh();
    ASSERT_TRUE(ReadObjectFromBuffer(*read, compressed));
    EXPECT_EQ(read->GetMeshCompression(), 1);
    EXPECT_EQ(Indices(*read), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(read->GetVertexCount(), 4u);
    EXPECT_NEAR((read->GetVertexBegin() + 3).Get().x, 1.0f, 1e-5f);
    EXPECT_NEAR((read->GetNormalBegin() + 2).Get().z, 1.0f, 1e-5f);
    EXPECT_EQ(read->GetSharedData().skin.size(), 4u);

    // The type-tree reader decompresses too, but only when the stored data holds the compressed mesh.
    original->SetMeshCompression(1);
    TypeTree tree;
    GenerateTypeTree(*original, tree);
    Mesh* fromTree = NewMesh();
    ASSERT_TRUE(ReadObjectWithTypeTree(*fromTree, tree, compressed));
    EXPECT_EQ(Indices(*fromTree), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(fromTree->GetVertexCount(), 4u);
    TypeTree levelOnly;
    {
        TypeTreeBuilder builder(levelOnly);
        builder.BeginTransfer("Base", "Mesh", nullptr, 0);
        builder.SetVersion(Mesh::kLayoutVersion);
        uint8_t level = 0;
        builder.Transfer(level, "m_MeshCompression");
        builder.EndTransfer();
    }
    ByteBuilder levelBytes;
    levelBytes.Put(uint8_t(1));
    ASSERT_TRUE(ReadObjectWithTypeTree(*fromTree, levelOnly, levelBytes.Array()));
    EXPECT_EQ(fromTree->GetVertexCount(), 4u);
    EXPECT_EQ(fromTree->GetIndexCount(), 6u);
    original->SetMeshCompression(0);

    // With the copy flag the plain data is stored and the compressed mesh is empty.
    Mesh* copy = NewMesh();
    {
        MemoryCacheReader cache(copied);
        BinaryStreamReader reader(kTransferObjectCopy);
        reader.GetCache().InitRead(cache, 0, copied.size());
        copy->VirtualTransferRead(reader);
    }
    EXPECT_EQ(VertexBytes(*copy), VertexBytes(*original));
}

TEST_F(MeshSerializationTests, CompressedFormWritesEmptyPlainFieldsAndCopiesWriteThePlainOnes)
{
    Mesh* mesh = NewMesh();
    FillMesh(*mesh);
    const dynamic_array<uint8_t> plain = Write(*mesh);
    mesh->SetMeshCompression(2);
    const dynamic_array<uint8_t> compressed = Write(*mesh);
    const dynamic_array<uint8_t> copied = Write(*mesh, kTransferObjectCopy);

    // Field 10 starts where the plain stream holds 12 index bytes 0, 1, 2, ...
    const uint8_t indexStart[] = {12, 0, 0, 0, 0, 0, 1, 0, 2, 0};
    const auto found = std::search(plain.begin(), plain.end(), std::begin(indexStart), std::end(indexStart));
    ASSERT_NE(found, plain.end());
    const size_t offset = static_cast<size_t>(found - plain.begin());
    // Empty index bytes, skin count 0, then an empty vertex data: mask, count, eight empty channels, no bytes.
    ByteBuilder expected;
    expected.Put(int32_t(0)).Put(int32_t(0)).Put(uint32_t(0)).Put(uint32_t(0)).Put(int32_t(8));
    for (int channel = 0; channel < 8; ++channel)
        expected.Put(uint32_t(0));
    expected.Put(int32_t(0));
    ASSERT_GE(compressed.size(), offset + expected.bytes.size());
    EXPECT_EQ(std::vector<uint8_t>(compressed.begin() + offset, compressed.begin() + offset + expected.bytes.size()),
              expected.bytes);
    // The copy differs from the plain stream in the compression level alone.
    ASSERT_EQ(copied.size(), plain.size());
    int differences = 0;
    for (size_t index = 0; index < plain.size(); ++index)
        differences += plain[index] != copied[index];
    EXPECT_EQ(differences, 1);
}

TEST_F(MeshSerializationTests, BgraColoursAreWrittenAsRgbaAndStayBgra)
{
    GetGpuCaps().needsBGRAVertexColors = true;
    Mesh* mesh = NewMesh();
    FillMesh(*mesh);
    const uint32_t rgba = (mesh->GetColorBegin() + 1).Get();
    mesh->SwizzleColorsForDevice(true);
    ASSERT_TRUE(mesh->GetChangeFlags() & kMeshColorsSwizzled);
    const dynamic_array<uint8_t> stored = Write(*mesh);
    EXPECT_TRUE(mesh->GetChangeFlags() & kMeshColorsSwizzled);
    EXPECT_EQ((mesh->GetColorBegin() + 1).Get(), SwapRedBlue(rgba));

    Mesh* plain = NewMesh();
    FillMesh(*plain);
    EXPECT_EQ(stored.size(), Write(*plain).size());
    EXPECT_TRUE(std::equal(stored.begin(), stored.end(), Write(*plain).begin()));

    // A mesh that held BGRA before the read gets the read colours in BGRA.
    Mesh* read = NewMesh();
    read->SetChangeFlags(read->GetChangeFlags() | kMeshColorsSwizzled);
    ASSERT_TRUE(ReadObjectFromBuffer(*read, stored));
    EXPECT_EQ((read->GetColorBegin() + 1).Get(), SwapRedBlue(rgba));
    EXPECT_TRUE(read->GetChangeFlags() & kMeshColorsSwizzled);
    GetGpuCaps().needsBGRAVertexColors = false;
}

namespace {
// The stored sub-mesh of layout 1: isTriStrip after the bounds.
struct SubMeshVersion1
{
    uint32_t firstByte = 0, indexCount = 0, topology = 0, firstVertex = 0, vertexCount = 0;
    AABB localAABB;
    uint32_t isTriStrip = 0;
    static const char* GetTypeString() { return "SubMesh"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(firstByte, "firstByte");
        transfer.Transfer(indexCount, "indexCount");
        transfer.Transfer(topology, "topology");
        transfer.Transfer(firstVertex, "firstVertex");
        transfer.Transfer(vertexCount, "vertexCount");
        transfer.Transfer(localAABB, "localAABB");
        transfer.Transfer(isTriStrip, "isTriStrip");
    }
};
} // namespace

TEST_F(MeshSerializationTests, OlderLayoutsReadTheirArraysAndStripFlag)
{
    // Layout 5: per-attribute arrays, 10 vertices and 8 texture coordinates, no normals.
    TypeTree tree;
    {
        TypeTreeBuilder builder(tree);
        builder.BeginTransfer("Base", "Mesh", nullptr, 0);
        builder.SetVersion(5);
        EngineString name;
        builder.Transfer(name, "m_Name");
        builder.Align();
        std::vector<SubMeshVersion1> subMeshes;
        builder.Transfer(subMeshes, "m_SubMeshes");
        dynamic_array<Vector3f> vertices;
        dynamic_array<Vector2f> uvs;
        dynamic_array<Vector3f> normals;
        builder.Transfer(vertices, "m_Vertices");
        builder.Transfer(uvs, "m_UV");
        builder.Transfer(normals, "m_Normals");
        builder.EndTransfer();
    }
    // In both byte orders: the typed arrays arrive in native order and the indices the stream lacks stay as they
    // were, so nothing is swapped after the read.
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian);
        ByteBuilder bytes;
        bytes.bigEndian = bigEndian;
        bytes.Put(int32_t(3)).Text("Old", false).Pad();
        bytes.Put(int32_t(1)).Put(uint32_t(0)).Put(uint32_t(4)).Put(uint32_t(0)).Put(uint32_t(0)).Put(uint32_t(10));
        for (int index = 0; index < 6; ++index)
            bytes.Put(0.0f);
        bytes.Put(uint32_t(1));
        bytes.Put(int32_t(10));
        for (int vertex = 0; vertex < 10; ++vertex)
            bytes.Put(float(vertex)).Put(0.0f).Put(0.0f);
        bytes.Put(int32_t(8));
        for (int vertex = 0; vertex < 8; ++vertex)
            bytes.Put(0.125f * float(vertex)).Put(1.0f);
        bytes.Put(int32_t(0));

        Mesh* mesh = NewMesh();
        const uint16_t indices[] = {0, 1, 2, 3};
        mesh->GetSharedData().indexBuffer.assign(reinterpret_cast<const uint8_t*>(indices),
                                                 reinterpret_cast<const uint8_t*>(indices) + 8);
        ASSERT_TRUE(ReadObjectWithTypeTree(*mesh, tree, bytes.Array(), bigEndian ? uint32_t(kSwapByteOrder) : 0u));
        EXPECT_STREQ(mesh->GetName(), "Old");
        EXPECT_EQ(mesh->GetVertexCount(), 10u);
        EXPECT_EQ(mesh->GetVertexData().GetChannelMask(),
                  (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0));
        EXPECT_EQ((mesh->GetVertexBegin() + 9).Get().x, 9.0f);
        EXPECT_EQ((mesh->GetUVAccessor(0) + 7).Get().x, 0.875f);
        EXPECT_EQ((mesh->GetUVAccessor(0) + 8).Get().x, 0.0f);
        EXPECT_EQ(Indices(*mesh), (std::vector<uint16_t>{0, 1, 2, 3}));
        ASSERT_EQ(mesh->GetSubMeshCount(), 1);
        EXPECT_EQ(mesh->GetSubMesh(0).topology, kPrimitiveTriangleStrip);

        // Read over two vertices without memory for the arrays: the vertices stay as they were.
        Mesh* held = NewMesh();
        SetPositions(*held, {{5, 5, 5}, {6, 6, 6}});
        ReportCapture capture;
        FailNextVertexDataAllocationForTests();
        ReadObjectWithTypeTree(*held, tree, bytes.Array(), bigEndian ? uint32_t(kSwapByteOrder) : 0u);
        EXPECT_TRUE(capture.Contains("Could not allocate memory: vertex data"));
        ASSERT_EQ(held->GetVertexCount(), 2u);
        EXPECT_EQ(held->GetVertexData().GetChannelMask(), 1u << kShaderChannelVertex);
        EXPECT_EQ(held->GetVertexBegin()[0], Vector3f(5, 5, 5));
        EXPECT_EQ(held->GetVertexBegin()[1], Vector3f(6, 6, 6));
    }
}

TEST_F(MeshSerializationTests, SubMeshesOutsideTheBuffersAreRefusedWithAReport)
{
    struct Case
    {
        uint32_t firstByte, indexCount, firstVertex, vertexCount;
        bool refused;
    };
    const Case cases[] = {
        {0, 6, 0, 4, false}, {2, 5, 1, 3, false}, {4, 5, 0, 4, true},           {1, 2, 0, 4, true},
        {14, 0, 0, 4, true}, {0, 6, 2, 3, true},  {0, 0xFFFFFFFFu, 0, 4, true}, {0, 6, 0xFFFFFFFFu, 2, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.firstByte * 1000 + test.indexCount);
        Mesh* mesh = NewMesh();
        FillMesh(*mesh);
        SubMesh& subMesh = mesh->GetSharedData().subMeshes[0];
        subMesh.firstByte = test.firstByte;
        subMesh.indexCount = test.indexCount;
        subMesh.firstVertex = test.firstVertex;
        subMesh.vertexCount = test.vertexCount;
        const dynamic_array<uint8_t> stored = Write(*mesh);
        Mesh* read = NewMesh();
        ReportCapture capture;
        ASSERT_TRUE(ReadObjectFromBuffer(*read, stored));
        EXPECT_EQ(capture.Contains("Mesh 'Quad': sub-mesh 0 lies outside its index or vertex buffer"), test.refused);
        EXPECT_EQ(read->GetSubMesh(0).indexCount, test.refused ? 0u : test.indexCount);
        EXPECT_EQ(read->GetSubMeshIndexCount(0), test.refused ? 0u : test.indexCount);
    }
}

// Sub-meshes added later start where the buffer ends, and strips are read in place as 16-bit indices: a stored
// buffer ending in half an index would put them at an odd byte (the address flavour aborts on such a read).
TEST_F(MeshSerializationTests, ABufferEndingInHalfAnIndexLosesItSoAddedSubMeshesStartOnAnIndex)
{
    Mesh* mesh = NewMesh();
    FillMesh(*mesh);
    MeshGeometryData& shared = mesh->GetSharedData();
    shared.indexBuffer.resize_uninitialized(7);
    shared.subMeshes[0].indexCount = 3;
    const dynamic_array<uint8_t> stored = Write(*mesh);

    Mesh* read = NewMesh();
    {
        ReportCapture capture;
        ASSERT_TRUE(ReadObjectFromBuffer(*read, stored));
        EXPECT_TRUE(
            capture.Contains("Mesh 'Quad': its index buffer of 7 bytes ends in half an index, which is dropped"))
            << capture.Finish();
    }
    EXPECT_EQ(Indices(*read), (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_EQ(read->GetSubMesh(0).indexCount, 3u);

    read->SetSubMeshCount(2, false);
    EXPECT_EQ(read->GetSubMesh(1).firstByte, 6u);
    const int32_t strip[] = {0, 1, 2, 3};
    ASSERT_TRUE(read->SetIndices(strip, 4, 1, kPrimitiveTriangleStrip));
    dynamic_array<int32_t> triangles(kMemTempAlloc);
    read->GetTriangles(triangles);
    EXPECT_EQ(std::vector<int32_t>(triangles.begin(), triangles.end()),
              (std::vector<int32_t>{0, 1, 2, 0, 1, 2, 2, 1, 3}));
}

TEST_F(MeshSerializationTests, AwakeFreesTheCpuCopyOfNonReadableUnskinnedMeshesOnly)
{
    struct Case
    {
        bool readable, skinned, keepVertices, keepIndices;
        bool vertexBytes, indices;
    };
    const Case cases[] = {
        {false, false, false, false, false, false}, {true, false, false, false, true, true},
        {false, true, false, false, true, true},    {false, false, true, false, true, false},
        {false, false, false, true, false, true},
    };
    for (const Case& test : cases) {
        Mesh* mesh = NewMesh();
        FillMesh(*mesh);
        if (!test.skinned)
            mesh->GetSharedData().skin.clear();
        mesh->SetIsReadable(test.readable);
        mesh->SetKeepVertices(test.keepVertices);
        mesh->SetKeepIndices(test.keepIndices);
        Mesh* read = NewMesh();
        ASSERT_TRUE(ReadObjectFromBuffer(*read, Write(*mesh)));
        read->AwakeAfterLoad(0);
        EXPECT_EQ(read->GetVertexData().GetDataPtr() != nullptr, test.vertexBytes);
        EXPECT_EQ(read->GetIndexCount() != 0, test.indices);
        EXPECT_EQ(read->GetVertexCount(), 4u);
        EXPECT_EQ(read->GetSubMesh(0).indexCount, 6u);
        EXPECT_EQ(read->GetBounds().m_Extent, Vector3f(0.5f, 0.5f, 0));
        EXPECT_EQ(read->GetVertexBegin() == read->GetVertexEnd(), !test.vertexBytes);
        EXPECT_EQ(read->GetVertexData().GetChannelMask(), 0x0Fu);
    }
}

// Writes the seeds of fuzz/MeshFuzz when ORBEL_WRITE_FUZZ_SEEDS names the folder to write to: a plain mesh in
// both byte orders, a compressed one and a compressed mesh alone.
TEST_F(MeshSerializationTests, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "set ORBEL_WRITE_FUZZ_SEEDS to a folder to write the seeds";
    auto save = [folder](const char* name, const dynamic_array<uint8_t>& bytes) { WriteFuzzSeed(folder, name, bytes); };
    Mesh* mesh = NewMesh();
    FillMesh(*mesh);
    mesh->GetSharedData().subMeshes[0].topology = kPrimitiveTriangleStrip;
    save("mesh-plain", Write(*mesh));
    save("mesh-plain-big", Write(*mesh, kSwapByteOrder));
    mesh->SetMeshCompression(3);
    save("mesh-compressed", Write(*mesh));
    CompressedMesh compressed;
    compressed.Compress(*mesh, GetMeshCompressionSettings(1));
    dynamic_array<uint8_t> alone(kMemTempAlloc);
    MemoryCacheWriter cache(alone);
    BinaryStreamWriter writer(0, 0);
    writer.SetCacheWriter(cache);
    writer.Transfer(compressed, "m_CompressedMesh");
    ASSERT_TRUE(writer.CompleteWriting());
    save("compressed-alone", alone);
}

TEST_F(MeshSerializationTests, AReadNeverWritesIntoGeometryOthersHold)
{
    Mesh* source = NewMesh();
    FillMesh(*source);
    const uint16_t reversed[] = {3, 1, 2, 2, 1, 0};
    std::memcpy(source->GetSharedData().indexBuffer.data(), reversed, sizeof reversed);
    const dynamic_array<uint8_t> bytes = Write(*source);

    for (const bool copyFails : {false, true}) {
        SCOPED_TRACE(copyFails ? "no copy can be made" : "a copy is made");
        Mesh* mesh = NewMesh();
        FillMesh(*mesh);
        MeshGeometryData* held = mesh->AcquireSharedData();
        const std::vector<uint16_t> before = Indices(*mesh);
        const std::vector<uint8_t> vertices = VertexBytes(*mesh);
        if (copyFails)
            FailNextVertexDataAllocationForTests();
        {
            MemoryCacheReader cache(bytes);
            BinaryStreamReader reader(0);
            reader.GetCache().InitRead(cache, 0, bytes.size());
            mesh->VirtualTransferRead(reader);
        }
        EXPECT_NE(&mesh->GetSharedData(), held);
        EXPECT_EQ(Indices(*mesh), std::vector<uint16_t>(std::begin(reversed), std::end(reversed)));
        EXPECT_EQ(held->indexBuffer.size(), before.size() * 2);
        EXPECT_EQ(std::memcmp(held->indexBuffer.data(), before.data(), before.size() * 2), 0);
        ASSERT_EQ(held->vertexData.GetDataSize(), vertices.size());
        EXPECT_EQ(std::memcmp(held->vertexData.GetDataPtr(), vertices.data(), vertices.size()), 0);
        held->Release();
    }
}
