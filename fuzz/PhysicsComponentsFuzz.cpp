// Reads a stored rigid body, box, sphere, capsule or mesh collider, physic material, hinge, fixed or spring joint or
// constant force (the first byte's low seven bits choose; its high bit has the consistency check run first, as the
// loader does) from arbitrary bytes in both byte orders, then wakes it on an active game object in a running scene
// (a collider beside a body, a body beside a collider, a body with a box beside a joint or a constant force) and
// steps the scene once. A mesh collider whose mesh is not there takes a cube, so that its convex and trigger rules
// meet a real mesh. Whatever was read, the kit only ever gets finite sizes and poses, the body's mass stays in its
// range, a joint's frames, angle and range stay finite and ordered, and the objects go again without fault.
// A first byte from 0xA0 to 0xBF reads a wheel collider instead, one from 0xC0 a character controller (even) or a
// terrain collider (odd), each with parameters from the input before the stored bytes (see their blocks below).
#include "fuzz/FuzzSupport.h"
#include "fuzz/WheelFuzzParameters.h"

#include "Platform/PhysicsKit/PhysicsKitStandIn.h"
#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/AnimatorMoveRecord.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/CharacterJoint.h"
#include "Runtime/Physics/ConfigurableJoint.h"
#include "Runtime/Physics/ConstantForce.h"
#include "Runtime/Physics/FixedJoint.h"
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SpringJoint.h"
#include "Runtime/Physics/TerrainCollider.h"
#include "Runtime/Physics/WheelCollider.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Terrain/TerrainData.h"

#include <cmath>
#include <cstring>

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// The seeds' first bytes index this list (Runtime/Physics/Tests/Joints writes the joints' seeds).
constexpr int kClasses[] = {Rigidbody::kClassID,       BoxCollider::kClassID,    SphereCollider::kClassID,
                            CapsuleCollider::kClassID, PhysicMaterial::kClassID, MeshCollider::kClassID,
                            HingeJoint::kClassID,      FixedJoint::kClassID,     SpringJoint::kClassID,
                            ConstantForce::kClassID,   CharacterJoint::kClassID, ConfigurableJoint::kClassID};
bool g_CheckConsistency = false;

// A unit cube of 8 corners and 12 triangles, made once.
Mesh& Cube()
{
    static Mesh* s_Cube = nullptr;
    if (s_Cube)
        return *s_Cube;
    s_Cube = static_cast<Mesh*>(ProduceObject(Mesh::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    Vector3f corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = Vector3f((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
    s_Cube->SetVertices(corners, 8);
    const int32_t triangles[36] = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                   2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    s_Cube->SetIndices(triangles, 36, 0, 0);
    return *s_Cube;
}

PhysicsManager* Manager()
{
    static PhysicsManager* s_Manager = nullptr;
    if (!s_Manager) {
        s_Manager = static_cast<PhysicsManager*>(
            ProduceObject(PhysicsManager::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        ManagerContext::Get().SetManager(ManagerContext::kPhysicsManager, s_Manager);
        s_Manager->AwakeAfterLoad(0);
    }
    return s_Manager;
}

template <typename T> T* Make(int classID)
{
    return static_cast<T*>(ProduceObject(classID, 0, kMemBaseObject, ObjectCreationMode::Default));
}

bool Finite(const PxTransform& pose)
{
    return pose.isValid();
}

// The kit joint's frames are valid, its break limits are numbers, a hinge's angle and speed are finite and a
// spring joint's range is in order.
void CheckJoint(Joint& joint)
{
    if (auto* hinge = dynamic_cast<HingeJoint*>(&joint)) {
        Check(std::isfinite(hinge->GetAngle()) && hinge->GetAngle() > -180.5f && hinge->GetAngle() <= 180.5f);
        Check(std::isfinite(hinge->GetVelocity()));
    }
    PxJoint* kit = joint.GetKitJoint();
    if (!kit)
        return;
    Check(Finite(kit->getLocalPose(PxJointActorIndex::eACTOR0)) &&
          Finite(kit->getLocalPose(PxJointActorIndex::eACTOR1)));
    float force = 0, torque = 0;
    kit->getBreakForce(force, torque);
    Check(force >= 0 && torque >= 0);
    if (dynamic_cast<SpringJoint*>(&joint)) {
        const auto* distance = static_cast<const PxDistanceJoint*>(kit);
        Check(distance->getMinDistance() <= distance->getMaxDistance());
    }
    // A six-axis joint's limits as the kit takes them: a twist range in order with its contact distance inside,
    // a cone within a half turn, a linear limit above 0, drive targets finite.
    if (dynamic_cast<CharacterJoint*>(&joint) || dynamic_cast<ConfigurableJoint*>(&joint)) {
        const auto* d6 = static_cast<const PxD6Joint*>(kit);
        Check(d6->getTwistLimit().isValid());
        Check(d6->getSwingLimit().isValid());
        Check(d6->getLinearLimit().isValid());
        Check(d6->getDrivePosition().isValid());
        PxVec3 linear, angular;
        d6->getDriveVelocity(linear, angular);
        Check(linear.isFinite() && angular.isFinite());
    }
}

void CheckShapes(PxRigidActor* actor)
{
    if (!actor)
        return;
    Check(actor->getGlobalPose().isValid());
    PxShape* shapes[8];
    const PxU32 count = actor->getShapes(shapes, 8);
    for (PxU32 i = 0; i < count; ++i)
        Check(shapes[i]->getLocalPose().isValid());
}

// A fresh component of the object's class with the object's values: what the scene gets of a joint, which a break
// destroys in the step (the read object stays the harness's).
Component* CopyOf(Object& object)
{
    auto* copy = Make<Component>(object.GetClassIDVirtual());
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBuffer(object, bytes);
    ReadObjectFromBuffer(*copy, bytes);
    return copy;
}

// Wakes the object on a game object with a partner (a collider for a body, a body for a collider) and steps.
void Exercise(Object& object)
{
    GameObject* gameObject = nullptr;
    Transform* transform = nullptr;
    Component* partner = nullptr;
    // A box for the body of a joint or a constant force, so that the body simulates.
    Component* box = nullptr;
    const bool isJoint = dynamic_cast<Joint*>(&object) != nullptr;
    auto* component = isJoint ? CopyOf(object) : dynamic_cast<Component*>(&object);
    const int componentID = component ? component->GetInstanceID() : 0;
    auto* push = dynamic_cast<ConstantForce*>(&object);
    if (component) {
        gameObject = Make<GameObject>(GameObject::kClassID);
        transform = Make<Transform>(Transform::kClassID);
        gameObject->AddComponentInternal(transform);
        partner = component->GetClassIDVirtual() == Rigidbody::kClassID
                      ? static_cast<Component*>(Make<BoxCollider>(BoxCollider::kClassID))
                      : static_cast<Component*>(Make<Rigidbody>(Rigidbody::kClassID));
        gameObject->AddComponentInternal(partner);
        if (isJoint || push) {
            box = Make<BoxCollider>(BoxCollider::kClassID);
            gameObject->AddComponentInternal(box);
        }
        gameObject->AddComponentInternal(component);
        if (auto* meshCollider = dynamic_cast<MeshCollider*>(component); meshCollider && !meshCollider->GetSharedMesh())
            meshCollider->SetSharedMesh(PPtr<Mesh>(&Cube()));
        if (g_CheckConsistency)
            component->CheckConsistency();
        gameObject->Activate();
        partner->AwakeAfterLoad(kAwakeActivation);
        if (box)
            box->AwakeAfterLoad(kAwakeActivation);
        component->AwakeAfterLoad(kAwakeActivation);
    } else {
        object.AwakeAfterLoad(0);
    }
    if (push)
        push->FixedUpdate();
    Manager()->Step(0.02f);
    // A joint that broke in the step is gone already.
    if (component && !StillExists(componentID, component))
        component = nullptr;
    if (auto* joint = dynamic_cast<Joint*>(component))
        CheckJoint(*joint);
    if (auto* body = dynamic_cast<Rigidbody*>(component ? component : partner)) {
        Check(body->GetStoredMass() >= Rigidbody::kMinMass && body->GetStoredMass() <= Rigidbody::kMaxMass);
        CheckShapes(body->GetActor());
    }
    if (auto* collider = dynamic_cast<Collider*>(component ? component : partner))
        if (collider->GetShape())
            CheckShapes(collider->GetShape()->getActor());
    dynamic_array<uint8_t> written(kMemTempAlloc);
    WriteObjectToBuffer(object, written);
    // Back to a bare object for the next read: the kit objects go, the game object with its partner.
    if (gameObject) {
        if (component)
            component->Deactivate(kDeactivateNormal);
        partner->Deactivate(kDeactivateNormal);
        partner->PrepareForDeletion();
        if (component)
            component->PrepareForDeletion();
        if (box) {
            box->Deactivate(kDeactivateNormal);
            box->PrepareForDeletion();
            DeleteObject(box);
        }
        DeleteObject(partner);
        if (component && isJoint)
            DeleteObject(component);
        DeleteObject(transform);
        DeleteObject(gameObject);
        if (!isJoint)
            static_cast<Component&>(object).SetGameObjectInternal(nullptr);
    } else {
        object.PrepareForDeletion();
    }
}
} // namespace

// ---- character controllers and terrain colliders ----
// What a stored or script value divides or indexes by here: a controller's scaled capsule (zero or NaN sizes and
// scales), the elapsed time and the frame's inverse delta time (0 while time does not run) of a move, the
// displacement and speeds of moves and simple moves, root motion's gravity weight; a terrain collider's size (zero,
// NaN: its inverse), the tree grid's cells (positions anywhere, NaN), a tree's prototype index and scales. Every one
// is reviewed: the kit gets finite values or refuses them, and nothing read leaves a cell, an array or a NaN in
// what the engine keeps.
namespace {
constexpr uint8_t kControllerBlock = 0xC0;
constexpr int kMaxFuzzTrees = 256;

float TakeFloat(FuzzInput& input)
{
    uint32_t bits = 0;
    const size_t count = input.RestSize() < sizeof(bits) ? input.RestSize() : sizeof(bits);
    std::memcpy(&bits, input.Rest(), count);
    input.Skip(count);
    float value = 0;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

Vector3f TakeVector(FuzzInput& input)
{
    const float x = TakeFloat(input), y = TakeFloat(input);
    return Vector3f(x, y, TakeFloat(input));
}

void RegisterControllerAndTerrainClasses()
{
    RegisterPlayerClassCallbacks();
    RegisterTerrainClassCallbacks();
    RegisterTerrainColliderClassCallbacks();
}

TimeManager& Time()
{
    static TimeManager* s_Time = nullptr;
    if (!s_Time) {
        s_Time = Make<TimeManager>(TimeManager::kClassID);
        ManagerContext::Get().SetManager(ManagerContext::kTimeManager, s_Time);
    }
    return *s_Time;
}

GameObject& Placed(const char* name, const Vector3f& position)
{
    auto* gameObject = Make<GameObject>(GameObject::kClassID);
    gameObject->SetName(name);
    auto* transform = Make<Transform>(Transform::kClassID);
    gameObject->AddComponentInternal(transform);
    transform->SetPosition(position);
    gameObject->Activate();
    return *gameObject;
}

// The ground the controllers and the wheels stand on, made once.
void MakeGroundOnce()
{
    static bool s_Made = false;
    if (s_Made)
        return;
    s_Made = true;
    GameObject& ground = Placed("Ground", Vector3f(0, -0.5f, 0));
    auto* box = Make<BoxCollider>(BoxCollider::kClassID);
    ground.AddComponentInternal(box);
    box->SetSize(Vector3f(100, 1, 100));
    box->AwakeAfterLoad(kAwakeActivation);
}

// The trees' prototype, made once: a trunk capsule, a crown sphere, a box and a mesh collider the terrain cannot
// carry.
GameObject& TreePrefab()
{
    static GameObject* s_Tree = nullptr;
    if (s_Tree)
        return *s_Tree;
    s_Tree = &Placed("Tree", Vector3f(0, -1000, 0));
    for (int classID :
         {CapsuleCollider::kClassID, SphereCollider::kClassID, BoxCollider::kClassID, MeshCollider::kClassID}) {
        GameObject& part = Placed("Part", Vector3f(0, -998, 0));
        part.QueryTransform()->SetParent(s_Tree->QueryTransform());
        part.AddComponentInternal(Make<Component>(classID));
    }
    return *s_Tree;
}

void CheckFinite(const Vector3f& v)
{
    Check(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
}

// Moves by the input's displacement, simple moves at its speed, root motion with its weight, then a scale and a
// teleport from it; time runs or stands still as the input says.
void ExerciseController(CharacterController& controller, FuzzInput params)
{
    const bool running = params.TakeFlag();
    const Vector3f displacement = TakeVector(params), speed = TakeVector(params), scale = TakeVector(params);
    const float weight = TakeFloat(params);
    Time().ResetTime(running);
    GameObject& gameObject = Placed("Hiker", Vector3f(0, 0.1f, 0));
    gameObject.AddComponentInternal(&controller);
    controller.AwakeAfterLoad(kAwakeActivation);
    controller.Move(displacement);
    Manager()->Step(0.02f);
    controller.SimpleMove(speed);
    AnimatorMoveRecord motion;
    motion.deltaPosition = displacement;
    motion.gravityWeight = weight;
    controller.ApplyRootMotion(motion);
    gameObject.QueryTransform()->SetLocalScale(scale);
    controller.TransformChanged(kScaleChanged | kPositionChanged);
    controller.Move(speed);
    if (PxController* kit = controller.GetKitController()) {
        const PxExtendedVec3& at = kit->getPosition();
        Check(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z));
        CheckShapes(kit->getActor());
        CheckFinite(controller.GetVelocity());
        CheckFinite(gameObject.QueryTransform()->GetPosition());
        Check((controller.GetCollisionFlags() & ~7) == 0);
    }
    dynamic_array<uint8_t> written(kMemTempAlloc);
    WriteObjectToBuffer(controller, written);
    controller.Deactivate(kDeactivateNormal);
    controller.PrepareForDeletion();
    Transform* transform = gameObject.QueryTransform();
    DeleteObject(transform);
    DeleteObject(&gameObject);
    controller.SetGameObjectInternal(nullptr);
}

// A heightmap of the input's resolution, size and heights, trees at its positions, scales and prototype indices.
TerrainData& FuzzTerrainData(FuzzInput& params)
{
    auto* data = Make<TerrainData>(TerrainData::kClassID);
    Heightmap& heightmap = data->GetHeightmap();
    heightmap.SetResolution(params.TakeFlag() ? 65 : 33);
    const Vector3f size = TakeVector(params);
    heightmap.SetSize(size);
    float heights[4];
    for (float& height : heights)
        height = TakeFloat(params);
    heightmap.SetHeights(int(params.TakeSize(40)), int(params.TakeSize(40)), 2, 2, heights, false);
    TreeDatabase& trees = data->GetTreeDatabase();
    TreePrototype prototype;
    prototype.prefab = PPtr<GameObject>(&TreePrefab());
    trees.m_TreePrototypes.push_back(prototype);
    const size_t count = params.TakeSize(kMaxFuzzTrees);
    for (size_t i = 0; i < count; ++i) {
        TreeInstance tree;
        tree.position = TakeVector(params);
        tree.widthScale = TakeFloat(params);
        tree.heightScale = TakeFloat(params);
        tree.index = int32_t(params.TakeSize(3)) - 1;
        trees.m_TreeInstances.push_back(tree);
    }
    return *data;
}

// The stored collider on the input's terrain data: made, moved, written and its heights changed under it.
void ExerciseTerrainCollider(TerrainCollider& collider, FuzzInput params)
{
    TerrainData& data = FuzzTerrainData(params);
    const Vector3f position = TakeVector(params);
    GameObject& gameObject = Placed("Hill", Vector3f(0, 0, 0));
    gameObject.AddComponentInternal(&collider);
    collider.AwakeAfterLoad(kAwakeActivation);
    collider.SetTerrainData(data.GetInstanceID());
    gameObject.QueryTransform()->SetPosition(position);
    collider.TransformChanged(kPositionChanged);
    Manager()->Step(0.02f);
    const float raised = 0.5f;
    data.GetHeightmap().SetHeights(0, 0, 1, 1, &raised, false);
    CheckFinite(collider.GetInverseSize());
    if (collider.GetShape())
        CheckShapes(collider.GetShape()->getActor());
    for (PxRigidStatic* actor : collider.GetTreeActors())
        CheckShapes(actor);
    dynamic_array<uint8_t> written(kMemTempAlloc);
    WriteObjectToBuffer(collider, written);
    collider.Deactivate(kDeactivateNormal);
    collider.PrepareForDeletion();
    Check(!collider.IsLinkedToHeightmap() && collider.GetTreeActors().empty());
    DeleteObject(&data);
    Transform* transform = gameObject.QueryTransform();
    DeleteObject(transform);
    DeleteObject(&gameObject);
    collider.SetGameObjectInternal(nullptr);
}

// The block's own input: its selector byte, the length of its parameters (two bytes), the parameters, then the
// stored bytes.
void RunControllerBlock(const uint8_t* data, size_t size)
{
    FuzzInput input(data + 1, size - 1);
    const bool terrain = (data[0] & 1) != 0;
    const size_t length = input.TakeSize(8192);
    const size_t taken = input.RestSize() < length ? input.RestSize() : length;
    const FuzzInput params(input.Rest(), taken);
    input.Skip(taken);
    MakeGroundOnce();
    TreePrefab();
    if (terrain)
        ReadObjectInBothByteOrders<TerrainCollider>(TerrainCollider::kClassID, input.Rest(), input.RestSize(),
                                                    [&](TerrainCollider& c) { ExerciseTerrainCollider(c, params); });
    else
        ReadObjectInBothByteOrders<CharacterController>(CharacterController::kClassID, input.Rest(), input.RestSize(),
                                                        [&](CharacterController& c) { ExerciseController(c, params); });
}
} // namespace

// ---- wheel colliders ----
// What a stored or script value divides or indexes by here: a wheel's radius, travel, target position and force
// point (zero, negative, NaN, infinite, under any y scale), its mass and damping rate (the wheel's inertia), both
// friction curves (extremum and asymptote slips and values: the curve's branches and the friction ellipse), the
// body's mass and centre (the sprung masses' solve and its equal shares), the slots (up to 22 wheels for the 20
// slots, any of them disabled and taken again), motor and brake torques, steer angles and the sub-step counts.
// Every one is reviewed: the kit gets finite data or refuses it, the chassis's pose and speed, every wheel result
// and every wheel speed stay finite, and once the objects go no vehicle is left in the registry.
namespace {
WheelFuzzParameters TakeWheelParameters(FuzzInput& input)
{
    WheelFuzzParameters parameters;
    std::memset(&parameters, 0, sizeof(parameters));
    const size_t count = input.RestSize() < sizeof(parameters) ? input.RestSize() : sizeof(parameters);
    std::memcpy(&parameters, input.Rest(), count);
    input.Skip(count);
    return parameters;
}

// A centre of mass within a kilometre of its body (far enough to leave every wheel polygon): one many orders of
// magnitude farther off is beyond what the body's single-precision step keeps finite, wheels or none.
float NearCentre(float v)
{
    return std::isfinite(v) ? std::fmod(v, 1000.0f) : v;
}

void CheckWheelResults(const Rigidbody& body)
{
    const PxVehicleNoDrive* vehicle = body.GetVehicle();
    if (!vehicle)
        return;
    Check(vehicle->getNbWheels() <= PxU32(WheelCollider::kMaxWheels) && body.GetWheelQueryResults());
    for (PxU32 w = 0; w < vehicle->getNbWheels(); ++w) {
        const PxWheelQueryResult& result = body.GetWheelQueryResults()[w];
        Check(std::isfinite(result.suspJounce) && std::isfinite(result.suspSpringForce) &&
              std::isfinite(result.longitudinalSlip) && std::isfinite(result.lateralSlip));
        Check(std::isfinite(vehicle->mWheelsDynData.getWheelRotationSpeed(w)));
    }
}

// The stored wheel on a child of a 100 kg cart beside more wheels, driven and stepped as the parameters say.
void ExerciseWheel(Object& object, const WheelFuzzParameters& parameters)
{
    auto* stored = static_cast<WheelCollider*>(&object);
    MakeGroundOnce();
    GameObject& chassis = Placed("Cart", Vector3f(0, 0.8f, 0));
    auto* body = Make<Rigidbody>(Rigidbody::kClassID);
    auto* box = Make<BoxCollider>(BoxCollider::kClassID);
    chassis.AddComponentInternal(body);
    chassis.AddComponentInternal(box);
    box->SetSize(Vector3f(1, 0.4f, 2));
    body->AwakeAfterLoad(kAwakeActivation);
    box->AwakeAfterLoad(kAwakeActivation);
    body->SetMass(parameters.mass);
    const int count = 1 + parameters.wheels % (WheelCollider::kMaxWheels + 2);
    std::vector<GameObject*> children;
    std::vector<WheelCollider*> wheels;
    for (int i = 0; i < count; ++i) {
        GameObject& child = Placed("Wheel", Vector3f(0, 0, 0));
        child.QueryTransform()->SetParent(chassis.QueryTransform());
        child.QueryTransform()->SetLocalPosition(Vector3f((i % 2) ? 0.6f : -0.6f, -0.2f, 0.8f - 0.4f * (i / 2)));
        if (i == 0)
            child.QueryTransform()->SetLocalScale(Vector3f(1, parameters.scale, 1));
        WheelCollider* wheel = i == 0 ? stored : Make<WheelCollider>(WheelCollider::kClassID);
        child.AddComponentInternal(wheel);
        if (i != 0)
            wheel->Reset();
        wheel->AwakeAfterLoad(kAwakeActivation);
        children.push_back(&child);
        wheels.push_back(wheel);
    }
    body->SetCenterOfMass(
        Vector3f(NearCentre(parameters.centre[0]), NearCentre(parameters.centre[1]), NearCentre(parameters.centre[2])));
    for (int i = 0; i < count; ++i)
        if (parameters.disabled & (1u << (i % 16)))
            wheels[i]->SetEnabled(false);
    // A disabled slot taken again by the first wheel the mask let go.
    for (int i = 0; i < count; ++i)
        if (!wheels[i]->GetEnabled()) {
            wheels[i]->SetEnabled(true);
            break;
        }
    for (WheelCollider* wheel : wheels) {
        wheel->SetMotorTorque(parameters.motor);
        wheel->SetBrakeTorque(parameters.brake);
        wheel->SetSteerAngle(parameters.steer);
    }
    stored->ConfigureVehicleSubsteps(parameters.threshold, parameters.below, parameters.above);
    for (int step = 0; step < 1 + parameters.steps % 4; ++step) {
        Manager()->Step(0.02f);
        Check(!body->GetActor() || body->GetActor()->getGlobalPose().isValid());
        CheckFinite(body->GetVelocity());
        CheckWheelResults(*body);
    }
    for (WheelCollider* wheel : wheels) {
        Vector3f position;
        Quaternionf rotation;
        wheel->GetWorldPose(position, rotation);
        CheckFinite(position);
        Check(std::isfinite(wheel->GetRpm()) && std::isfinite(wheel->GetSprungMass()));
    }
    dynamic_array<uint8_t> written(kMemTempAlloc);
    WriteObjectToBuffer(object, written);
    // The cart goes; the stored wheel stays a bare object for the next read.
    for (size_t i = 0; i < wheels.size(); ++i) {
        wheels[i]->Deactivate(kDeactivateNormal);
        wheels[i]->PrepareForDeletion();
        if (i != 0)
            DeleteObject(wheels[i]);
    }
    stored->SetGameObjectInternal(nullptr);
    for (GameObject* child : children) {
        child->QueryTransform()->SetParent(nullptr);
        DeleteObject(child->QueryTransform());
        DeleteObject(child);
    }
    box->Deactivate(kDeactivateNormal);
    body->Deactivate(kDeactivateNormal);
    box->PrepareForDeletion();
    body->PrepareForDeletion();
    DeleteObject(box);
    DeleteObject(body);
    DeleteObject(chassis.QueryTransform());
    DeleteObject(&chassis);
    Check(PhysicsManager::GetVehicleCount() == 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterPhysicsClassCallbacks, RegisterMeshClassCallbacks,
                         RegisterControllerAndTerrainClasses);
    if (!GetDynamicsSDK())
        PhysicsManager::InitializeClass();
    // The module's tables: meshes build their shared collision meshes through them.
    if (!GetPhysicsModuleInterface()) {
        ModuleCallbacks::RunInitialize();
        ModuleCallbacks::Get().initialize.Invoke();
    }
    Manager();
    if (size == 0)
        return 0;
    if ((data[0] & 0xE0) == 0xA0) {
        FuzzInput input(data + 1, size - 1);
        const WheelFuzzParameters parameters = TakeWheelParameters(input);
        ReadObjectInBothByteOrders(WheelCollider::kClassID, input.Rest(), input.RestSize(),
                                   [&](Object& object) { ExerciseWheel(object, parameters); });
        ClearPhysicsKitCallLog();
        return 0;
    }
    if (data[0] >= kControllerBlock) {
        RunControllerBlock(data, size);
        ClearPhysicsKitCallLog();
        return 0;
    }
    const int classID = kClasses[(data[0] & 0x7F) % (sizeof(kClasses) / sizeof(kClasses[0]))];
    g_CheckConsistency = (data[0] & 0x80) != 0;
    ReadObjectInBothByteOrders(classID, data + 1, size - 1, Exercise);
    ClearPhysicsKitCallLog();
    return 0;
}
