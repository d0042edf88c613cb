#pragma once

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Foundation/Containers/IntrusiveList.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Foundation/Threads/EventCount.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Physics/PhysicsContactReports.h"
#include "Runtime/Physics/PhysicsSceneQueries.h"
#include "Runtime/Serialize/MathSerializeTraits.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <atomic>
#include <cstdint>

class Collider;
class Rigidbody;
struct ComponentMessage;

// The default material reference, stored as "PPtr<PhysicMaterial>" whether or not the material class is built.
struct PhysicMaterialReference
{
    int instanceID = 0;
};

template <> struct SerializeTraits<PhysicMaterialReference>
{
    static const char* GetTypeString() { return "PPtr<PhysicMaterial>"; }
    static constexpr bool kMayHoldReferences = true;
    template <typename TransferFunction> static void Transfer(PhysicMaterialReference& data, TransferFunction& transfer)
    {
        transfer.TransferPPtr(data.instanceID);
    }
};

// What the step needs of a rigid body; the rigid body class provides it.
class PhysicsBody
{
public:
    virtual ~PhysicsBody() = default;
    virtual PxRigidActor* GetKitActor() const = 0;
    // 0 none, 1 interpolate, 2 extrapolate.
    virtual int GetInterpolationMode() const = 0;
    virtual bool HasConstraints() const = 0;
    // Corrects the actor's pose and velocities for the body's frozen axes.
    virtual void ApplyConstraints() = 0;
    // A kinematic body whose pose this step came from its transform keeps the transform as it is.
    virtual bool TakesPoseFromTransform() const = 0;
    // With notify false the transform changes without its change message.
    virtual void SetTransformPose(const Vector3f& position, const Quaternionf& rotation, bool notify) = 0;
    virtual bool WantsVelocityChange() const = 0;
    virtual void SendVelocityChange(const Vector3f& velocity) = 0;
};

// The manager's intrusive lists; the nodes belong to the bodies.
using PhysicsListNode = IntrusiveListNode;
using PhysicsList = IntrusiveList;

struct RigidbodyDepthNode : PhysicsListNode
{
    PhysicsBody* body = nullptr;
};

// A collider's message that waits for the next step (a mesh collider refused a concave shape); the record
// belongs to the collider.
struct PendingColliderMessage : PhysicsListNode
{
    const char* message = nullptr;
    Collider* collider = nullptr;
};

struct InterpolationRecord : PhysicsListNode
{
    Vector3f previousPosition;
    Quaternionf previousRotation;
    PhysicsBody* body = nullptr;
    // 1: not interpolated until the next step has recorded a pose.
    int skip = 1;
};

// The game's 3D physics settings (class ID 55, one per game in manager slot kPhysicsManager) and the owner of the
// physics kit for the whole process: the class callbacks start and stop the kit, the manager object carries
// gravity, thresholds, solver iterations and the layer collision matrix.
class PhysicsManager : public GlobalGameManager
{
public:
    static constexpr int kClassID = 55;
    static constexpr int kLayoutVersion = 2;
    static constexpr int kLayerCount = 32;
    static constexpr int kMinSolverIterations = 1;
    static constexpr int kMaxSolverIterations = 100;

    PhysicsManager(int label, ObjectCreationMode mode);
    ~PhysicsManager() override;

    int GetClassIDVirtual() const override { return kClassID; }
    void Reset() override;
    void AwakeAfterLoad(int mode) override;
    void PrepareForDeletion() override;

    static void RegisterClass();
    // Start and stop the kit, the main scene and the player-loop slots.
    static void InitializeClass();
    static void CleanupClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    const Vector3f& GetGravity() const { return m_Gravity; }
    void SetGravity(const Vector3f& gravity);
    float GetBounceThreshold() const { return m_BounceThreshold; }
    void SetBounceThreshold(float threshold);
    float GetDefaultContactOffset() const { return m_DefaultContactOffset; }
    void SetDefaultContactOffset(float offset);
    float GetSleepThreshold() const { return m_SleepThreshold; }
    void SetSleepThreshold(float threshold);
    int GetSolverIterationCount() const { return m_SolverIterationCount; }
    void SetSolverIterationCount(int count);
    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    void SetQueriesHitTriggers(bool hit) { m_QueriesHitTriggers = hit; }
    bool GetEnableAdaptiveForce() const { return m_EnableAdaptiveForce; }
    int GetDefaultMaterialInstanceID() const { return m_DefaultMaterial.instanceID; }

    // The matrix as stored: 32 words after construction and Reset, the stored count after a read.
    const dynamic_array<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }
    void IgnoreLayerCollision(int layer1, int layer2, bool ignore);
    bool GetIgnoreLayerCollision(int layer1, int layer2) const;
    // Word `layer` of the matrix; a word the stored data lacks reads as all ones.
    uint32_t GetLayerCollisionMask(int layer) const;

    void ApplyDefaultMaterial();
    // What the default material reference resolved to at the last ApplyDefaultMaterial.
    const Object* GetDefaultMaterialCache() const { return m_DefaultMaterialCache; }
    // Suppresses (or allows again) contacts between the two colliders; the pair is filtered anew.
    void IgnoreCollision(Collider& a, Collider& b, bool ignore);
    bool GetColliderTransformMessagesEnabled() const { return m_ColliderTransformMessagesEnabled; }
    void SetColliderTransformMessagesEnabled(bool enabled) { m_ColliderTransformMessagesEnabled = enabled; }

    // Player-loop slots.
    void FixedUpdate();
    // One physics step of dt seconds (FixedUpdate with the fixed time step).
    void Step(float dt);
    void ResetInterpolatedPoses();
    void Interpolate();
    void UpdateCloth();
    double GetAccumulatedSimulationTime() const { return m_AccumulatedSimulationTime; }
    // The poses between the last two steps at time now (interpolate) or after it (extrapolate).
    void InterpolatePoses(double now, double lastFixedTime, float fixedStep);

    // Bodies by hierarchy depth, written back parents first; depths of 63 or more share the last list.
    static constexpr int kDepthListCount = 64;
    void AddRigidbodyAtDepth(int depth, RigidbodyDepthNode& node);
    void AddInterpolationRecord(InterpolationRecord& record);

    // The scene queries, with their scratch buffers.
    PhysicsSceneQueries& GetSceneQueries() { return m_SceneQueries; }
    // Collider messages reported as errors at the start of the next step, then forgotten.
    void QueueColliderMessage(PendingColliderMessage& record) { m_PendingColliderMessages.Append(record); }
    void ReportPendingColliderMessages();
    // Rebuilds the main scene when a scene change left it without actors.
    void RecreateSceneIfEmpty();
    static void CreateScene(bool adaptiveForce);
    static void ReleaseScene();
    static PxScene* GetClothScene();

    // Vehicle registry: the index a vehicle has until it or another is removed.
    static int AddVehicle(PxVehicleWheels* vehicle, void* wheelQueryResults, uint32_t resultCount);
    static void RemoveVehicle(PxVehicleWheels* vehicle, int index);
    static void MarkVehicleDirty(int index);
    static void UpdateVehicles(float dt);
    static uint32_t GetTotalWheelSlots();
    static int GetVehicleCount();

    // Contact and trigger reports: recorded inside the kit's fetch, dispatched by the step in this order.
    void ProcessTriggers();
    void ProcessTriggerStays();
    void ProcessCollisions();
    // "OnJointBreak" for each broken joint on an active game object, then the joint is destroyed at once.
    void ProcessJointBreaks();
    void EraseMarkedTriggerPairs(TriggerPairMap& map);
    void SendTriggerMessage(const ComponentMessage& message, Collider& trigger, Collider& other);
    // Mark the pairs of a collider, or of a body's colliders, in both maps (no message).
    void ForgetTriggerPairsOfCollider(const Collider& collider);
    void ForgetTriggerPairsOfRigidbody(const Rigidbody& body);
    // Copy their pairs of the trigger pair map into the trigger stay map.
    void TrackTriggerStaysOfCollider(const Collider& collider);
    void TrackTriggerStaysOfRigidbody(const Rigidbody& body);
    // A destroyed collider's pairs go at once: a later lost-touch report for its shape finds nothing to follow.
    void EraseTriggerPairsOfCollider(const Collider& collider);
    TriggerPairMap& GetTriggerStayMap() { return m_TriggerStays; }
    TriggerPairMap& GetTriggerPairMap() { return m_TriggerPairs; }
    const dynamic_array<CollisionRecord>& GetCollisionRecords() const { return m_CollisionRecords; }
    const dynamic_array<TriggerRecord>& GetTriggerRecords() const { return m_TriggerRecords; }
    void RecordContacts(const PxContactPairHeader& header, const PxContactPair* pairs, PxU32 count);
    void RecordTriggers(const PxTriggerPair* pairs, PxU32 count);
    // The instance IDs of the broken kit joints' Joint components that still exist.
    void RecordJointBreaks(const PxConstraintInfo* constraints, PxU32 count);
    const dynamic_array<int>& GetBrokenJoints() const { return m_BrokenJoints; }

private:
    class SimulationEvents : public PxSimulationEventCallback
    {
    public:
        explicit SimulationEvents(PhysicsManager& manager) : m_Manager(manager) {}
        void onConstraintBreak(PxConstraintInfo* constraints, PxU32 count) override
        {
            m_Manager.RecordJointBreaks(constraints, count);
        }
        void onWake(PxRigidActor**, PxU32) override {}
        void onSleep(PxRigidActor**, PxU32) override {}
        void onContact(const PxContactPairHeader& header, const PxContactPair* pairs, PxU32 count) override
        {
            m_Manager.RecordContacts(header, pairs, count);
        }
        void onTrigger(PxTriggerPair* pairs, PxU32 count) override { m_Manager.RecordTriggers(pairs, count); }

    private:
        PhysicsManager& m_Manager;
    };

    template <typename Names> void ForgetTriggerPairs(Names&& names);
    template <typename Names> void TrackTriggerStays(Names&& names);
    void ClearReports();

    template <typename TransferFunction> void ReadCheckedSettings(TransferFunction& transfer);
    void InstallEventCallback();

    SimulationEvents m_SimulationEvents{*this};
    dynamic_array<CollisionRecord> m_CollisionRecords{kMemPhysics};
    dynamic_array<ContactPointRecord> m_ContactPoints{kMemPhysics};
    dynamic_array<TriggerRecord> m_TriggerRecords{kMemPhysics};
    dynamic_array<int> m_BrokenJoints{kMemPhysics};
    TriggerPairMap m_TriggerStays;
    TriggerPairMap m_TriggerPairs;
    Vector3f m_Gravity = Vector3f(0.0f, -9.81f, 0.0f);
    float m_SleepThreshold = 0.005f;
    float m_DefaultContactOffset = 0.01f;
    float m_BounceThreshold = 2.0f;
    bool m_QueriesHitTriggers = true;
    bool m_EnableAdaptiveForce = false;
    bool m_ColliderTransformMessagesEnabled = true;
    PhysicMaterialReference m_DefaultMaterial;
    Object* m_DefaultMaterialCache = nullptr;
    int32_t m_SolverIterationCount = 6;
    dynamic_array<uint32_t> m_LayerCollisionMatrix;
    double m_AccumulatedSimulationTime = 0.0;
    bool m_RigidbodyClassRegistered = false;
    PhysicsList m_InterpolationList;
    PhysicsList m_PendingColliderMessages;
    PhysicsSceneQueries m_SceneQueries;
    PhysicsList m_DepthLists[kDepthListCount];
};

PhysicsManager* GetPhysicsManager();

// The kit objects; null while physics is not running.
PxPhysics* GetDynamicsSDK();
PxScene* GetDynamicsScene();
PxCooking* GetCooking();
PxMaterial* GetKitDefaultMaterial();

// The pair filter of the main scene.
PxFilterFlags PhysicsFilterShader(PxFilterObjectAttributes attributes0, PxFilterData filterData0,
                                  PxFilterObjectAttributes attributes1, PxFilterData filterData1,
                                  PxPairFlags& pairFlags, const void* constantBlock, PxU32 constantBlockSize);

// The kit's callbacks: memory with label "Physics", kit reports into the log, kit tasks on the job system.
class PhysicsAllocatorCallback : public PxAllocatorCallback
{
public:
    void* allocate(size_t size, const char* typeName, const char* file, int line) override;
    void deallocate(void* block) override;
};

class PhysicsErrorCallback : public PxErrorCallback
{
public:
    void reportError(PxErrorCode::Enum code, const char* message, const char* file, int line) override;
};

class PhysicsCpuDispatcher : public PxCpuDispatcher
{
public:
    void submitTask(PxBaseTask& task) override;
    PxU32 getWorkerCount() const override;
};

// The task a step's last kit task hands on to; the main thread waits for it.
class PhysicsCompletionTask : public PxLightCpuTask
{
public:
    // Ready for the next step: not done, reference count 1, no continuation.
    void Prepare(PxTaskManager& manager);
    bool IsDone() const { return m_Done.load(std::memory_order_acquire); }
    // Runs ready jobs while there are any and otherwise sleeps until the task has run: the main thread never
    // spins, and a job that only it would run (a job system without workers) is still run.
    void Wait();

    void run() override;
    const char* getName() const override { return "Completion Task"; }
    // The last reference runs the task at once, on the thread that dropped it: a job of its own would only add
    // a hand-off, and often a wake-up of the main thread, to every step.
    void removeReference() override;
    // No continuation: nothing to hand on, and the flag may already have let the main thread reuse the task.
    void release() override {}

private:
    std::atomic<bool> m_Done{false};
    EventCount m_Finished;
};

// Publishes the module's interface and class callbacks (the program's module registration calls it).
void RegisterPhysicsClassCallbacks();

template <typename TransferFunction> void PhysicsManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(kLayoutVersion);
    transfer.Transfer(m_Gravity, "m_Gravity", 2048);
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial", 2048);
    transfer.Transfer(m_BounceThreshold, "m_BounceThreshold", 2048);
    if constexpr (TransferFunction::kIsReading) {
        ReadCheckedSettings(transfer);
    } else {
        transfer.Transfer(m_SleepThreshold, "m_SleepThreshold");
        transfer.Transfer(m_DefaultContactOffset, "m_DefaultContactOffset");
        transfer.Transfer(m_SolverIterationCount, "m_SolverIterationCount");
    }
    if (transfer.IsStoredVersionAtMost(1))
        transfer.Transfer(m_QueriesHitTriggers, "m_RaycastsHitTriggers");
    else
        transfer.Transfer(m_QueriesHitTriggers, "m_QueriesHitTriggers");
    transfer.Transfer(m_EnableAdaptiveForce, "m_EnableAdaptiveForce");
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix");
}
