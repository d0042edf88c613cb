#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Renderers/Tests/Support/MeshRendererFixture.h"
#include "Runtime/Serialize/TypeTree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using MeshFilterTests = MeshRendererTest;

namespace {
// Stands in for the legacy particle area's mesh emitter (class 87) and a class derived from it: a mesh reference.
class TestMeshEmitter : public Component
{
public:
    static constexpr int kClassID = MeshFilter::kMeshEmitterClassID;
    TestMeshEmitter(int label, ObjectCreationMode mode) : Component(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }

    PPtr<Mesh> mesh;
    int sets = 0;
};
class TestDerivedEmitter : public TestMeshEmitter
{
public:
    static constexpr int kClassID = 324; // unused by the engine
    using TestMeshEmitter::TestMeshEmitter;
    int GetClassIDVirtual() const override { return kClassID; }
};

class MeshFilterHandOverTests : public MeshRendererTest
{
protected:
    void SetUp() override
    {
        MeshRendererTest::SetUp();
        RegisterObjectClass(TestMeshEmitter::kClassID, Component::kClassID, "MeshParticleEmitter",
                            sizeof(TestMeshEmitter), &ProduceInstance<TestMeshEmitter>, false, false);
        RegisterObjectClass(TestDerivedEmitter::kClassID, TestMeshEmitter::kClassID, "TestDerivedEmitter",
                            sizeof(TestDerivedEmitter), &ProduceInstance<TestDerivedEmitter>, false, false);
        RegisterAllClasses();
        MeshEmitterAccess access;
        access.getMesh = [](Component& emitter) { return static_cast<TestMeshEmitter&>(emitter).mesh; };
        access.setMesh = [](Component& emitter, PPtr<Mesh> mesh) {
            auto& own = static_cast<TestMeshEmitter&>(emitter);
            own.mesh = mesh;
            ++own.sets;
        };
        MeshFilter::SetMeshEmitterAccess(access);
    }
    void TearDown() override
    {
        MeshFilter::SetMeshEmitterAccess(MeshEmitterAccess());
        MeshRendererTest::TearDown();
    }
};
} // namespace

TEST_F(MeshFilterTests, TheFiltersOwnMeshIsMadeOnceNamedAfterItsSourceAndHandedToTheRenderer)
{
    Mesh* shared = NewMesh(Box(0, 0, 0, 1));
    shared->SetName("Rock");
    MeshRenderer* renderer = CreateMeshObject(shared);
    auto* filter =
        static_cast<MeshFilter*>(renderer->GetGameObjectPtr()->FindComponentExactClass(MeshFilter::kClassID));
    Mesh* own = filter->GetInstantiatedMesh();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, shared);
    EXPECT_STREQ(own->GetName(), "Rock Instance");
    EXPECT_EQ(own->GetVertexCount(), shared->GetVertexCount());
    EXPECT_EQ(filter->GetSharedMesh(), PPtr<Mesh>(own));
    EXPECT_EQ(renderer->GetCachedMeshPointer(), own);
    EXPECT_EQ(filter->GetInstantiatedMesh(), own);
    EXPECT_STREQ(shared->GetName(), "Rock");

    // Without a mesh the filter gets an empty one of its own.
    GameObject* bare = CreateGameObject("bare");
    MeshFilter* empty = Add<MeshFilter>(bare, "MeshFilter");
    Mesh* made = empty->GetInstantiatedMesh();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetVertexCount(), 0u);
    EXPECT_EQ(empty->GetSharedMesh(), PPtr<Mesh>(made));
}

TEST_F(MeshFilterHandOverTests, ASetMeshReachesAMeshRendererOfExactlyItsClassAndTheMeshEmitter)
{
    Mesh* mesh = NewMesh(Box(0, 0, 0, 1));
    GameObject* skinnedObject = CreateGameObject("skinned");
    MeshFilter* skinnedFilter = Add<MeshFilter>(skinnedObject, "MeshFilter");
    auto* skinned = Add<SkinnedMeshRenderer>(skinnedObject, "SkinnedMeshRenderer");
    skinnedFilter->SetSharedMesh(PPtr<Mesh>(mesh));
    EXPECT_EQ(skinned->GetMesh(), nullptr);

    for (const char* emitterClass : {"MeshParticleEmitter", "TestDerivedEmitter"}) {
        SCOPED_TRACE(emitterClass);
        GameObject* gameObject = CreateGameObject("emitting");
        MeshFilter* filter = Add<MeshFilter>(gameObject, "MeshFilter");
        MeshRenderer* renderer = Add<MeshRenderer>(gameObject, "MeshRenderer");
        EngineString error;
        auto* emitter = static_cast<TestMeshEmitter*>(AddComponentByName(*gameObject, emitterClass, &error));
        ASSERT_NE(emitter, nullptr) << error;
        filter->SetSharedMesh(PPtr<Mesh>(mesh));
        EXPECT_EQ(renderer->GetCachedMeshPointer(), mesh);
        EXPECT_EQ(emitter->mesh, PPtr<Mesh>(mesh));
        // Assigning again tells only a receiver whose mesh differs.
        const int sets = emitter->sets;
        filter->AssignMeshToRenderer();
        EXPECT_EQ(emitter->sets, sets);
        emitter->mesh = PPtr<Mesh>();
        filter->AssignMeshToRenderer();
        EXPECT_EQ(emitter->mesh, PPtr<Mesh>(mesh));
    }
}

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
