// Reads a cloth or a mesh (the first byte chooses) from arbitrary bytes in both byte orders and simulates it for a few
// frames: the cloth's stored values on a sheet of 4 x 4 vertices, or the mesh under a cloth of the stored defaults.
// Coefficients (NaN, 0, the largest float), collider lists naming anything, settings out of range, fade times of 0,
// indices past the vertices and more positions than 16-bit particles reach come from the bytes: none may make the
// cloth read or write outside its arrays, divide by a stored zero or hand the kit a value it refuses.
#include "fuzz/FuzzSupport.h"

#include "Platform/PhysicsKit/PhysicsKitStandIn.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"

#include <cstring>
#include <vector>

namespace {
constexpr int kSide = 4;
constexpr int kFrames = 6;

void RegisterClothClasses()
{
    RegisterRendererClassCallbacks();
    RegisterMeshClassCallbacks();
    RegisterSkinnedMeshRendererClassCallbacks();
    RegisterMaterialClassCallbacks();
    RegisterPlayerClassCallbacks();
}

// A readable sheet of kSide x kSide vertices (position, normal) in the x-z plane.
Mesh& SheetMesh()
{
    static Mesh* mesh = [] {
        auto* made = static_cast<Mesh*>(ProduceObject(Mesh::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        const uint32_t mask = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal);
        VertexData& data = made->GetVertexData();
        data.Resize(kSide * kSide, mask, 0, kSkinnedStreamsLayout, kDefaultChannelFormats);
        for (int i = 0; i < kSide * kSide; ++i) {
            uint32_t stride = 0;
            const float position[3] = {-float(i % kSide) / (kSide - 1), 0, -float(i / kSide) / (kSide - 1)};
            const float normal[3] = {0, 1, 0};
            std::memcpy(data.GetChannelData(kShaderChannelVertex, uint32_t(i), stride), position, sizeof position);
            std::memcpy(data.GetChannelData(kShaderChannelNormal, uint32_t(i), stride), normal, sizeof normal);
        }
        std::vector<uint16_t> indices;
        for (int j = 0; j + 1 < kSide; ++j)
            for (int i = 0; i + 1 < kSide; ++i) {
                const uint16_t a = uint16_t(j * kSide + i), b = uint16_t(a + 1), c = uint16_t(a + kSide);
                indices.insert(indices.end(), {c, b, a, c, uint16_t(c + 1), b});
            }
        MeshGeometryData& shared = made->GetSharedData();
        shared.subMeshes.resize(1);
        shared.subMeshes[0].indexCount = uint32_t(indices.size());
        shared.subMeshes[0].vertexCount = kSide * kSide;
        shared.indexBuffer.resize_initialized(indices.size() * sizeof(uint16_t));
        std::memcpy(shared.indexBuffer.data(), indices.data(), shared.indexBuffer.size());
        made->SetBounds(AABB(Vector3f(-0.5f, 0, -0.5f), Vector3f(0.5f, 0, 0.5f)));
        return made;
    }();
    return *mesh;
}

TimeManager& Time()
{
    static TimeManager* time = [] {
        auto* made = static_cast<TimeManager*>(
            ProduceObject(TimeManager::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        ManagerContext::Get().SetManager(ManagerContext::kTimeManager, made);
        made->ResetTime(true);
        made->SetCaptureFramerate(50);
        return made;
    }();
    return *time;
}

void StartPhysicsOnce()
{
    if (!GetDynamicsSDK())
        PhysicsManager::InitializeClass();
    if (!GetPhysicsModuleInterface()) {
        ModuleCallbacks::RunInitialize();
        ModuleCallbacks::Get().initialize.Invoke();
    }
    static PhysicsManager* manager = [] {
        auto* made = static_cast<PhysicsManager*>(
            ProduceObject(PhysicsManager::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        ManagerContext::Get().SetManager(ManagerContext::kPhysicsManager, made);
        made->AwakeAfterLoad(0);
        return made;
    }();
    (void)manager;
}

// A game object with a skinned renderer over the mesh and a cloth of the stored values, run for a few frames.
void Simulate(Mesh& mesh, const Cloth* stored, float fadeTime)
{
    GameObject* gameObject = CreateGameObjectWithComponents("cloth", "Transform", "SkinnedMeshRenderer", nullptr);
    auto* renderer =
        static_cast<SkinnedMeshRenderer*>(gameObject->FindComponentExactClass(SkinnedMeshRenderer::kClassID));
    renderer->SetMesh(&mesh);
    auto* cloth = static_cast<Cloth*>(ProduceObject(Cloth::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    if (stored) {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToBuffer(const_cast<Cloth&>(*stored), bytes);
        ReadObjectFromBuffer(*cloth, bytes);
    }
    gameObject->AddComponentInternal(cloth);
    cloth->AwakeAfterLoad(0);
    cloth->Initialize();
    for (int frame = 0; frame < kFrames; ++frame) {
        Time().Update();
        if (frame == kFrames / 2)
            cloth->SetEnabledFading(false, fadeTime);
        if (cloth->GetEnabled())
            cloth->LateUpdate();
        // The renderer's own skinning into its CPU array, handed to the cloth and written back at once.
        renderer->UpdateClothSkin();
        if (PhysicsManager* manager = GetPhysicsManager())
            manager->UpdateCloth();
    }
    cloth->Release();
    DestroyGameObjectHierarchy(*gameObject);
}

void ExerciseCloth(Cloth& cloth)
{
    DetachStoredComponent(cloth);
    Simulate(SheetMesh(), &cloth, cloth.GetFade() == 0.0f ? 0.0f : 0.25f);
}

void ExerciseMesh(Mesh& mesh)
{
    Simulate(mesh, nullptr, 0.0f);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!g_ObjectModelStarted)
        RunStartupCreateCallbacks();
    StartObjectModelOnce(RegisterPhysicsClassCallbacks, RegisterClothClasses);
    StartPhysicsOnce();
    FuzzInput input(data, size);
    if (input.TakeFlag())
        ReadObjectInBothByteOrders<Mesh>(Mesh::kClassID, input.Rest(), input.RestSize(), ExerciseMesh);
    else
        ReadObjectInBothByteOrders<Cloth>(Cloth::kClassID, input.Rest(), input.RestSize(), ExerciseCloth);
    ClearPhysicsKitCallLog();
    return 0;
}
