#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Renderers/Tests/Support/MeshRendererFixture.h"
#include "Runtime/Serialize/TypeTree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using MeshFilterTests = MeshRendererTest;

TEST_F(MeshFilterTests, StoredFormAndTheOlderFieldName)
{
    Mesh* mesh = NewMesh(Box(0, 0, 0, 1));
    GameObject* gameObject = CreateGameObject("filtered");
    MeshFilter* filter = Add<MeshFilter>(gameObject, "MeshFilter");
    filter->SetSharedMesh(PPtr<Mesh>(mesh));

    TypeTree tree;
    GenerateTypeTree(*filter, tree);
    TypeTreeIterator root(&tree, 0);
    EXPECT_STREQ(root.Type(), "MeshFilter");
    TypeTreeIterator field = root.FirstChild().NextSibling();
    ASSERT_FALSE(field.IsNull());
    EXPECT_STREQ(field.Name(), "m_Mesh");
    EXPECT_STREQ(field.Type(), "PPtr<Mesh>");
    EXPECT_EQ(field.Node().m_MetaFlag, MeshFilter::kMeshMetaFlags);
    EXPECT_TRUE(field.NextSibling().IsNull());

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(*filter, bytes));
    struct Mode
    {
        const char* name;
        bool renamed;
    };
    for (const Mode mode : {Mode{"binary", false}, Mode{"type tree", false}, Mode{"older name", true}}) {
        SCOPED_TRACE(mode.name);
        MeshFilter* copy = Produce<MeshFilter>();
        if (std::string(mode.name) == "binary") {
            ASSERT_TRUE(ReadObjectFromBuffer(*copy, bytes));
        } else {
            TypeTree stored;
            GenerateTypeTree(*filter, stored);
            if (mode.renamed)
                RenameField(stored, "m_Mesh", "m_LodMesh");
            ASSERT_TRUE(ReadObjectWithTypeTree(*copy, stored, bytes));
        }
        EXPECT_EQ(copy->GetSharedMesh(), PPtr<Mesh>(mesh));
    }
    MeshFilter* copied = Produce<MeshFilter>();
    ASSERT_TRUE(CopySerialized(*filter, *copied));
    EXPECT_EQ(copied->GetSharedMesh(), PPtr<Mesh>(mesh));
}

TEST_F(MeshFilterTests, AssignTellsTheRendererOnlyWhenItsMeshDiffers)
{
    Mesh* batchMesh = NewMesh(Box(0, 0, 0, 1), {AABB(), AABB()});
    MeshRenderer* renderer = CreateMeshObject(batchMesh);
    auto* filter =
        static_cast<MeshFilter*>(renderer->GetGameObjectPtr()->FindComponentExactClass(MeshFilter::kClassID));
    renderer->SetSubsetIndex(0, 1);
    filter->AssignMeshToRenderer();
    EXPECT_TRUE(renderer->IsStaticBatched()) << "same mesh: the renderer is left alone";

    // A renderer whose reference names the mesh though the filter's is empty gets the empty one.
    filter->SetSharedMesh(PPtr<Mesh>());
    EXPECT_EQ(renderer->GetCachedMeshPointer(), nullptr);
    renderer->SetSharedMesh(PPtr<Mesh>(batchMesh));
    filter->AssignMeshToRenderer();
    EXPECT_EQ(renderer->GetCachedMesh(), PPtr<Mesh>());

    // Without a game object nothing happens.
    MeshFilter* loose = Produce<MeshFilter>();
    loose->AssignMeshToRenderer();
    EXPECT_EQ(loose->GetGameObjectPtr(), nullptr);
}

TEST_F(MeshFilterTests, AMeshReferenceToNothingOrAnotherClassReadsAsNoMesh)
{
    GameObject* gameObject = CreateGameObject("odd");
    MeshFilter* filter = Add<MeshFilter>(gameObject, "MeshFilter");
    MeshRenderer* renderer = Add<MeshRenderer>(gameObject, "MeshRenderer");
    for (int id : {gameObject->GetInstanceID(), 987654, -3}) {
        filter->SetSharedMesh(PPtr<Mesh>(id));
        EXPECT_EQ(renderer->GetCachedMeshPointer(), nullptr) << id;
        RenderNodeQueue queue;
        EXPECT_EQ(renderer->AddAsRenderNode(queue, 0, 0, 0), -1);
    }
}

TEST_F(MeshFilterTests, TheRendererStoresItsAdditionalStreamsLast)
{
    MeshRenderer* renderer = CreateMeshObject(NewMesh(Box(0, 0, 0, 1)));
    TypeTree tree;
    GenerateTypeTree(*renderer, tree);
    TypeTreeIterator root(&tree, 0);
    EXPECT_STREQ(root.Type(), "MeshRenderer");
    TypeTreeIterator last = root.LastChild();
    EXPECT_STREQ(last.Name(), "m_AdditionalVertexStreams");
    EXPECT_STREQ(last.Type(), "PPtr<Mesh>");
    EXPECT_EQ(last.Node().m_MetaFlag, 1u);
}

// Seeds of the mesh renderer fuzz program: two leading bytes choose the class (0 renderer, 1 filter).
TEST_F(MeshFilterTests, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "ORBEL_WRITE_FUZZ_SEEDS is not set";
    Mesh* mesh = NewMesh(Box(0, 0, 0, 1), {AABB(), AABB(), AABB()});
    MeshRenderer* plain = CreateMeshObject(mesh, 1, "plain");
    MeshRenderer* batched = CreateMeshObject(mesh, 3, "batched");
    for (int slot = 0; slot < 3; ++slot)
        batched->SetSubsetIndex(slot, 2 - slot);
    batched->SetAdditionalVertexStreams(mesh);
    auto* filter = static_cast<MeshFilter*>(plain->GetGameObjectPtr()->FindComponentExactClass(MeshFilter::kClassID));
    const std::pair<const char*, Object*> objects[] = {{"renderer", plain}, {"batched", batched}, {"filter", filter}};
    for (const auto& [name, object] : objects) {
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        buffer.push_back(0);
        buffer.push_back(object == filter ? 1 : 0);
        dynamic_array<uint8_t> stored(kMemTempAlloc);
        ASSERT_TRUE(WriteObjectToBuffer(*object, stored));
        buffer.insert(buffer.end(), stored.begin(), stored.end());
        WriteFuzzSeed(folder, name, buffer);
    }
}
