#include "Runtime/Physics/Cloth.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Utilities/ClothRendererCalls.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/BehaviourUpdateList.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/CollisionMeshCooking.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/TimeManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace PhysicsConversions;

namespace {
// Particle indices are 16 bits wide.
constexpr size_t kMaxParticles = 65535;

void ClothRangeError(const char* message)
{
    ReportMessage(message, 0, "", __LINE__, kReportError);
}

// [0, 1] with the range messages; NaN is taken as the lower end.
float ClothClampUnit(float value)
{
    if (!(value >= 0.0f)) {
        ClothRangeError("value must be greater than or equal to 0");
        return 0.0f;
    }
    if (value > 1.0f) {
        ClothRangeError("value must be smaller than or equal to 1");
        return 1.0f;
    }
    return value;
}

float ClothClampNonNegative(float value)
{
    if (!(value >= 0.0f)) {
        ClothRangeError("value must be greater than or equal to 0");
        return 0.0f;
    }
    return value;
}

PxVec3 ClothSplat(float value)
{
    return PxVec3(value, value, value);
}
} // namespace

XorShiftRandom& GetClothRandom()
{
    static XorShiftRandom random(1);
    return random;
}

Cloth::Cloth(int label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Coefficients(kMemDynamicArray), m_CapsuleColliders(kMemDynamicArray),
      m_SphereColliders(kMemDynamicArray), m_SphereList(kMemDynamicArray), m_CollisionSpheres(kMemDynamicArray),
      m_VertexToParticle(kMemVertexData), m_Triangles(kMemVertexData), m_ParticlePositions(kMemVertexData),
      m_ParticleNormals(kMemVertexData), m_LateUpdateNode(this)
{
}

Cloth::~Cloth()
{
    ReleaseKitCloth();
}

void Cloth::RegisterClass()
{
    RegisterDerivedClass<Cloth, Behaviour>("Cloth", false);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(Cloth)

void Cloth::Reset()
{
    Behaviour::Reset();
    m_BendingStiffness = 0;
    m_StretchingStiffness = 1;
    m_UseTethers = m_UseGravity = true;
    m_Damping = 0;
    m_ExternalAcceleration = m_RandomAcceleration = Vector3f(0, 0, 0);
    m_WorldVelocityScale = 0.5f;
    m_WorldAccelerationScale = 1;
    m_Friction = 0.5f;
    m_CollisionMassScale = 0;
    m_UseContinuousCollision = m_UseVirtualParticles = true;
    m_SolverFrequency = 120;
    m_SleepThreshold = 0.1f;
    m_Coefficients.clear();
    m_CapsuleColliders.clear();
    m_SphereColliders.clear();
}

void Cloth::AddToManager()
{
    if (BehaviourUpdateList* list = GetLateUpdateBehaviourManager())
        list->AddBehaviour(m_LateUpdateNode, kLateUpdateOrder);
}

void Cloth::RemoveFromManager()
{
    BehaviourUpdateList::RemoveBehaviour(m_LateUpdateNode);
}

// ---- renderer and root ----

Component* Cloth::FindRenderer() const
{
    const ClothRendererCalls* calls = GetClothRendererCalls();
    return calls ? calls->findRenderer(const_cast<Cloth&>(*this)) : nullptr;
}

Transform* Cloth::GetRootTransform() const
{
    const ClothRendererCalls* calls = GetClothRendererCalls();
    Component* renderer = FindRenderer();
    Transform* root = calls && renderer ? calls->getRootTransform(*renderer) : nullptr;
    return root ? root : TransformOf(*this);
}

Vector3f Cloth::GetRootPosition() const
{
    const Transform* root = GetRootTransform();
    return root ? root->GetPosition() : Vector3f(0, 0, 0);
}

bool Cloth::MeshChanged() const
{
    const ClothRendererCalls* calls = GetClothRendererCalls();
    Component* renderer = FindRenderer();
    Mesh* mesh = calls && renderer ? calls->getMesh(*renderer) : nullptr;
    return mesh != m_Mesh.Resolve() || (mesh && mesh->GetVertexCount() != m_VertexCount);
}

// ---- set-up ----

void Cloth::RemoveDegenerateTriangles()
{
    size_t count = m_Triangles.size() / 3;
    m_Triangles.resize_uninitialized(count * 3);
    for (size_t t = 0; t < count;) {
        uint16_t* tri = &m_Triangles[t * 3];
        if (tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2]) {
            const uint16_t* last = &m_Triangles[(count - 1) * 3];
            std::copy(last, last + 3, tri);
            --count;
            m_Triangles.resize_uninitialized(count * 3);
        } else {
            ++t;
        }
    }
}

void Cloth::Initialize()
{
    Release();
    const ClothRendererCalls* calls = GetClothRendererCalls();
    Component* renderer = FindRenderer();
    if (!renderer) {
        ReportMessage("Cannot initialize Cloth: Missing SkinnedMeshRenderer component", 0, "", __LINE__, kReportError,
                      GetInstanceID());
        return;
    }
    calls->setCloth(*renderer, this);
    Mesh* mesh = calls->getMesh(*renderer);
    if (!mesh)
        return;
    Transform* root = GetRootTransform();
    m_LastRootPosition = GetRootPosition();
    if (m_Mesh.GetInstanceID() != 0 &&
        (m_Mesh.GetInstanceID() != mesh->GetInstanceID() || mesh->GetVertexCount() != m_CoefficientsVertexCount))
        m_Coefficients.clear();
    m_Mesh = PPtr<Mesh>(mesh->GetInstanceID());
    m_CoefficientsVertexCount = mesh->GetVertexCount();

    dynamic_array<Vector3f> positions(kMemVertexData);
    if (!ExtractCollisionMeshData(*mesh, positions, m_Triangles, m_VertexToParticle) ||
        positions.size() > kMaxParticles || m_VertexToParticle.size() != mesh->GetVertexCount()) {
        ReportMessage("Cannot initialize Cloth: Unable to extract collision mesh", 0, "", __LINE__, kReportError,
                      GetInstanceID());
        m_Triangles.clear();
        m_VertexToParticle.clear();
        return;
    }
    m_ParticlePositions.assign(positions.begin(), positions.end());
    m_ParticleCount = uint32_t(positions.size());
    m_VertexCount = uint32_t(m_VertexToParticle.size());
    RemoveDegenerateTriangles();
    ComputeNormals();

    m_ClothScene = PhysicsManager::GetClothScene();
    PxPhysics* physics = GetDynamicsSDK();
    if (!m_ClothScene || !physics)
        return;
    const Quaternionf rootRotation = root ? root->GetRotation() : Quaternionf::Identity();
    const Vector3f gravity = RotateByQuaternion(Conjugate(rootRotation), FromKit(m_ClothScene->getGravity()));

    m_Coefficients.resize_initialized(m_ParticleCount, ClothConstrainCoefficients());
    Matrix4x4f scale;
    scale.SetIdentity();
    if (root)
        root->GetWorldScaleMatrix(scale);
    dynamic_array<PxClothParticle> particles(kMemTempAlloc);
    particles.resize_initialized(m_ParticleCount);
    m_HasFixedParticles = false;
    bool anyFree = false;
    for (uint32_t i = 0; i < m_ParticleCount; ++i) {
        particles[i].pos = ToKit(scale.MultiplyPoint3(m_ParticlePositions[i]));
        particles[i].invWeight = m_Coefficients[i].maxDistance > 0.0f ? 1.0f : 0.0f;
        m_HasFixedParticles |= particles[i].invWeight == 0.0f;
        anyFree |= particles[i].invWeight != 0.0f;
    }
    if (!anyFree) {
        ReportMessage("All cloth particles are fixed so the Cloth component is not initialized", 0, "", __LINE__,
                      kReportLog, GetInstanceID());
        return;
    }

    PxClothMeshDesc desc;
    desc.points = {m_ParticleCount, sizeof(PxClothParticle), &particles[0].pos};
    desc.invMasses = {m_ParticleCount, sizeof(PxClothParticle), &particles[0].invWeight};
    desc.triangles = {uint32_t(m_Triangles.size() / 3), 6, m_Triangles.data()};
    desc.flags = PxMeshFlag::e16_BIT_INDICES;
    PxFabricCookerImpl cooker;
    PxClothFabric* fabric =
        cooker.cook(desc, ToKit(gravity), true) ? physics->createClothFabric(cooker.getDescriptor()) : nullptr;
    PxCloth* cloth = fabric ? physics->createCloth(PxTransform(PxVec3(0, 0, 0)), *fabric, particles.data()) : nullptr;
    if (!cloth) {
        if (fabric)
            fabric->release();
        ReportMessage("Cannot initialize Cloth: Could not create PhysX PxClothFabric", 0, "", __LINE__, kReportError,
                      GetInstanceID());
        return;
    }
    m_KitCloth = cloth;
    // A new kit cloth stands at the identity pose: its first update teleports it to the skinned pose instead of
    // dragging its particles there.
    m_FirstUpdatePending = true;
    UpdateColliders();
    m_KitCloth->userData = this;
    m_ClothScene->addActor(*m_KitCloth);
    m_OutputVertices = m_OutputNormals = nullptr;
    m_OutputStride = 0;
    UpdateBoundsFromKit();
    ApplySettings();
}

void Cloth::ReleaseKitCloth()
{
    if (!m_KitCloth)
        return;
    PxClothFabric* fabric = m_KitCloth->getFabric();
    m_KitCloth->release();
    if (fabric)
        fabric->release();
    m_KitCloth = nullptr;
}

void Cloth::Release()
{
    ReleaseKitCloth();
    if (const ClothRendererCalls* calls = GetClothRendererCalls())
        if (Component* renderer = FindRenderer())
            calls->setCloth(*renderer, nullptr);
    m_ParticleCount = m_VertexCount = 0;
    m_OutputVertices = m_OutputNormals = nullptr;
    m_OutputStride = 0;
}

void Cloth::UpdateBoundsFromKit()
{
    const PxBounds3 box = m_KitCloth->getWorldBounds(1.0f);
    const Vector3f minimum = FromKit(box.minimum), maximum = FromKit(box.maximum);
    m_LocalBounds = AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f);
    const ClothRendererCalls* calls = GetClothRendererCalls();
    if (Component* renderer = calls ? FindRenderer() : nullptr)
        calls->setClothBounds(*renderer, m_LocalBounds);
}

void Cloth::ApplyTetherConfig()
{
    PxClothTetherConfig config;
    config.stiffness = m_UseTethers && m_HasFixedParticles ? 1.0f : 0.0f;
    config.stretchLimit = 1.0f;
    m_KitCloth->setTetherConfig(config);
}

void Cloth::ApplySettings()
{
    SetBendingStiffness(m_BendingStiffness);
    SetStretchingStiffness(m_StretchingStiffness);
    if (m_KitCloth)
        ApplyTetherConfig();
    SetUseGravity(m_UseGravity);
    SetDamping(m_Damping);
    SetWorldAccelerationScale(m_WorldAccelerationScale);
    SetFriction(m_Friction);
    SetCollisionMassScale(m_CollisionMassScale);
    SetUseContinuousCollision(m_UseContinuousCollision);
    SetUseVirtualParticles(m_UseVirtualParticles);
    SetSolverFrequency(m_SolverFrequency);
    SetSleepThreshold(m_SleepThreshold);
}

// ---- setters ----

void Cloth::SetBendingStiffness(float value)
{
    m_BendingStiffness = ClothClampUnit(value);
    if (!m_KitCloth)
        return;
    PxClothStretchConfig config = m_KitCloth->getStretchConfig(PxClothFabricPhaseType::eBENDING);
    config.stiffness = m_BendingStiffness;
    m_KitCloth->setStretchConfig(PxClothFabricPhaseType::eBENDING, config);
}

void Cloth::SetStretchingStiffness(float value)
{
    if (!(value > 0.0f)) {
        ClothRangeError("value must be greater than 0");
        value = 0.0f;
    } else if (value > 1.0f) {
        ClothRangeError("value must be smaller than or equal to 1");
        value = 1.0f;
    }
    m_StretchingStiffness = value;
    if (!m_KitCloth)
        return;
    for (PxClothFabricPhaseType::Enum phase :
         {PxClothFabricPhaseType::eVERTICAL, PxClothFabricPhaseType::eHORIZONTAL}) {
        PxClothStretchConfig config = m_KitCloth->getStretchConfig(phase);
        config.stiffness = value;
        m_KitCloth->setStretchConfig(phase, config);
    }
}

void Cloth::SetUseTethers(bool value)
{
    m_UseTethers = value;
    if (m_KitCloth)
        ApplyTetherConfig();
}

void Cloth::SetDamping(float value)
{
    m_Damping = ClothClampUnit(value);
    if (m_KitCloth)
        m_KitCloth->setDampingCoefficient(ClothSplat(m_Damping));
}

void Cloth::SetUseGravity(bool value)
{
    m_UseGravity = value;
    if (m_KitCloth)
        m_KitCloth->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, !value);
}

void Cloth::SetExternalAcceleration(const Vector3f& value)
{
    if (value != m_ExternalAcceleration)
        m_ParametersDirty = true;
    m_ExternalAcceleration = value;
}

void Cloth::SetRandomAcceleration(const Vector3f& value)
{
    if (value != m_RandomAcceleration)
        m_ParametersDirty = true;
    m_RandomAcceleration = value;
}

void Cloth::SetWorldVelocityScale(float value)
{
    if (value != m_WorldVelocityScale)
        m_ParametersDirty = true;
    m_WorldVelocityScale = value;
}

void Cloth::SetWorldAccelerationScale(float value)
{
    m_WorldAccelerationScale = value;
    if (!m_KitCloth)
        return;
    m_KitCloth->setLinearInertiaScale(ClothSplat(value));
    m_KitCloth->setAngularInertiaScale(ClothSplat(value));
}

void Cloth::SetFriction(float value)
{
    m_Friction = ClothClampUnit(value);
    if (m_KitCloth)
        m_KitCloth->setFrictionCoefficient(m_Friction);
}

void Cloth::SetCollisionMassScale(float value)
{
    m_CollisionMassScale = ClothClampNonNegative(value);
    if (m_KitCloth)
        m_KitCloth->setCollisionMassScale(m_CollisionMassScale);
}

void Cloth::SetUseContinuousCollision(bool value)
{
    m_UseContinuousCollision = value;
    if (m_KitCloth)
        m_KitCloth->setClothFlag(PxClothFlag::eSWEPT_CONTACT, value);
}

void Cloth::SetUseVirtualParticles(bool value)
{
    m_UseVirtualParticles = value;
    if (!m_KitCloth)
        return;
    if (!value) {
        m_KitCloth->setVirtualParticles(0, nullptr, 0, nullptr);
        return;
    }
    const uint32_t count = uint32_t(m_Triangles.size() / 3);
    dynamic_array<PxU32> indices(kMemTempAlloc);
    indices.resize_uninitialized(size_t(count) * 4);
    for (uint32_t t = 0; t < count; ++t) {
        indices[t * 4 + 0] = m_Triangles[t * 3 + 0];
        indices[t * 4 + 1] = m_Triangles[t * 3 + 1];
        indices[t * 4 + 2] = m_Triangles[t * 3 + 2];
        indices[t * 4 + 3] = 0;
    }
    const PxVec3 weight(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f);
    m_KitCloth->setVirtualParticles(count, indices.data(), 1, &weight);
}

void Cloth::SetSolverFrequency(uint32_t value)
{
    if (value == 0) {
        ClothRangeError("value must be greater than or equal to 1");
        value = 1;
    }
    m_SolverFrequency = value;
    if (m_KitCloth)
        m_KitCloth->setSolverFrequency(float(value));
}

void Cloth::SetSleepThreshold(float value)
{
    m_SleepThreshold = ClothClampNonNegative(value);
    if (m_KitCloth)
        m_KitCloth->setSleepLinearVelocity(m_SleepThreshold);
}

bool Cloth::SetCoefficients(const ClothConstrainCoefficients* coefficients, size_t count)
{
    if (count != m_Coefficients.size() || (count && !coefficients))
        return false;
    std::copy(coefficients, coefficients + count, m_Coefficients.begin());
    return true;
}

void Cloth::SetCapsuleColliders(const dynamic_array<PPtr<CapsuleCollider>>& colliders)
{
    m_CapsuleColliders.assign(colliders.begin(), colliders.end());
    UpdateColliders();
}

void Cloth::SetSphereColliders(const dynamic_array<ClothSphereColliderPair>& pairs)
{
    m_SphereColliders.assign(pairs.begin(), pairs.end());
    UpdateColliders();
}

// ---- colliders ----

void Cloth::UpdateColliders()
{
    m_SphereList.clear();
    struct IndexPair
    {
        uint32_t first, second;
    };
    dynamic_array<IndexPair> capsules(kMemTempAlloc);
    const auto indexOf = [&](SphereCollider* sphere) -> int {
        if (!sphere)
            return -1;
        const int id = sphere->GetInstanceID();
        auto found = std::find(m_SphereList.begin(), m_SphereList.end(), id);
        if (found != m_SphereList.end())
            return int(found - m_SphereList.begin());
        m_SphereList.push_back(id);
        return int(m_SphereList.size()) - 1;
    };
    for (const ClothSphereColliderPair& pair : m_SphereColliders) {
        const int first = indexOf(pair.first.Resolve());
        const int second = indexOf(pair.second.Resolve());
        if (first >= 0 && second >= 0 && first != second)
            capsules.push_back({uint32_t(first), uint32_t(second)});
    }
    uint32_t next = uint32_t(m_SphereList.size());
    for (const PPtr<CapsuleCollider>& capsule : m_CapsuleColliders) {
        if (!capsule.Resolve())
            continue;
        capsules.push_back({next, next + 1});
        next += 2;
    }
    BuildCollisionSpheres();
    if (!m_KitCloth)
        return;
    m_KitCloth->setCollisionSpheres(m_CollisionSpheres.data(), uint32_t(m_CollisionSpheres.size()));
    for (const IndexPair& pair : capsules)
        m_KitCloth->addCollisionCapsule(pair.first, pair.second);
}

void Cloth::BuildCollisionSpheres()
{
    m_CollisionSpheres.clear();
    const Transform* root = GetRootTransform();
    Matrix4x4f toRoot;
    toRoot.SetIdentity();
    if (root)
        toRoot = root->GetWorldToLocalMatrixNoScale();
    for (int id : m_SphereList) {
        auto* sphere = PPtr<SphereCollider>(id).Resolve();
        const Transform* transform = sphere ? TransformOf(*sphere) : nullptr;
        PxClothCollisionSphere out;
        if (transform) {
            out.pos = ToKit(toRoot.MultiplyPoint3(sphere->GetColliderPose(*transform).position));
            out.radius = sphere->GetGlobalRadius();
        }
        m_CollisionSpheres.push_back(out);
    }
    for (const PPtr<CapsuleCollider>& reference : m_CapsuleColliders) {
        CapsuleCollider* capsule = reference.Resolve();
        if (!capsule)
            continue;
        const Transform* transform = TransformOf(*capsule);
        PxClothCollisionSphere a, b;
        if (transform) {
            const PxVec3 extents = capsule->GetGlobalExtents();
            const ColliderPose pose = capsule->GetColliderPose(*transform);
            Matrix4x4f world;
            world.SetTR(pose.position, pose.rotation);
            Matrix4x4f m;
            MultiplyMatrices4x4(&toRoot, &world, &m);
            a.pos = ToKit(m.MultiplyPoint3(Vector3f(extents.y * 0.5f, 0, 0)));
            b.pos = ToKit(m.MultiplyPoint3(Vector3f(-extents.y * 0.5f, 0, 0)));
            a.radius = b.radius = extents.x;
        }
        m_CollisionSpheres.push_back(a);
        m_CollisionSpheres.push_back(b);
    }
}

// ---- per frame ----

void Cloth::LateUpdate()
{
    const TimeManager* time = GetTimeManagerObject();
    if (m_KitCloth) {
        XorShiftRandom& random = GetClothRandom();
        const auto draw = [&](float r) {
            const float u = float(random.Next() & 0x7FFFFFu) * (1.0f / 8388607.0f);
            return (1.0f - u) * r + u * -r;
        };
        Vector3f randomPart;
        randomPart.z = draw(m_RandomAcceleration.z);
        randomPart.y = draw(m_RandomAcceleration.y);
        randomPart.x = draw(m_RandomAcceleration.x);
        Vector3f acceleration = m_ExternalAcceleration + randomPart;
        const Vector3f current = GetRootPosition();
        if (m_HasFixedParticles) {
            const Vector3f v = (m_LastRootPosition - current) * (time ? time->GetInverseDeltaTime() : 0.0f);
            acceleration = acceleration + v * Magnitude(v) * m_WorldVelocityScale;
        }
        m_LastRootPosition = current;
        if (IsFinite(acceleration))
            m_KitCloth->setExternalAcceleration(ToKit(acceleration));
    }
    if (m_Fade != m_FadeTarget) {
        // A negative time would step away from the target for ever.
        if (!(m_FadeTime > 0.0f)) {
            m_Fade = m_FadeTarget;
        } else {
            const float step = (time ? time->GetDeltaTime() : 0.0f) / m_FadeTime;
            m_Fade =
                m_Fade < m_FadeTarget ? std::min(m_Fade + step, m_FadeTarget) : std::max(m_Fade - step, m_FadeTarget);
            if (!std::isfinite(m_Fade))
                m_Fade = m_FadeTarget;
        }
    }
    if (m_Fade == 0.0f && m_FadeTarget == 0.0f) {
        SetEnabled(false);
        return;
    }
    if (m_KitCloth && m_ParametersDirty && !m_PutToSleep)
        m_KitCloth->wakeUp();
    m_ParametersDirty = false;
}

void Cloth::WriteClothVertices(void* vertices, void* normals, void* tangents, int stride, bool writeBackNow)
{
    UpdateFromSkinning(vertices, normals, tangents, stride);
    if (writeBackNow)
        WriteBack();
}

void Cloth::UpdateFromSkinning(void* vertices, void* normals, void*, int stride)
{
    // No arrays: the renderer takes its output back (it is going away).
    if (!vertices) {
        m_OutputVertices = m_OutputNormals = nullptr;
        m_OutputStride = 0;
        return;
    }
    // Initialising releases the old set-up, and with it the renderer's arrays passed in here: the renderer's next
    // cloth pass brings fresh ones.
    if (MeshChanged()) {
        Initialize();
        return;
    }
    if (!m_KitCloth || stride < int(sizeof(Vector3f)))
        return;
    const Transform* root = GetRootTransform();
    Vector3f rootPosition(0, 0, 0);
    Quaternionf rootRotation = Quaternionf::Identity();
    if (root)
        root->GetPositionAndRotation(rootPosition, rootRotation);
    const PxTransform rootPose = ToKit(rootPosition, rootRotation);
    m_KitCloth->setTargetPose(rootPose);
    const auto skinned = [&](const uint8_t* base, uint32_t vertex) {
        Vector3f v;
        std::memcpy(&v, base + size_t(vertex) * size_t(stride), sizeof v);
        return v;
    };
    const auto* positions = static_cast<const uint8_t*>(vertices);
    const auto* skinnedNormals = static_cast<const uint8_t*>(normals);

    if (m_FirstUpdatePending) {
        m_FirstUpdatePending = false;
        if (PxClothParticleData* data = m_KitCloth->lockParticleData()) {
            dynamic_array<PxClothParticle> copy(kMemTempAlloc);
            copy.assign(data->particles, data->particles + m_ParticleCount);
            data->unlock();
            for (uint32_t i = 0; i < m_VertexCount; ++i)
                copy[m_VertexToParticle[i]].pos = ToKit(skinned(positions, i));
            m_KitCloth->setParticles(copy.data(), copy.data());
        }
        m_KitCloth->setGlobalPose(rootPose);
    }

    const Vector3f lossy = root ? root->GetLossyScale() : Vector3f(1, 1, 1);
    const float s = (lossy.x + lossy.y + lossy.z) / 3.0f;
    dynamic_array<PxClothParticleMotionConstraint> constraints(kMemTempAlloc);
    constraints.resize_initialized(m_ParticleCount);
    bool scaled = false;
    for (uint32_t i = 0; i < m_VertexCount; ++i) {
        const uint16_t p = m_VertexToParticle[i];
        const float maxDistance = m_Coefficients[p].maxDistance;
        constraints[p].pos = ToKit(skinned(positions, i));
        const bool limited = maxDistance < kUnconstrained;
        constraints[p].radius = limited ? s * maxDistance : maxDistance;
        scaled |= limited;
    }
    if (scaled || m_Fade != 1.0f)
        m_KitCloth->setMotionConstraints(constraints.data());
    else if (m_KitCloth->getNbMotionConstraints() != 0)
        m_KitCloth->setMotionConstraints(nullptr);

    if (skinnedNormals) {
        Mesh* mesh = m_Mesh.Resolve();
        const float e = mesh ? Magnitude(mesh->GetBounds().m_Extent) : 0.0f;
        // One offset per particle, taken from its first vertex: summing those of every sharing vertex would push a
        // welded particle several times as deep.
        dynamic_array<uint8_t> done(kMemTempAlloc);
        done.resize_initialized(m_ParticleCount, 0);
        bool use = false;
        for (uint32_t i = 0; i < m_VertexCount; ++i) {
            const uint16_t p = m_VertexToParticle[i];
            if (done[p])
                continue;
            done[p] = 1;
            const ClothConstrainCoefficients& c = m_Coefficients[p];
            const float w = std::min(2.0f * c.maxDistance, e);
            const float k = c.collisionSphereDistance + w;
            const Vector3f n = skinned(skinnedNormals, i);
            constraints[p].pos = ToKit(FromKit(constraints[p].pos) - n * k);
            const bool limited = k < kUnconstrained;
            constraints[p].radius = limited ? s * w : w;
            use |= limited;
        }
        if (use)
            m_KitCloth->setSeparationConstraints(constraints.data());
        else if (m_KitCloth->getNbSeparationConstraints() != 0)
            m_KitCloth->setSeparationConstraints(nullptr);
    }

    m_OutputVertices = static_cast<uint8_t*>(vertices);
    m_OutputNormals = static_cast<uint8_t*>(normals);
    m_OutputStride = stride;
    BuildCollisionSpheres();
    if (!m_CollisionSpheres.empty())
        m_KitCloth->setCollisionSpheres(m_CollisionSpheres.data(), uint32_t(m_CollisionSpheres.size()));
}

void Cloth::WriteBack()
{
    if (!m_OutputVertices || !m_KitCloth || !GetEnabled())
        return;
    PxClothParticleData* data = m_KitCloth->lockParticleData();
    if (!data)
        return;
    dynamic_array<PxClothParticleMotionConstraint> constraints(kMemTempAlloc);
    const bool blend = m_Fade != 1.0f && m_KitCloth->getNbMotionConstraints() != 0;
    if (blend) {
        constraints.resize_initialized(m_ParticleCount);
        m_KitCloth->getMotionConstraints(constraints.data());
    }
    for (uint32_t i = 0; i < m_VertexCount; ++i) {
        const uint16_t p = m_VertexToParticle[i];
        Vector3f position = FromKit(data->particles[p].pos);
        if (blend)
            position = position * m_Fade + FromKit(constraints[p].pos) * (1.0f - m_Fade);
        m_ParticlePositions[p] = position;
        std::memcpy(m_OutputVertices + size_t(i) * size_t(m_OutputStride), &position, sizeof position);
    }
    if (m_OutputNormals) {
        ComputeNormals();
        for (uint32_t i = 0; i < m_VertexCount; ++i)
            std::memcpy(m_OutputNormals + size_t(i) * size_t(m_OutputStride), &m_ParticleNormals[m_VertexToParticle[i]],
                        sizeof(Vector3f));
    }
    data->unlock();
    UpdateBoundsFromKit();
}

void Cloth::ComputeNormals()
{
    m_ParticleNormals.resize_initialized(m_ParticlePositions.size());
    std::fill(m_ParticleNormals.begin(), m_ParticleNormals.end(), Vector3f(0, 0, 0));
    for (size_t t = 0; t + 2 < m_Triangles.size(); t += 3) {
        const Vector3f& a = m_ParticlePositions[m_Triangles[t]];
        const Vector3f& b = m_ParticlePositions[m_Triangles[t + 1]];
        const Vector3f& c = m_ParticlePositions[m_Triangles[t + 2]];
        // x = (c - a).z (b - a).y - (c - a).y (b - a).z, and so on: (b - a) x (c - a).
        const Vector3f n = Cross(b - a, c - a);
        for (size_t k = 0; k < 3; ++k)
            m_ParticleNormals[m_Triangles[t + k]] = m_ParticleNormals[m_Triangles[t + k]] + n;
    }
    for (Vector3f& n : m_ParticleNormals) {
        const float length = Magnitude(n);
        n = length > 1e-5f ? n / length : Vector3f(0, 0, 0);
    }
}

// ---- enable, sleep, fading ----

void Cloth::SetEnabled(bool enabled)
{
    if (enabled == GetEnabled())
        return;
    Behaviour::SetEnabled(enabled);
    ChangeSuspendCount(!enabled);
    if (enabled) {
        m_Fade = 0;
        m_FadeTarget = 1;
        m_FadeTime = 0.1f;
        m_FirstUpdatePending = true;
        Initialize();
    } else {
        Release();
    }
}

void Cloth::ChangeSuspendCount(bool up)
{
    m_SuspendCount += up ? 1 : -1;
    if (!m_KitCloth)
        return;
    if (m_SuspendCount != 0 && !m_KitCloth->isSleeping()) {
        m_PutToSleep = true;
        m_KitCloth->putToSleep();
    } else if (m_PutToSleep) {
        m_PutToSleep = false;
        m_KitCloth->wakeUp();
    }
}

void Cloth::SetEnabledFading(bool enabled, float time)
{
    if (enabled) {
        if (!GetEnabled())
            SetEnabled(true);
        m_FadeTarget = 1;
    } else {
        m_FadeTarget = 0;
    }
    m_FadeTime = time;
}

void Cloth::ClearTransformMotion()
{
    const Transform* root = GetRootTransform();
    Vector3f position(0, 0, 0);
    Quaternionf rotation = Quaternionf::Identity();
    if (root)
        root->GetPositionAndRotation(position, rotation);
    if (m_KitCloth)
        m_KitCloth->setGlobalPose(ToKit(position, rotation));
    m_LastRootPosition = position;
}

void Cloth::AwakeAfterLoad(int mode)
{
    Behaviour::AwakeAfterLoad(mode);
    ApplySettings();
    const GameObject* gameObject = GetGameObjectPtr();
    if (!gameObject || !gameObject->IsActive() || !GetEnabled())
        Release();
    else if (m_KitCloth)
        m_ParametersDirty = true;
    else
        Initialize();
    m_SuspendCount = GetEnabled() ? 0 : 1;
}

void Cloth::Deactivate(DeactivateOperation operation)
{
    Behaviour::Deactivate(operation);
    Release();
}
