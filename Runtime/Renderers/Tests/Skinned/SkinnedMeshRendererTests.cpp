#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Utilities/AnimationBinding.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Renderers/Tests/Support/MeshRendererFixture.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"
#include "Runtime/Serialize/TypeTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace skinned_mesh_renderer_tests {

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}


// Skinned renderers on the recording device: a strip of vertices along x, vertex i weighted fully to bone
// i % bones, identity bind poses, and blend-shape channels that move vertex 0 along y.
class SkinnedRendererTest : public MeshRendererTest
{
protected:
    void SetUp() override
    {
        MeshRendererTest::SetUp();
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        MeshRendererTest::TearDown();
        SetGfxDevice(nullptr);
    }

    Mesh* NewSkinnedMesh(int vertexCount, int boneCount, const std::vector<const char*>& channels = {})
    {
        Mesh* mesh = Produce<Mesh>();
        VertexData& data = mesh->GetVertexData();
        const uint32_t mask =
            (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTangent);
        EXPECT_TRUE(data.Resize(uint32_t(vertexCount), mask, 0, kSkinnedStreamsLayout, kDefaultChannelFormats));
        for (int i = 0; i < vertexCount; ++i) {
            uint32_t stride = 0;
            const float position[3] = {float(i), 0, 0};
            const float normal[3] = {0, 1, 0};
            const float tangent[4] = {1, 0, 0, -1};
            std::memcpy(data.GetChannelData(kShaderChannelVertex, uint32_t(i), stride), position, sizeof(position));
            std::memcpy(data.GetChannelData(kShaderChannelNormal, uint32_t(i), stride), normal, sizeof(normal));
            std::memcpy(data.GetChannelData(kShaderChannelTangent, uint32_t(i), stride), tangent, sizeof(tangent));
        }
        MeshGeometryData& shared = mesh->GetSharedData();
        shared.subMeshes.clear();
        SubMesh subMesh;
        subMesh.indexCount = 3;
        subMesh.vertexCount = uint32_t(vertexCount);
        shared.subMeshes.push_back(subMesh);
        const uint16_t indices[3] = {0, 1, 2};
        shared.indexBuffer.resize_initialized(sizeof(indices));
        std::memcpy(shared.indexBuffer.data(), indices, sizeof(indices));
        for (int b = 0; b < boneCount; ++b) {
            Matrix4x4f identity;
            identity.SetIdentity();
            shared.bindPoses.push_back(identity);
            mesh->GetBoneNameHashes().push_back(ComputeStringCRC32(("bone" + std::to_string(b)).c_str()));
        }
        for (int i = 0; i < vertexCount && boneCount > 0; ++i)
            shared.skin.push_back(BoneInfluence{{1, 0, 0, 0}, {i % boneCount, 0, 0, 0}});
        BlendShapeData& shapes = mesh->GetBlendShapeData();
        for (const char* name : channels) {
            MeshBlendShapeChannel channel;
            channel.name.Set(name, kMemDynamicArray);
            channel.nameHash = ComputeStringCRC32(name);
            channel.frameIndex = int32_t(shapes.shapes.size());
            channel.frameCount = 1;
            MeshBlendShape shape;
            shape.firstVertex = uint32_t(shapes.vertices.size());
            shape.vertexCount = 1;
            BlendShapeVertex vertex;
            vertex.vertex = Vector3f(0, 1, 0);
            vertex.index = 0;
            shapes.vertices.push_back(vertex);
            shapes.shapes.push_back(shape);
            shapes.fullWeights.push_back(100.0f);
            shapes.channels.push_back(channel);
        }
        mesh->SetBounds(AABB(Vector3f(1, 0, 0), Vector3f(1, 0, 0)));
        return mesh;
    }

    // A renderer on its own game object with bones placed at the given positions.
    SkinnedMeshRenderer* NewRenderer(Mesh* mesh, const std::vector<Vector3f>& bonePositions)
    {
        GameObject* gameObject = CreateGameObject("skinned");
        auto* renderer = Add<SkinnedMeshRenderer>(gameObject, "SkinnedMeshRenderer");
        renderer->SetMesh(mesh);
        dynamic_array<PPtr<Transform>> bones(kMemDynamicArray);
        for (const Vector3f& position : bonePositions) {
            GameObject* bone = CreateGameObject("bone");
            bone->QueryTransform()->SetPosition(position);
            bones.push_back(PPtr<Transform>(bone->QueryTransform()));
        }
        renderer->SetBones(bones);
        return renderer;
    }

    // The first stream's positions as the output buffer holds them after the pending fill finished.
    std::vector<Vector3f> OutputPositions(SkinnedMeshRenderer& renderer, int vertexCount, int stride)
    {
        m_Device.FinishAllBufferFillJobs();
        std::vector<Vector3f> positions;
        auto* buffer = static_cast<RecordingGfxBuffer*>(renderer.GetOutputBuffer());
        if (!buffer || buffer->bytes.size() < size_t(vertexCount * stride))
            return positions;
        for (int i = 0; i < vertexCount; ++i) {
            Vector3f p;
            std::memcpy(&p, buffer->bytes.data() + size_t(i * stride), sizeof(p));
            positions.push_back(p);
        }
        return positions;
    }

    RecordingGfxDevice m_Device;
};

using SkinnedBlendShapeWeights = SkinnedRendererTest;

TEST_F(SkinnedBlendShapeWeights, ReadPastTheStoredWeightsAndGrowOnlyWithinTheChannels)
{
    SkinnedMeshRenderer* renderer = NewRenderer(NewSkinnedMesh(3, 0, {"Open", "Wide", "Shut"}), {});
    EXPECT_EQ(renderer->GetBlendShapeWeight(2), 0.0f) << "no weights stored yet";
    {
        ReportCapture capture;
        renderer->SetBlendShapeWeight(3, 1.0f);
        EXPECT_TRUE(capture.Contains("Array index (3) is out of bounds (size=3)"));
    }
    EXPECT_TRUE(renderer->GetBlendShapeWeights().empty()) << "a refused index changes nothing";
    renderer->SetBlendShapeWeight(2, 250.0f);
    ASSERT_EQ(renderer->GetBlendShapeWeights().size(), 3u);
    EXPECT_EQ(renderer->GetBlendShapeWeight(2), 250.0f) << "stored without clamping";
    EXPECT_EQ(renderer->GetBlendShapeWeight(0), 0.0f);
    EXPECT_EQ(renderer->GetActiveBlendShapeCount(), 3);
    renderer->SetBlendShapeWeight(2, 0.0001f);
    renderer->SetBlendShapeWeight(0, 0.0002f);
    EXPECT_EQ(renderer->GetActiveBlendShapeCount(), 1) << "a weight of exactly 0.0001 is inactive";
}

TEST_F(SkinnedBlendShapeWeights, AMeshWithoutBonesIsOnlyBlended)
{
    SkinnedMeshRenderer* renderer = NewRenderer(NewSkinnedMesh(3, 0, {"Open"}), {});
    renderer->SetBlendShapeWeight(0, 50.0f);
    ASSERT_TRUE(renderer->SkinForRendering());
    const std::vector<Vector3f> positions = OutputPositions(*renderer, 3, 40);
    ASSERT_EQ(positions.size(), 3u);
    EXPECT_FLOAT_EQ(positions[0].y, 0.5f);
    EXPECT_FLOAT_EQ(positions[2].x, 2.0f) << "no bone moved anything";
}

using SkinnedBones = SkinnedRendererTest;

TEST_F(SkinnedBones, ThePassSkinsVisibleRenderersOnTheCpuIntoTheirOutputBuffers)
{
    SkinnedMeshRenderer* renderer = NewRenderer(NewSkinnedMesh(3, 2), {Vector3f(0, 2, 0), Vector3f(0, 0, 5)});
    renderer->HandleBecameVisible();
    ASSERT_TRUE(renderer->NeedsSkin());
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes();
    EXPECT_FALSE(renderer->NeedsSkin());
    EXPECT_EQ(m_Device.CountCalls("SkinOnGpu"), 0);
    const std::vector<Vector3f> positions = OutputPositions(*renderer, 3, 40);
    ASSERT_EQ(positions.size(), 3u);
    EXPECT_FLOAT_EQ(positions[0].y, 2.0f);
    EXPECT_FLOAT_EQ(positions[1].z, 5.0f);
    EXPECT_FLOAT_EQ(positions[2].x, 2.0f);
    EXPECT_FLOAT_EQ(positions[2].y, 2.0f);
    renderer->HandleBecameInvisible();
    m_Device.ClearCalls();
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes();
    EXPECT_EQ(m_Device.CountCalls("BeginBufferWrite"), 0) << "an invisible renderer is not skinned";
}

// A mesh a script edits after its renderer was made has not reached the device: the skin replaces only its first
// stream, so the draw must still find the mesh's own indices (without them a draw of the bare vertices lands as
// slivers nobody sees).
TEST_F(SkinnedBones, AMeshEditedAtRunTimeIsUploadedBeforeItsSkinIsDrawn)
{
    Mesh* mesh = NewSkinnedMesh(3, 2);
    SkinnedMeshRenderer* renderer = NewRenderer(mesh, {Vector3f(0, 2, 0), Vector3f(0, 0, 5)});
    const uint16_t indices[3] = {2, 1, 0};
    ASSERT_TRUE(mesh->SetIndices16(indices, 3, 0, 0));
    renderer->HandleBecameVisible();
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes();
    ShaderPassContext context;
    renderer->Render(0, nullptr, context);
    ASSERT_EQ(m_Device.draws.size(), 1u);
    ASSERT_NE(m_Device.draws[0].indexBuffer, nullptr);
    EXPECT_EQ(m_Device.DrawnIndices(m_Device.draws[0]), (std::vector<uint16_t>{2, 1, 0}));
    ASSERT_FALSE(m_Device.draws[0].streams.empty());
    EXPECT_EQ(m_Device.draws[0].streams[0].buffer, renderer->GetOutputBuffer());
}

TEST_F(SkinnedBones, BoneInfluencesPastTheBonesAreRefused)
{
    Mesh* mesh = NewSkinnedMesh(3, 2);
    mesh->GetSharedData().skin[1].boneIndex[0] = 5;
    SkinnedMeshRenderer* renderer = NewRenderer(mesh, {Vector3f(), Vector3f()});
    ReportCapture capture;
    EXPECT_FALSE(renderer->SkinForRendering());
    EXPECT_TRUE(capture.Contains("Bone influences do not match bones."));
}

TEST_F(SkinnedBones, AStoredSkinShorterThanTheVerticesIsNotSkinned)
{
    Mesh* mesh = NewSkinnedMesh(3, 2, {"Open"});
    mesh->GetSharedData().skin.pop_back();
    SkinnedMeshRenderer* renderer = NewRenderer(mesh, {Vector3f(0, 5, 0), Vector3f(0, 5, 0)});
    SkinJob* job = renderer->PrepareSkin(kSkinLeaveOutputBuffer);
    ASSERT_NE(job, nullptr) << "blend shapes only";
    EXPECT_EQ(job->boneCount, 0);
    EXPECT_EQ(job->skinMatrices, nullptr);
    ReleaseSkinJob(job);
}

TEST_F(SkinnedBones, HashesAndBindPosesOfDifferentCountsReportOncePerAttemptAndDrawTheBindPose)
{
    Mesh* mesh = NewSkinnedMesh(3, 2, {"Open"});
    mesh->GetBoneNameHashes().pop_back();
    SkinnedMeshRenderer* renderer = NewRenderer(mesh, {});
    ReportCapture capture;
    SkinJob* job = renderer->PrepareSkin(kSkinLeaveOutputBuffer);
    ASSERT_NE(job, nullptr) << "prepared without skinning";
    EXPECT_EQ(job->boneCount, 0);
    ReleaseSkinJob(job);
    EXPECT_FALSE(renderer->IsBoundToAnimator());
    EXPECT_EQ(CountOf(capture.Finish(), "Bones do not match bindpose."), 1u);
}

TEST_F(SkinnedBones, ZeroActiveBlendShapesTakeTheGpuWhenAllowedAndOneWeightTheCpu)
{
    RecordingGfxDevice& device = m_Device;
    const bool hadGpuSkinning = GetGpuCaps().hasGPUSkinning;
    GetGpuCaps().hasGPUSkinning = true;
    // The object model's fixture registers a stand-in under the settings' class ID: the real class is made here.
    auto* settings = static_cast<PlayerSettings*>(
        Object::IssueInstanceID(ProduceInstance<PlayerSettings>(kMemBaseObject, ObjectCreationMode::Default)));
    ASSERT_NE(settings, nullptr);
    settings->gpuSkinning = true;
    ManagerContext::Get().SetManager(ManagerContext::kPlayerSettings, settings);

    SkinnedMeshRenderer* renderer = NewRenderer(NewSkinnedMesh(3, 2, {"Open"}), {Vector3f(), Vector3f()});
    renderer->AwakeAfterLoad(0);
    renderer->HandleBecameVisible();
    device.ClearCalls();
    device.GetFrameStats() = GfxDeviceStats();
    device.GetFrameStats().recording = true;
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes();
    // The GPU skin counts as one draw of its 3 vertices in the frame statistics.
    EXPECT_EQ(device.GetFrameStats().draws.calls, 1);
    EXPECT_EQ(device.GetFrameStats().draws.ranges, 1);
    EXPECT_EQ(device.GetFrameStats().draws.vertices, 3);
    EXPECT_EQ(device.GetFrameStats().draws.triangles, 3);
    device.GetFrameStats().recording = false;
    const std::vector<std::string> gpu = device.TakeCalls();
    const auto poses = std::find(gpu.begin(), gpu.end(), "UpdateSkinBonePoses 2");
    ASSERT_NE(poses, gpu.end());
    EXPECT_TRUE(std::find_if(poses, gpu.end(), [](const std::string& call) {
                    return call.rfind("SkinOnGpu 3,4,", 0) == 0;
                }) != gpu.end());

    renderer->SetBlendShapeWeight(0, 0.5f);
    renderer->HandleBecameVisible();
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes();
    EXPECT_EQ(device.CountCalls("SkinOnGpu"), 0) << "an active blend shape skins on the CPU";
    EXPECT_GT(device.CountCalls("BeginBufferWrite"), 0);
    device.FinishAllBufferFillJobs();
    ManagerContext::Get().SetManager(ManagerContext::kPlayerSettings, nullptr);
    GetGpuCaps().hasGPUSkinning = hadGpuSkinning;
}

using SkinnedBake = SkinnedRendererTest;

TEST_F(SkinnedBake, WithoutAMeshTheTargetIsUntouchedElseItGetsTheSkinnedGeometry)
{
    SkinnedMeshRenderer* empty = NewRenderer(nullptr, {});
    Mesh* target = NewMesh(Box(0, 0, 0, 1));
    const uint32_t before = target->GetVertexCount();
    empty->BakeMesh(*target);
    EXPECT_EQ(target->GetVertexCount(), before);
    EXPECT_EQ(target->GetBounds().m_Extent.x, 1.0f);

    Mesh* source = NewSkinnedMesh(3, 2);
    SkinnedMeshRenderer* renderer = NewRenderer(source, {Vector3f(0, 3, 0), Vector3f(0, 3, 0)});
    GameObject* root = CreateGameObject("root");
    root->QueryTransform()->SetPosition(Vector3f(0, 0, 9));
    renderer->SetRootBoneReference(PPtr<Transform>(root->QueryTransform()));
    renderer->BakeMesh(*target);
    EXPECT_EQ(renderer->GetRootBoneReference().GetInstanceID(), root->QueryTransform()->GetInstanceID());
    ASSERT_EQ(target->GetVertexCount(), 3u);
    std::vector<Vector3f> positions(3);
    target->GetVertices(positions.data());
    EXPECT_FLOAT_EQ(positions[2].x, 2.0f);
    EXPECT_FLOAT_EQ(positions[2].y, 3.0f) << "baked against the renderer's own transform, not the root bone";
    EXPECT_EQ(target->GetSubMeshCount(), 1);
    EXPECT_EQ(target->GetIndexCount(), 3u);
    EXPECT_TRUE(target->GetSharedData().skin.empty());
}

using SkinnedStorage = SkinnedRendererTest;

std::vector<uint8_t> StoredBytes(Object& object, uint32_t flags = 0)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    EXPECT_TRUE(WriteObjectToBuffer(object, buffer, kSkipGameObject | flags));
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

TEST_F(SkinnedStorage, RoundTripReproducesTheBytesAndTheTreeListsTheFieldsInOrder)
{
    Mesh* mesh = NewSkinnedMesh(3, 2, {"Open", "Wide"});
    SkinnedMeshRenderer* source = NewRenderer(mesh, {Vector3f(), Vector3f(1, 0, 0)});
    source->SetQuality(2);
    source->SetUpdateWhenOffscreen(true);
    source->SetBlendShapeWeight(1, 42.0f);
    source->SetLocalBounds(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
    const std::vector<uint8_t> bytes = StoredBytes(*source);

    auto* copy = Produce<SkinnedMeshRenderer>();
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(bytes.data(), bytes.data() + bytes.size());
    ASSERT_TRUE(ReadObjectFromBuffer(*copy, buffer, kSkipGameObject));
    EXPECT_EQ(StoredBytes(*copy), bytes);
    EXPECT_EQ(copy->GetQuality(), 2);
    EXPECT_TRUE(copy->GetUpdateWhenOffscreen());
    EXPECT_EQ(copy->GetBones().size(), 2u);
    EXPECT_EQ(copy->GetBlendShapeWeights().size(), 2u);
    EXPECT_FALSE(copy->IsStoredBoundsDirty());
    EXPECT_EQ(copy->GetStoredBounds().m_Extent.z, 6.0f);

    // The other byte order: every field swapped, read back to the same values and bytes.
    const std::vector<uint8_t> swapped = StoredBytes(*source, kSwapByteOrder);
    EXPECT_NE(swapped, bytes);
    auto* swappedCopy = Produce<SkinnedMeshRenderer>();
    buffer.assign(swapped.data(), swapped.data() + swapped.size());
    ASSERT_TRUE(ReadSwappedObjectFromBuffer(*swappedCopy, buffer, kSkipGameObject));
    EXPECT_EQ(StoredBytes(*swappedCopy, kSwapByteOrder), swapped);
    EXPECT_EQ(StoredBytes(*swappedCopy), bytes);
    EXPECT_EQ(swappedCopy->GetBlendShapeWeights()[1], 42.0f);

    TypeTree tree;
    GenerateTypeTree(*source, tree);
    const TypeTreeIterator rootNode(&tree, 0);
    EXPECT_EQ(rootNode.Node().m_Version, SkinnedMeshRenderer::kStoredVersion);
    std::vector<std::string> names;
    for (TypeTreeIterator child = rootNode.FirstChild(); !child.IsNull(); child = child.NextSibling())
        names.push_back(child.Name());
    const std::vector<std::string> tail = {
        "m_Quality",  "m_UpdateWhenOffscreen", "m_Mesh", "m_Bones", "m_BlendShapeWeights", "m_RootBone", "m_AABB",
        "m_DirtyAABB"};
    ASSERT_GE(names.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(names.end() - long(tail.size()), names.end()), tail);
}

TEST_F(SkinnedStorage, AnOlderMeshFieldNameIsReadAsTheMesh)
{
    Mesh* stored = NewSkinnedMesh(3, 2);
    SkinnedMeshRenderer* source = NewRenderer(stored, {Vector3f(), Vector3f(1, 0, 0)});
    TypeTree tree;
    GenerateTypeTree(*source, tree);
    RenameField(tree, "m_Mesh", "m_LodMesh");
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(*source, bytes));
    auto* copy = Produce<SkinnedMeshRenderer>();
    ASSERT_TRUE(ReadObjectWithTypeTree(*copy, tree, bytes));
    EXPECT_EQ(copy->GetMesh(), stored);

    const auto* mesh = GetRenamedFieldRegistry().FindOldNames("SkinnedMeshRenderer", "m_Mesh");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->count(EngineString("m_LodMesh")), 1u);
    const auto* animation =
        GetRenamedFieldRegistry().FindOldNames("SkinnedMeshRenderer", "m_DisableAnimationWhenOffscreen");
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->count(EngineString("m_Animation")), 1u);
}

TEST_F(SkinnedStorage, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "ORBEL_WRITE_FUZZ_SEEDS is not set";
    Mesh* mesh = NewSkinnedMesh(4, 2, {"Open", "Wide"});
    SkinnedMeshRenderer* renderer = NewRenderer(mesh, {Vector3f(), Vector3f(0, 1, 0)});
    renderer->SetBlendShapeWeight(1, 60.0f);
    renderer->SetUpdateWhenOffscreen(true);
    const std::pair<const char*, Object*> objects[] = {{"renderer", renderer}, {"mesh", mesh}};
    for (const auto& [name, object] : objects) {
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        buffer.push_back(0);
        buffer.push_back(object == mesh ? 1 : 0);
        dynamic_array<uint8_t> stored(kMemTempAlloc);
        ASSERT_TRUE(WriteObjectToBuffer(*object, stored));
        buffer.insert(buffer.end(), stored.begin(), stored.end());
        WriteFuzzSeed(folder, name, buffer);
    }
}

using SkinnedWeightBinding = SkinnedRendererTest;

TEST_F(SkinnedWeightBinding, CurvesBindChannelsByNameHashAndStoredPathsMapBothWays)
{
    SkinnedMeshRenderer* renderer = NewRenderer(NewSkinnedMesh(3, 0, {"Shut", "Open", "Wide", "Blink"}), {});
    CustomBindingHandler& handler = GetBlendShapeWeightBinding();
    GenericBinding binding;
    EXPECT_FALSE(handler.GenerateBinding("blendShape.Open", true, binding)) << "reference curves are refused";
    EXPECT_FALSE(handler.GenerateBinding("m_Quality", false, binding));
    ASSERT_TRUE(handler.GenerateBinding("blendShape.Open", false, binding));
    EXPECT_EQ(binding.attribute, ComputeStringCRC32("Open"));
    BoundProperty bound;
    bound.targetObject = renderer;
    EXPECT_EQ(handler.BindValue(*renderer, binding, bound), kBoundFloatValue);
    EXPECT_EQ(bound.handlerData, 1);
    handler.SetFloatValue(bound, 30.0f);
    EXPECT_EQ(renderer->GetBlendShapeWeight(1), 30.0f);
    EXPECT_EQ(handler.GetFloatValue(bound), 30.0f);
    binding.attribute = ComputeStringCRC32("Missing");
    EXPECT_EQ(handler.BindValue(*renderer, binding, bound), kBindingFailed);

    EXPECT_EQ(std::string(BlendShapeAttributeForSerializedPath(*renderer, "m_BlendShapeWeights.Array.data[3]").c_str()),
              "blendShape.Blink");
    EXPECT_EQ(std::string(BlendShapeAttributeForSerializedPath(*renderer, "m_BlendShapeWeights.Array.data[4]").c_str()),
              "");
    EXPECT_EQ(std::string(SerializedPathForBlendShapeChannel(3).c_str()), "m_BlendShapeWeights.Array.data[3]");
}

} // namespace skinned_mesh_renderer_tests
