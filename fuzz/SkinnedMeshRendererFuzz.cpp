// Reads a skinned mesh renderer or a skinned mesh with blend shapes (the first two bytes choose) from arbitrary bytes
// in both byte orders and skins what it read: the renderer over a mesh of two bones and two blend-shape channels,
// the mesh under a renderer with eight bones. Blend-shape weights, bone indices, frames, channels and vertex
// layouts come from the bytes: none may make the skinning read or write outside its arrays.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"

#include <vector>

namespace {
constexpr int kFuzzBones = 8;

void RegisterSkinnedClasses()
{
    RegisterRendererClassCallbacks();
    RegisterMeshClassCallbacks();
    RegisterSkinnedMeshRendererClassCallbacks();
    RegisterMaterialClassCallbacks();
}

// A strip of four vertices (position, normal) on two bones, with two one-frame channels.
Mesh& GetFuzzMesh()
{
    static Mesh* mesh = [] {
        auto* made = static_cast<Mesh*>(ProduceObject(Mesh::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        const uint32_t mask = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal);
        made->GetVertexData().Resize(4, mask, 0, kSkinnedStreamsLayout, kDefaultChannelFormats);
        MeshGeometryData& shared = made->GetSharedData();
        shared.subMeshes.resize(1);
        shared.subMeshes[0].indexCount = 0;
        Matrix4x4f identity;
        identity.SetIdentity();
        for (int bone = 0; bone < 2; ++bone) {
            shared.bindPoses.push_back(identity);
            made->GetBoneNameHashes().push_back(uint32_t(bone));
        }
        for (int vertex = 0; vertex < 4; ++vertex)
            shared.skin.push_back(BoneInfluence{{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}});
        BlendShapeData& shapes = made->GetBlendShapeData();
        for (int channel = 0; channel < 2; ++channel) {
            MeshBlendShapeChannel record;
            record.frameIndex = channel;
            record.frameCount = 1;
            shapes.channels.push_back(record);
            MeshBlendShape shape;
            shape.firstVertex = uint32_t(channel);
            shape.vertexCount = 1;
            shape.hasNormals = true;
            shapes.shapes.push_back(shape);
            BlendShapeVertex vertex;
            vertex.index = uint32_t(channel * 3);
            shapes.vertices.push_back(vertex);
            shapes.fullWeights.push_back(100.0f);
        }
        return made;
    }();
    return *mesh;
}

dynamic_array<PPtr<Transform>>& GetFuzzBones()
{
    static dynamic_array<PPtr<Transform>> bones = [] {
        dynamic_array<PPtr<Transform>> made(kMemDynamicArray);
        for (int bone = 0; bone < kFuzzBones; ++bone) {
            GameObject* gameObject = CreateGameObjectWithComponents("bone", "Transform", nullptr);
            gameObject->QueryTransform()->SetPosition(Vector3f(float(bone), 1.0f, 0.0f));
            made.push_back(PPtr<Transform>(gameObject->QueryTransform()));
        }
        return made;
    }();
    return bones;
}

// Skins the renderer's mesh into a buffer of its own size and bakes it into a second mesh.
void SkinOnce(SkinnedMeshRenderer& renderer)
{
    if (SkinJob* job = renderer.PrepareSkin(kSkinLeaveOutputBuffer)) {
        std::vector<uint8_t> destination(size_t(job->sourceStride) * size_t(job->vertexCount) + 1);
        job->destination = destination.data();
        job->freeAfterRun = false;
        RunSkinJob(*job);
        ReleaseSkinJob(job);
    }
    static Mesh* target =
        static_cast<Mesh*>(ProduceObject(Mesh::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    renderer.BakeMesh(*target);
}

void ExerciseRenderer(SkinnedMeshRenderer& renderer)
{
    DetachStoredComponent(renderer);
    renderer.SetMesh(&GetFuzzMesh());
    renderer.SetBones(GetFuzzBones());
    for (int channel = -1; channel <= 2; ++channel)
        renderer.SetBlendShapeWeight(channel, renderer.GetBlendShapeWeight(channel) + 1.0f);
    renderer.GetActiveBlendShapeCount();
    SkinOnce(renderer);
    renderer.SetMesh(nullptr);
}

void ExerciseMesh(Mesh& mesh)
{
    static SkinnedMeshRenderer* renderer = [] {
        GameObject* gameObject = CreateGameObjectWithComponents("skinned", "Transform", "SkinnedMeshRenderer", nullptr);
        return static_cast<SkinnedMeshRenderer*>(gameObject->FindComponentExactClass(SkinnedMeshRenderer::kClassID));
    }();
    renderer->SetMesh(&mesh);
    renderer->SetBones(GetFuzzBones());
    const int channels = int(mesh.GetBlendShapeData().channels.size());
    for (int channel = 0; channel < channels && channel < 64; ++channel)
        renderer->SetBlendShapeWeight(channel, float(channel * 37 % 250));
    SkinOnce(*renderer);
    renderer->SetMesh(nullptr);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!g_ObjectModelStarted)
        RunStartupCreateCallbacks();
    StartObjectModelOnce(RegisterSkinnedClasses);
    FuzzInput input(data, size);
    if (input.TakeFlag())
        ReadObjectInBothByteOrders<Mesh>(Mesh::kClassID, input.Rest(), input.RestSize(), ExerciseMesh);
    else
        ReadObjectInBothByteOrders<SkinnedMeshRenderer>(SkinnedMeshRenderer::kClassID, input.Rest(), input.RestSize(),
                                                        ExerciseRenderer);
    return 0;
}
