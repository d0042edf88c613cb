#include "Runtime/Physics/PhysicsManager.h"

#include "Runtime/Foundation/Utilities/ClothRendererCalls.h"
#include "Runtime/Physics/Cloth.h"

#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/Rigidbody.h"

#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/ClothRendererCalls.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Foundation/Utilities/LayerCollisionMatrix.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {
constexpr unsigned kStartupFailureMode = kReportFatalError;
// Every kit code but the debug and performance warnings reaches the error callback.
constexpr PxU32 kKitErrorLevel = 0xFFFFFF7Du;
constexpr int kVehicleReserve = 256;
constexpr PxU32 kInitialWheelRays = 128;
constexpr PxU32 kSpareWheelRays = 32;

PhysicsAllocatorCallback g_Allocator;
PhysicsErrorCallback g_ErrorCallback;
PhysicsCpuDispatcher g_Dispatcher;

PxFoundation* g_Foundation = nullptr;
PxPhysics* g_Physics = nullptr;
PxCooking* g_Cooking = nullptr;
PxScene* g_Scene = nullptr;
PxScene* g_ClothScene = nullptr;
PxMaterial* g_DefaultMaterial = nullptr;
bool g_ExtensionsStarted = false;
bool g_VehiclesStarted = false;

PhysicsCompletionTask g_MainCompletion;
PhysicsCompletionTask g_ClothCompletion;

// The kit's scratch of the wheel batch query: a header, then N ray results and N ray hits.
struct WheelRayBuffer
{
    PxRaycastQueryResult* results;
    PxRaycastHit* hits;
    PxBatchQueryPreFilterShader preFilter;
    PxU32 capacity;
};

struct VehicleRegistry
{
    std::vector<PxVehicleWheels*> vehicles;
    std::vector<PxVehicleWheelQueryResult> results;
    std::vector<int> dirtyList;
    std::vector<bool> dirtyBits;
    uint32_t totalWheelSlots = 0;
    PxBatchQuery* batchQuery = nullptr;
    WheelRayBuffer* rayBuffer = nullptr;
    PxVehicleDrivableSurfaceToTireFrictionPairs* frictionPairs = nullptr;
};
VehicleRegistry g_Vehicles;

bool IsKitRunning()
{
    return g_Physics != nullptr;
}

PxU32 WheelRaycastPreFilter(PxFilterData queryData, PxFilterData objectData, const void*, PxU32, PxU32&)
{
    const PxU32 queryVehicle = queryData.word2 >> 16;
    if (queryVehicle != 0 && queryVehicle == (objectData.word2 >> 16))
        return 0;
    if (queryData.word1 == 0 && queryData.word3 == 0)
        return 0;
    const auto* wheel = reinterpret_cast<const Collider*>(queryData.word1);
    const auto* hit = reinterpret_cast<const Collider*>(objectData.word1);
    if (hit && hit->SupportsIsTrigger() && hit->GetIsTrigger())
        return 0;
    const PhysicsManager* manager = GetPhysicsManager();
    if (manager && manager->GetIgnoreLayerCollision(queryData.word0 & 0xFF, objectData.word0 & 0xFF))
        return 0;
    if (wheel && hit && wheel->IsIgnoring(hit))
        return 0;
    if ((queryData.word2 | objectData.word2) & 0x10)
        return 0;
    return 2;
}

void AllocateWheelRays(PxU32 capacity)
{
    static_assert(sizeof(WheelRayBuffer) % alignof(PxRaycastQueryResult) == 0, "the records follow the header");
    static_assert(sizeof(PxRaycastQueryResult) % alignof(PxRaycastHit) == 0, "the hits follow the results");
    const size_t size =
        sizeof(WheelRayBuffer) + size_t(capacity) * (sizeof(PxRaycastQueryResult) + sizeof(PxRaycastHit));
    auto* buffer = static_cast<WheelRayBuffer*>(AllocateWithLabel(size, kMemPhysics, 16, "", __LINE__));
    buffer->results = reinterpret_cast<PxRaycastQueryResult*>(buffer + 1);
    buffer->hits = reinterpret_cast<PxRaycastHit*>(buffer->results + capacity);
    std::uninitialized_default_construct_n(buffer->results, capacity);
    std::uninitialized_default_construct_n(buffer->hits, capacity);
    buffer->preFilter = &WheelRaycastPreFilter;
    buffer->capacity = capacity;
    g_Vehicles.rayBuffer = buffer;
    PxBatchQueryDesc desc;
    desc.maxRaycastsPerExecute = capacity;
    desc.raycastResults = buffer->results;
    desc.raycastTouches = buffer->hits;
    desc.preFilterShader = &WheelRaycastPreFilter;
    g_Vehicles.batchQuery = g_Scene ? g_Scene->createBatchQuery(desc) : nullptr;
}

void FreeWheelRays()
{
    if (g_Vehicles.batchQuery)
        g_Vehicles.batchQuery->release();
    g_Vehicles.batchQuery = nullptr;
    if (g_Vehicles.rayBuffer)
        FreeWithLabel(g_Vehicles.rayBuffer, kMemPhysics);
    g_Vehicles.rayBuffer = nullptr;
}

void SimulateAndFetch(PxScene& scene, PhysicsCompletionTask& completion, float dt)
{
    completion.Prepare(*scene.getTaskManager());
    scene.simulate(dt, &completion, nullptr, 0, true);
    completion.removeReference();
    completion.Wait();
    scene.fetchResults(true, nullptr);
}

void RunKitTask(void* userData)
{
    auto* task = static_cast<PxBaseTask*>(userData);
    task->run();
    task->release();
}

void TimeStoppedUpdate()
{
}

template <void (PhysicsManager::*Slot)()> void CallOnManager()
{
    if (PhysicsManager* manager = GetPhysicsManager())
        (manager->*Slot)();
}

void RecreateSceneAfterUnload()
{
    CallOnManager<&PhysicsManager::RecreateSceneIfEmpty>();
}

void ReportLayerRange()
{
    char message[64];
    std::snprintf(message, sizeof(message), "layer numbers must be between 0 and %d", PhysicsManager::kLayerCount - 1);
    ReportMessage(message, 0, "", 0, kReportError);
}

bool LayersInRange(int layer1, int layer2)
{
    const bool inRange =
        layer1 >= 0 && layer1 < PhysicsManager::kLayerCount && layer2 >= 0 && layer2 < PhysicsManager::kLayerCount;
    if (!inRange)
        ReportLayerRange();
    return inRange;
}

int ClampSolverIterations(int count)
{
    return count < PhysicsManager::kMinSolverIterations   ? PhysicsManager::kMinSolverIterations
           : count > PhysicsManager::kMaxSolverIterations ? PhysicsManager::kMaxSolverIterations
                                                          : count;
}

constexpr int kRigidbodyClassID = 54;

Vector3f PositionOf(const PxTransform& pose)
{
    return Vector3f(pose.p.x, pose.p.y, pose.p.z);
}

Quaternionf RotationOf(const PxTransform& pose)
{
    return Quaternionf(pose.q.x, pose.q.y, pose.q.z, pose.q.w);
}

// The body's dynamic actor while it is awake, else null.
PxRigidDynamic* AwakeDynamicActor(const PhysicsBody& body)
{
    PxRigidActor* actor = body.GetKitActor();
    if (!actor || actor->getConcreteType() != PxConcreteType::eRIGID_DYNAMIC)
        return nullptr;
    auto* dynamic = static_cast<PxRigidDynamic*>(actor);
    return dynamic->isSleeping() ? nullptr : dynamic;
}

void ReportContactOffset()
{
    ReportMessage("The default contact offset must be greater than zero", 0, "", 0, kReportError);
}
} // namespace

// ---- kit callbacks ----

void* PhysicsAllocatorCallback::allocate(size_t size, const char*, const char*, int)
{
    return AllocateWithLabel(size, kMemPhysics, 16, "", __LINE__);
}

void PhysicsAllocatorCallback::deallocate(void* block)
{
    FreeWithLabel(block, kMemPhysics);
}

void PhysicsErrorCallback::reportError(PxErrorCode::Enum code, const char* message, const char* file, int line)
{
    if (code == PxErrorCode::eDEBUG_WARNING || code == PxErrorCode::ePERF_WARNING)
        return;
    if (code == PxErrorCode::eDEBUG_INFO) {
        ReportMessage(message, 0, "", 0, kReportLog);
        return;
    }
    ReportMessage(message, 0, file ? file : "", line, kReportError);
}

void PhysicsCpuDispatcher::submitTask(PxBaseTask& task)
{
    // The kit tracks completion through its tasks: nobody waits for the job itself.
    JobTicket ticket;
    SubmitJob(ticket, &RunKitTask, &task);
    ticket.Clear();
}

PxU32 PhysicsCpuDispatcher::getWorkerCount() const
{
    return GetJobWorkerCount();
}

void PhysicsCompletionTask::Prepare(PxTaskManager& manager)
{
    m_Done.store(false, std::memory_order_relaxed);
    setContinuation(manager, nullptr);
}

void PhysicsCompletionTask::Wait()
{
    for (;;) {
        // The count is read before the flag: a completion between the two moves the count, so the wait below
        // returns at once instead of missing it.
        const uint64_t seen = m_Finished.Get();
        if (IsDone())
            return;
        if (!RunOneReadyJob())
            m_Finished.WaitPast(seen);
    }
}

void PhysicsCompletionTask::removeReference()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        run();
}

void PhysicsCompletionTask::run()
{
    m_Done.store(true, std::memory_order_release);
    m_Finished.Signal();
}

PxFilterFlags PhysicsFilterShader(PxFilterObjectAttributes attributes0, PxFilterData filterData0,
                                  PxFilterObjectAttributes attributes1, PxFilterData filterData1,
                                  PxPairFlags& pairFlags, const void*, PxU32)
{
    pairFlags = 0;
    const PhysicsManager* manager = GetPhysicsManager();
    if (manager && manager->GetIgnoreLayerCollision(filterData0.word0 & 0xFF, filterData1.word0 & 0xFF))
        return PxFilterFlag::eSUPPRESS;
    if ((filterData0.word2 | filterData1.word2) & 0x10)
        return PxFilterFlag::eSUPPRESS;
    // Word 1 names the shape's collider; either list suffices, as both are kept in step.
    const auto* collider0 = reinterpret_cast<const Collider*>(filterData0.word1);
    const auto* collider1 = reinterpret_cast<const Collider*>(filterData1.word1);
    if (collider0 && collider1 && collider0->IsIgnoring(collider1))
        return PxFilterFlag::eSUPPRESS;

    PxPairFlags flags = static_cast<PxPairFlags>(((filterData0.word0 >> 8) | (filterData1.word0 >> 8)) & 0xFFFF);
    const bool trigger = ((attributes0 | attributes1) & PxFilterObjectFlag::eTRIGGER) != 0;
    flags |= trigger ? PxPairFlag::eTRIGGER_DEFAULT : PxPairFlag::eCONTACT_DEFAULT;

    const uint32_t w0 = filterData0.word2 & 0xFFFF;
    const uint32_t w1 = filterData1.word2 & 0xFFFF;
    const uint32_t swept = ((w0 >> 2) & w1) | ((w1 >> 2) & w0);
    if (swept & ~0xCu)
        flags |= PxPairFlag::eDETECT_CCD_CONTACT | PxPairFlag::eRESOLVE_CONTACTS;
    pairFlags = flags;
    return PxFilterFlag::eDEFAULT;
}

// ---- lists ----

// ---- accessors ----

PhysicsManager* GetPhysicsManager()
{
    Object* manager = ManagerContext::Get().GetManager(ManagerContext::kPhysicsManager);
    return manager && IsDerivedFrom(*manager, PhysicsManager::kClassID) ? static_cast<PhysicsManager*>(manager)
                                                                        : nullptr;
}

PxPhysics* GetDynamicsSDK()
{
    return g_Physics;
}

PxScene* GetDynamicsScene()
{
    return g_Scene;
}

PxCooking* GetCooking()
{
    return g_Cooking;
}

PxMaterial* GetKitDefaultMaterial()
{
    if (!g_Physics)
        return nullptr;
    PxMaterial* first = nullptr;
    return g_Physics->getMaterials(&first, 1, 0) == 1 ? first : nullptr;
}

// ---- the manager object ----

PhysicsManager::PhysicsManager(int label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_LayerCollisionMatrix(kMemPhysics)
{
    m_LayerCollisionMatrix.resize_initialized(kLayerCount, 0xFFFFFFFFu);
    if (IsKitRunning()) {
        ApplyDefaultMaterial();
        InstallEventCallback();
    }
    m_RigidbodyClassRegistered = ClassIDToName(kRigidbodyClassID) != nullptr;
}

PhysicsManager::~PhysicsManager() = default;

void PhysicsManager::RegisterClass()
{
    RegisterDerivedClass<PhysicsManager, GlobalGameManager>("PhysicsManager", false);
}

void PhysicsManager::InstallEventCallback()
{
    if (!g_Scene)
        return;
    g_Scene->setSimulationEventCallback(nullptr, 0);
    g_Scene->setSimulationEventCallback(&m_SimulationEvents, 0);
}

void PhysicsManager::PrepareForDeletion()
{
    m_InterpolationList.Clear();
    for (PhysicsList& list : m_DepthLists)
        list.Clear();
    if (g_Scene && g_Scene->getSimulationEventCallback(0) == &m_SimulationEvents)
        g_Scene->setSimulationEventCallback(nullptr, 0);
    ClearReports();
    GlobalGameManager::PrepareForDeletion();
}

void PhysicsManager::Reset()
{
    GlobalGameManager::Reset();
    ClearReports();
    if (!IsKitRunning())
        return;
    m_Gravity = Vector3f(0.0f, -9.81f, 0.0f);
    m_BounceThreshold = 2.0f;
    m_LayerCollisionMatrix.resize_initialized(kLayerCount, 0xFFFFFFFFu);
    m_SolverIterationCount = 6;
}

void PhysicsManager::AwakeAfterLoad(int mode)
{
    GlobalGameManager::AwakeAfterLoad(mode);
    if (g_Scene) {
        g_Scene->setGravity(PxVec3(m_Gravity.x, m_Gravity.y, m_Gravity.z));
        g_Scene->setBounceThresholdVelocity(m_BounceThreshold);
    }
    if (GetPhysicsManager())
        ApplyDefaultMaterial();
}

template <typename TransferFunction> void PhysicsManager::ReadCheckedSettings(TransferFunction& transfer)
{
    float sleepThreshold = m_SleepThreshold;
    float contactOffset = m_DefaultContactOffset;
    int32_t iterations = m_SolverIterationCount;
    bool stored[3] = {true, true, true};
    transfer.Transfer(sleepThreshold, "m_SleepThreshold");
    if constexpr (requires { transfer.DidReadLastField(); })
        stored[0] = transfer.DidReadLastField();
    transfer.Transfer(contactOffset, "m_DefaultContactOffset");
    if constexpr (requires { transfer.DidReadLastField(); })
        stored[1] = transfer.DidReadLastField();
    transfer.Transfer(iterations, "m_SolverIterationCount");
    if constexpr (requires { transfer.DidReadLastField(); })
        stored[2] = transfer.DidReadLastField();
    if (!IsKitRunning())
        return;
    if (stored[0])
        m_SleepThreshold = sleepThreshold;
    if (stored[1]) {
        // A NaN offset fails the test as well.
        if (contactOffset > 0.0f)
            m_DefaultContactOffset = contactOffset;
        else
            ReportContactOffset();
    }
    if (stored[2])
        m_SolverIterationCount = ClampSolverIterations(iterations);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(PhysicsManager)

void PhysicsManager::SetGravity(const Vector3f& gravity)
{
    if (gravity.x == m_Gravity.x && gravity.y == m_Gravity.y && gravity.z == m_Gravity.z)
        return;
    m_Gravity = gravity;
    if (!IsKitRunning() || !g_Scene)
        return;
    const PxVec3 value(gravity.x, gravity.y, gravity.z);
    g_Scene->setGravity(value);
    for (PhysicsList& list : m_DepthLists)
        list.ForEach<RigidbodyDepthNode>([](RigidbodyDepthNode& node) {
            PxRigidActor* actor = node.body ? node.body->GetKitActor() : nullptr;
            if (actor && actor->getConcreteType() == PxConcreteType::eRIGID_DYNAMIC)
                static_cast<PxRigidDynamic*>(actor)->wakeUp();
        });
    if (g_ClothScene)
        g_ClothScene->setGravity(value);
}

void PhysicsManager::SetBounceThreshold(float threshold)
{
    if (!IsKitRunning() || threshold == m_BounceThreshold)
        return;
    m_BounceThreshold = threshold;
    if (g_Scene)
        g_Scene->setBounceThresholdVelocity(threshold);
}

void PhysicsManager::SetDefaultContactOffset(float offset)
{
    if (!IsKitRunning())
        return;
    if (!(offset > 0.0f)) {
        ReportContactOffset();
        return;
    }
    m_DefaultContactOffset = offset;
}

void PhysicsManager::SetSleepThreshold(float threshold)
{
    if (IsKitRunning())
        m_SleepThreshold = threshold;
}

void PhysicsManager::SetSolverIterationCount(int count)
{
    if (IsKitRunning())
        m_SolverIterationCount = ClampSolverIterations(count);
}

uint32_t PhysicsManager::GetLayerCollisionMask(int layer) const
{
    if (layer < 0 || static_cast<size_t>(layer) >= m_LayerCollisionMatrix.size())
        return 0xFFFFFFFFu;
    return m_LayerCollisionMatrix[layer];
}

bool PhysicsManager::GetIgnoreLayerCollision(int layer1, int layer2) const
{
    if (!LayersInRange(layer1, layer2))
        return false;
    return (GetLayerCollisionMask(layer1) & (1u << layer2)) == 0;
}

void PhysicsManager::IgnoreLayerCollision(int layer1, int layer2, bool ignore)
{
    if (!LayersInRange(layer1, layer2))
        return;
    if (GetIgnoreLayerCollision(layer1, layer2) == ignore)
        return;
    // A stored matrix shorter than the layers gets its missing words (all ones) before one changes.
    const size_t needed = static_cast<size_t>(std::max(layer1, layer2)) + 1;
    if (m_LayerCollisionMatrix.size() < needed)
        m_LayerCollisionMatrix.resize_initialized(needed, 0xFFFFFFFFu);
    SetLayerPairCollides(m_LayerCollisionMatrix.data(), layer1, layer2, !ignore);

    if (!g_Scene)
        return;
    const PxU32 selection = PxActorTypeSelectionFlag::eRIGID_STATIC | PxActorTypeSelectionFlag::eRIGID_DYNAMIC;
    const PxU32 count = g_Scene->getNbActors(selection);
    std::vector<PxRigidActor*> actors(count);
    g_Scene->getActors(selection, actors.data(), count);
    for (PxRigidActor* actor : actors) {
        // Static actors meet the filter again through their dynamic partners.
        if (actor->getConcreteType() != PxConcreteType::eRIGID_DYNAMIC)
            continue;
        PxShape* shapes[8];
        bool match = false;
        for (PxU32 start = 0; start < actor->getNbShapes() && !match; start += 8) {
            const PxU32 got = actor->getShapes(shapes, 8, start);
            for (PxU32 i = 0; i < got && !match; ++i) {
                const int layer = static_cast<int>(shapes[i]->getSimulationFilterData().word0 & 0xFF);
                match = layer == layer1 || layer == layer2;
            }
        }
        if (match)
            g_Scene->resetFiltering(*actor);
    }
}

void PhysicsManager::ApplyDefaultMaterial()
{
    m_DefaultMaterialCache = PPtr<Object>(m_DefaultMaterial.instanceID).Resolve();
    if (auto* physicMaterial = dynamic_cast<PhysicMaterial*>(m_DefaultMaterialCache)) {
        physicMaterial->UpdateKitDefaultMaterial();
        return;
    }
    PxMaterial* material = GetKitDefaultMaterial();
    if (!material)
        return;
    material->setDynamicFriction(0.6f);
    material->setStaticFriction(0.6f);
    material->setRestitution(0.0f);
}

// ---- start-up and shutdown ----

void PhysicsManager::InitializeClass()
{
    RegisterRenamedField("PhysicsManager", "m_BounceThreshold", "m_BounceTreshold");

    g_Foundation = PxCreateFoundation(PX_PHYSICS_VERSION, g_Allocator, g_ErrorCallback);
    if (!g_Foundation) {
        ReportMessage("Couldn't load physics", 0, "", 0, kStartupFailureMode);
        return;
    }
    g_Foundation->setErrorLevel(kKitErrorLevel);
    PxTolerancesScale scale;
    scale.length = 1.0f;
    scale.mass = 1000.0f;
    scale.speed = 10.0f;
    g_Physics = PxCreatePhysics(PX_PHYSICS_VERSION, *g_Foundation, scale, false, nullptr);
    if (!g_Physics) {
        ReportMessage("Couldn't load physics", 0, "", 0, kStartupFailureMode);
        return;
    }
    g_ExtensionsStarted = PxInitExtensions(*g_Physics);
    if (!g_ExtensionsStarted)
        ReportMessage("PxInitExtensions failed!", 0, "", 0, kStartupFailureMode);
    // The remap table stays: hit records name triangles in the order they were cooked.
    PxCookingParams cooking(scale);
    cooking.suppressTriangleMeshRemapTable = false;
    cooking.buildTriangleAdjacencies = false;
    cooking.meshSizePerformanceTradeOff = 0.55f;
    g_Cooking = PxCreateCooking(PX_PHYSICS_VERSION, *g_Foundation, cooking);
    g_VehiclesStarted = PxInitVehicleSDK(*g_Physics, nullptr);
    CreateScene(false);
    CreateControllerManager();

    PlayerLoopCallbacks& hooks = GetPlayerLoopCallbacks();
    hooks.PhysicsFixedUpdate = &CallOnManager<&PhysicsManager::FixedUpdate>;
    hooks.PhysicsPostFixedUpdate = &CallOnManager<&PhysicsManager::Interpolate>;
    hooks.PhysicsTimeStoppedUpdate = &TimeStoppedUpdate;
    hooks.PhysicsPreRender = &CallOnManager<&PhysicsManager::UpdateCloth>;
    hooks.PhysicsFirstFixedUpdate = &CallOnManager<&PhysicsManager::ResetInterpolatedPoses>;
    EngineEventCallbacks::Get().didUnloadPreviousLevelResources.Register(&RecreateSceneAfterUnload);
}

void PhysicsManager::CleanupClass()
{
    EngineEventCallbacks::Get().didUnloadPreviousLevelResources.Unregister(&RecreateSceneAfterUnload);
    PlayerLoopCallbacks& hooks = GetPlayerLoopCallbacks();
    hooks.PhysicsFixedUpdate = nullptr;
    hooks.PhysicsPostFixedUpdate = nullptr;
    hooks.PhysicsTimeStoppedUpdate = nullptr;
    hooks.PhysicsPreRender = nullptr;
    hooks.PhysicsFirstFixedUpdate = nullptr;

    if (g_Physics) {
        ReleaseAllKitMaterials();
        if (g_Scene)
            g_Scene->setSimulationEventCallback(nullptr, 0);
        ReleaseControllerManager();
        ReleaseScene();
        g_Vehicles = VehicleRegistry();
        if (g_DefaultMaterial)
            g_DefaultMaterial->release();
        g_DefaultMaterial = nullptr;
        if (g_Cooking)
            g_Cooking->release();
        g_Cooking = nullptr;
        if (g_ExtensionsStarted)
            PxCloseExtensions();
        g_ExtensionsStarted = false;
        if (g_VehiclesStarted)
            PxCloseVehicleSDK(nullptr);
        g_VehiclesStarted = false;
        g_Physics->release();
        g_Physics = nullptr;
    }
    if (g_Foundation)
        g_Foundation->release();
    g_Foundation = nullptr;
}

void PhysicsManager::CreateScene(bool adaptiveForce)
{
    if (!g_Physics)
        return;
    PxSceneDesc desc(g_Physics->getTolerancesScale());
    desc.gravity = PxVec3(0.0f, -9.81f, 0.0f);
    if (!desc.cpuDispatcher)
        desc.cpuDispatcher = &g_Dispatcher;
    if (!desc.filterShader)
        desc.filterShader = &PhysicsFilterShader;
    desc.flags = PxSceneFlag::eENABLE_CCD | (adaptiveForce ? PxSceneFlag::eADAPTIVE_FORCE : 0u);
    g_Scene = g_Physics->createScene(desc);
    if (!g_Scene)
        return;
    g_Scene->setGravity(PxVec3(0.0f, -9.81f, 0.0f));
    g_ClothScene = nullptr;

    if (!g_DefaultMaterial) {
        g_DefaultMaterial = g_Physics->createMaterial(1.0f, 1.0f, 0.01f);
    } else {
        g_DefaultMaterial->setStaticFriction(1.0f);
        g_DefaultMaterial->setDynamicFriction(1.0f);
        g_DefaultMaterial->setRestitution(0.01f);
    }

    g_Vehicles.vehicles.reserve(kVehicleReserve);
    g_Vehicles.results.reserve(kVehicleReserve);
    g_Vehicles.dirtyList.reserve(kVehicleReserve);
    g_Vehicles.dirtyBits.reserve(kVehicleReserve);
    g_Vehicles.totalWheelSlots = 0;
    AllocateWheelRays(kInitialWheelRays);
    g_Vehicles.frictionPairs = PxVehicleDrivableSurfaceToTireFrictionPairs::allocate(1, 1);
    if (g_Vehicles.frictionPairs) {
        const PxMaterial* surfaceMaterials[1] = {nullptr};
        const PxU32 surfaceTypes[1] = {0};
        g_Vehicles.frictionPairs->setup(1, 1, surfaceMaterials, surfaceTypes);
    }
}

void PhysicsManager::ReleaseScene()
{
    FreeWheelRays();
    if (g_Vehicles.frictionPairs)
        g_Vehicles.frictionPairs->release();
    g_Vehicles.frictionPairs = nullptr;
    // A body must not keep a vehicle that is gone: its wheels find it detached.
    for (PxVehicleWheels* vehicle : g_Vehicles.vehicles) {
        if (!vehicle)
            continue;
        if (PxRigidDynamic* actor = vehicle->getRigidDynamicActor())
            if (auto* body = static_cast<Rigidbody*>(actor->userData); body && body->GetVehicle() == vehicle)
                body->ForgetVehicle();
        vehicle->release();
    }
    g_Vehicles.vehicles.clear();
    g_Vehicles.results.clear();
    g_Vehicles.dirtyList.clear();
    g_Vehicles.dirtyBits.clear();
    g_Vehicles.totalWheelSlots = 0;
    if (g_ClothScene) {
        g_ClothScene->fetchResults(false, nullptr);
        g_ClothScene->release();
        g_ClothScene = nullptr;
    }
    if (g_Scene)
        g_Scene->release();
    g_Scene = nullptr;
}

PxScene* PhysicsManager::GetClothScene()
{
    if (g_ClothScene || !g_Physics)
        return g_ClothScene;
    PxSceneDesc desc(g_Physics->getTolerancesScale());
    desc.cpuDispatcher = &g_Dispatcher;
    desc.filterShader = &PxDefaultSimulationFilterShader;
    g_ClothScene = g_Physics->createScene(desc);
    if (g_ClothScene) {
        const PhysicsManager* manager = GetPhysicsManager();
        const Vector3f gravity = manager ? manager->GetGravity() : Vector3f(0.0f, -9.81f, 0.0f);
        g_ClothScene->setGravity(PxVec3(gravity.x, gravity.y, gravity.z));
    }
    return g_ClothScene;
}

void PhysicsManager::RecreateSceneIfEmpty()
{
    if (!IsKitRunning() || !g_Scene)
        return;
    g_Scene->fetchResults(true, nullptr);
    const PxU32 selection = PxActorTypeSelectionFlag::eRIGID_STATIC | PxActorTypeSelectionFlag::eRIGID_DYNAMIC;
    if (g_Scene->getNbActors(selection) != 0)
        return;
    ReleaseAllKitMaterials();
    g_Scene->setSimulationEventCallback(nullptr, 0);
    ClearReports();
    ReleaseScene();
    CreateScene(m_EnableAdaptiveForce);
    RecreateControllerManager();
    if (g_Scene)
        g_Scene->setSimulationEventCallback(&m_SimulationEvents, 0);
    AwakeAllPhysicMaterials();
    AwakeAfterLoad(0);
}

// ---- the step ----

void PhysicsManager::FixedUpdate()
{
    const TimeManager* time = GetTimeManagerObject();
    if (time)
        Step(time->GetFixedDeltaTime());
}

void PhysicsManager::ReportPendingColliderMessages()
{
    m_PendingColliderMessages.ForEach<PendingColliderMessage>([](PendingColliderMessage& record) {
        std::string text = record.message ? record.message : "";
        text += " ";
        text += GetSceneHierarchyPathText(record.collider).c_str();
        if (auto* meshCollider = dynamic_cast<MeshCollider*>(record.collider)) {
            if (const Mesh* mesh = meshCollider->GetSharedMesh().Resolve()) {
                text += ", Mesh asset path \"\" Mesh name \"";
                text += mesh->GetName();
                text += "\"";
            }
        }
        ReportMessage(text.c_str(), 0, "", __LINE__, kReportError,
                      record.collider ? record.collider->GetInstanceID() : 0);
        record.Unlink();
    });
}

void PhysicsManager::Step(float dt)
{
    if (!IsKitRunning() || !g_Scene)
        return;
    ReportPendingColliderMessages();
    m_InterpolationList.ForEach<InterpolationRecord>([](InterpolationRecord& record) {
        record.skip = 0;
        PxRigidActor* actor = record.body->GetKitActor();
        if (record.body->GetInterpolationMode() == 1 && actor) {
            const PxTransform pose = actor->getGlobalPose();
            record.previousPosition = PositionOf(pose);
            record.previousRotation = RotationOf(pose);
        }
    });
    UpdateVehicles(dt);
    SimulateAndFetch(*g_Scene, g_MainCompletion, dt);
    m_AccumulatedSimulationTime += dt;

    // Parents before children: lower depths first.
    SetColliderTransformMessagesEnabled(false);
    for (PhysicsList& list : m_DepthLists) {
        list.ForEach<RigidbodyDepthNode>([](RigidbodyDepthNode& node) {
            PhysicsBody& body = *node.body;
            PxRigidDynamic* actor = AwakeDynamicActor(body);
            if (!actor)
                return;
            if (body.HasConstraints())
                body.ApplyConstraints();
            if (!body.TakesPoseFromTransform()) {
                const PxTransform pose = actor->getGlobalPose();
                body.SetTransformPose(PositionOf(pose), RotationOf(pose), true);
            }
            if (body.WantsVelocityChange()) {
                const PxVec3 velocity = actor->getLinearVelocity();
                body.SendVelocityChange(Vector3f(velocity.x, velocity.y, velocity.z));
            }
        });
    }
    SetColliderTransformMessagesEnabled(true);

    // Every object a record names stays alive while the messages go out: scripts may only destroy later.
    const bool forbidden = IsImmediateDestroyForbidden();
    SetImmediateDestroyForbidden(true);
    ProcessTriggers();
    ProcessTriggerStays();
    ProcessCollisions();
    ProcessJointBreaks();
    SetImmediateDestroyForbidden(forbidden);
    EraseMarkedTriggerPairs(m_TriggerStays);
    EraseMarkedTriggerPairs(m_TriggerPairs);
}

void PhysicsManager::IgnoreCollision(Collider& a, Collider& b, bool ignore)
{
    if (a.IsIgnoring(&b) == ignore)
        return;
    for (Collider* collider : {&a, &b}) {
        PxShape* shape = collider->GetShape();
        PxRigidActor* actor = shape ? shape->getActor() : nullptr;
        if (actor && actor->getScene())
            actor->getScene()->resetFiltering(*actor);
    }
    a.IgnoreCollision(&b, ignore);
    b.IgnoreCollision(&a, ignore);
}

void PhysicsManager::AddRigidbodyAtDepth(int depth, RigidbodyDepthNode& node)
{
    if (depth >= kDepthListCount - 1)
        ReportMessage("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange", 0, "",
                      0, kReportError);
    const int list = depth < 0 ? 0 : depth < kDepthListCount ? depth : kDepthListCount - 1;
    m_DepthLists[list].Append(node);
}

void PhysicsManager::AddInterpolationRecord(InterpolationRecord& record)
{
    m_InterpolationList.Append(record);
}

void PhysicsManager::ResetInterpolatedPoses()
{
    m_InterpolationList.ForEach<InterpolationRecord>([](InterpolationRecord& record) {
        if (PxRigidDynamic* actor = AwakeDynamicActor(*record.body)) {
            const PxTransform pose = actor->getGlobalPose();
            record.body->SetTransformPose(PositionOf(pose), RotationOf(pose), false);
        }
    });
}

void PhysicsManager::Interpolate()
{
    const TimeManager* time = GetTimeManagerObject();
    if (!m_RigidbodyClassRegistered || !time)
        return;
    InterpolatePoses(time->GetTime(), time->GetFixedTimeValue(), time->GetFixedDeltaTime());
}

void PhysicsManager::InterpolatePoses(double now, double lastFixedTime, float fixedStep)
{
    // Subtracted in double: after a long run the times themselves no longer fit a float's precision.
    const float elapsed = static_cast<float>(now - lastFixedTime);
    float t = fixedStep > 0.0f ? elapsed / fixedStep : 1.0f;
    t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
    SetColliderTransformMessagesEnabled(false);
    m_InterpolationList.ForEach<InterpolationRecord>([&](InterpolationRecord& record) {
        PxRigidDynamic* actor = record.skip == 0 ? AwakeDynamicActor(*record.body) : nullptr;
        if (!actor)
            return;
        const PxTransform pose = actor->getGlobalPose();
        const Vector3f current = PositionOf(pose);
        const Quaternionf rotation = RotationOf(pose);
        const int mode = record.body->GetInterpolationMode();
        if (mode == 1) {
            record.body->SetTransformPose(current * t + record.previousPosition * (1.0f - t),
                                          Slerp(record.previousRotation, rotation, t), true);
        } else if (mode == 2) {
            const PxVec3 v = actor->getLinearVelocity();
            const PxVec3 w = actor->getAngularVelocity();
            const Vector3f omega(w.x, w.y, w.z);
            const float speed = Magnitude(omega);
            Quaternionf delta = Quaternionf::Identity();
            if (speed > 1e-5f) {
                const float half = speed * elapsed * 0.5f;
                const Vector3f axis = omega * (std::sin(half) / speed);
                const Quaternionf raw(axis.x, axis.y, axis.z, std::cos(half));
                const float length = std::sqrt(raw.x * raw.x + raw.y * raw.y + raw.z * raw.z + raw.w * raw.w);
                if (length >= 1e-5f)
                    delta = Normalize(raw);
            }
            record.body->SetTransformPose(current + Vector3f(v.x, v.y, v.z) * elapsed, delta * rotation, true);
        }
    });
    SetColliderTransformMessagesEnabled(true);
}

void PhysicsManager::UpdateCloth()
{
    const ClothRendererCalls* calls = GetClothRendererCalls();
    dynamic_array<Component*> renderers(kMemTempAlloc);
    // Renderers whose cloth has no kit cloth are skinned here too: they draw their plain skinned mesh.
    if (calls)
        calls->runClothPass(renderers);
    if (g_ClothScene && g_ClothScene->getNbActors(PxActorTypeSelectionFlag::eCLOTH) == 0) {
        g_ClothScene->release();
        g_ClothScene = nullptr;
    }
    if (g_ClothScene) {
        const TimeManager* time = GetTimeManagerObject();
        const float delta = time ? time->GetDeltaTime() : 0.0f;
        if (delta > 0.0f)
            SimulateAndFetch(*g_ClothScene, g_ClothCompletion, delta);
        else
            g_ClothScene->fetchResults(true, nullptr);
        const PxU32 count = g_ClothScene->getNbActors(PxActorTypeSelectionFlag::eCLOTH);
        dynamic_array<PxCloth*> cloths(kMemTempAlloc);
        cloths.resize_initialized(count, nullptr);
        const PxU32 got = g_ClothScene->getCloths(cloths.data(), count);
        for (PxU32 i = 0; i < got; ++i)
            if (cloths[i] && cloths[i]->userData)
                static_cast<Cloth*>(cloths[i]->userData)->WriteBack();
    }
    if (calls && !renderers.empty())
        calls->finishClothSkinning(renderers);
}

// ---- vehicles ----

int PhysicsManager::AddVehicle(PxVehicleWheels* vehicle, PxWheelQueryResult* wheelQueryResults, uint32_t resultCount)
{
    g_Vehicles.totalWheelSlots = (g_Vehicles.totalWheelSlots + vehicle->getNbWheels() + 3) & ~3u;
    const int index = static_cast<int>(g_Vehicles.vehicles.size());
    g_Vehicles.vehicles.push_back(vehicle);
    g_Vehicles.results.push_back({wheelQueryResults, resultCount});
    MarkVehicleDirty(index);
    return index;
}

void PhysicsManager::RemoveVehicle(PxVehicleWheels* vehicle, int index)
{
    const int count = static_cast<int>(g_Vehicles.vehicles.size());
    if (index < 0 || index >= count)
        return;
    const uint32_t wheels = vehicle ? vehicle->getNbWheels() : 0;
    g_Vehicles.totalWheelSlots = (g_Vehicles.totalWheelSlots >= wheels ? g_Vehicles.totalWheelSlots - wheels : 0) & ~3u;
    const int last = count - 1;
    if (index != last) {
        g_Vehicles.vehicles[index] = g_Vehicles.vehicles[last];
        g_Vehicles.results[index] = g_Vehicles.results[last];
        MarkVehicleDirty(index);
        if (PxRigidDynamic* actor = g_Vehicles.vehicles[index]->getRigidDynamicActor())
            if (auto* body = static_cast<Rigidbody*>(actor->userData))
                body->SetVehicleIndex(index);
    }
    if (static_cast<size_t>(last) < g_Vehicles.dirtyBits.size())
        g_Vehicles.dirtyBits[last] = false;
    g_Vehicles.vehicles.pop_back();
    g_Vehicles.results.pop_back();
}

void PhysicsManager::MarkVehicleDirty(int index)
{
    if (index < 0)
        return;
    if (g_Vehicles.dirtyBits.size() <= static_cast<size_t>(index))
        g_Vehicles.dirtyBits.resize(index + 1, false);
    if (g_Vehicles.dirtyBits[index])
        return;
    g_Vehicles.dirtyBits[index] = true;
    g_Vehicles.dirtyList.push_back(index);
}

void PhysicsManager::UpdateVehicles(float dt)
{
    for (int index : g_Vehicles.dirtyList) {
        if (static_cast<size_t>(index) >= g_Vehicles.dirtyBits.size() || !g_Vehicles.dirtyBits[index])
            continue;
        g_Vehicles.dirtyBits[index] = false;
        if (static_cast<size_t>(index) >= g_Vehicles.vehicles.size())
            continue;
        PxVehicleWheels* vehicle = g_Vehicles.vehicles[index];
        const PxU32 tag = static_cast<PxU32>(index + 1) << 16;
        if (PxRigidDynamic* actor = vehicle->getRigidDynamicActor()) {
            PxShape* shapes[8];
            for (PxU32 start = 0; start < actor->getNbShapes(); start += 8) {
                const PxU32 got = actor->getShapes(shapes, 8, start);
                for (PxU32 i = 0; i < got; ++i) {
                    PxFilterData data = shapes[i]->getQueryFilterData();
                    data.word2 = (data.word2 & 0xFFFF) | tag;
                    shapes[i]->setQueryFilterData(data);
                }
            }
        }
        for (PxU32 wheel = 0; wheel < vehicle->getNbWheels(); ++wheel) {
            PxFilterData data = vehicle->mWheelsSimData.getSceneQueryFilterData(wheel);
            data.word2 = (data.word2 & 0xFFFF) | tag;
            vehicle->mWheelsSimData.setSceneQueryFilterData(wheel, data);
        }
    }
    g_Vehicles.dirtyList.clear();
    std::fill(g_Vehicles.dirtyBits.begin(), g_Vehicles.dirtyBits.end(), false);

    if (g_Vehicles.rayBuffer && g_Vehicles.rayBuffer->capacity < g_Vehicles.totalWheelSlots) {
        const PxU32 capacity = g_Vehicles.totalWheelSlots + kSpareWheelRays;
        FreeWheelRays();
        AllocateWheelRays(capacity);
    }
    if (g_Vehicles.vehicles.empty() || !g_Scene || !g_Vehicles.frictionPairs)
        return;
    const PxU32 count = static_cast<PxU32>(g_Vehicles.vehicles.size());
    PxVehicleSuspensionRaycasts(g_Vehicles.batchQuery, count, g_Vehicles.vehicles.data(),
                                g_Vehicles.rayBuffer ? g_Vehicles.rayBuffer->capacity : 0,
                                g_Vehicles.rayBuffer ? g_Vehicles.rayBuffer->results : nullptr);
    PxVehicleUpdates(dt, g_Scene->getGravity(), *g_Vehicles.frictionPairs, count, g_Vehicles.vehicles.data(),
                     g_Vehicles.results.data());
}

PxVehicleWheels* PhysicsManager::GetVehicle(int index)
{
    return index >= 0 && static_cast<size_t>(index) < g_Vehicles.vehicles.size() ? g_Vehicles.vehicles[index] : nullptr;
}

void PhysicsManager::ForgetWheelContactsWithShape(const Collider& collider)
{
    const PxShape* shape = collider.GetShape();
    if (!shape)
        return;
    for (const PxVehicleWheelQueryResult& vehicle : g_Vehicles.results)
        for (PxU32 i = 0; vehicle.wheelQueryResults && i < vehicle.nbWheelQueryResults; ++i) {
            PxWheelQueryResult& result = vehicle.wheelQueryResults[i];
            if (result.tireContactShape != shape)
                continue;
            result.tireContactShape = nullptr;
            result.tireContactActor = nullptr;
            result.isInAir = true;
        }
}

uint32_t PhysicsManager::GetTotalWheelSlots()
{
    return g_Vehicles.totalWheelSlots;
}

int PhysicsManager::GetVehicleCount()
{
    return static_cast<int>(g_Vehicles.vehicles.size());
}
