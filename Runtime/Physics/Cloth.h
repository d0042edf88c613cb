#pragma once

#include "Platform/PhysicsKit/PhysicsKitCloth.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Serialize/MathSerializeTraits.h"

#include <cstdint>

class Mesh;
class Transform;

// How far one particle may leave its skinned position (0 fixes it) and how far it may go behind the skinned
// surface; the largest float leaves it free.
struct ClothConstrainCoefficients
{
    float maxDistance = 3.4028235e38f;
    float collisionSphereDistance = 3.4028235e38f;

    static const char* GetTypeString() { return "ClothConstrainCoefficients"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(maxDistance, "maxDistance");
        transfer.Transfer(collisionSphereDistance, "collisionSphereDistance");
    }
};

// Two sphere colliders: each is a collision sphere, and a pair of two different live ones a conical capsule.
struct ClothSphereColliderPair
{
    PPtr<SphereCollider> first;
    PPtr<SphereCollider> second;

    static const char* GetTypeString() { return "pair"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

// Simulates the mesh of the skinned renderer on its game object as cloth of the kit (class ID 183). Mesh vertices
// at one position share a particle; the skinned pose drives the particles through motion and separation
// constraints; the simulated positions and normals are written back into the renderer's skinned output. Every
// position it hands the kit is in root space: the root transform's world position and rotation, without scale.
class Cloth : public Behaviour
{
public:
    static constexpr int kClassID = 183;
    static constexpr int kStoredVersion = 1;
    // Its place in the late update list.
    static constexpr int kLateUpdateOrder = -1;
    static constexpr float kUnconstrained = 3.4028235e38f;

    Cloth(int label, ObjectCreationMode mode);
    ~Cloth() override;

    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;
    void Reset() override;
    void Deactivate(DeactivateOperation operation) override;
    void LateUpdate() override;
    void SetEnabled(bool enabled) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    // Setters: each stores its value (clamped, with the range message) and applies it to a live kit cloth.
    void SetBendingStiffness(float value);
    void SetStretchingStiffness(float value);
    void SetUseTethers(bool value);
    void SetDamping(float value);
    void SetUseGravity(bool value);
    void SetExternalAcceleration(const Vector3f& value);
    void SetRandomAcceleration(const Vector3f& value);
    void SetWorldVelocityScale(float value);
    void SetWorldAccelerationScale(float value);
    void SetFriction(float value);
    void SetCollisionMassScale(float value);
    void SetUseContinuousCollision(bool value);
    void SetUseVirtualParticles(bool value);
    void SetSolverFrequency(uint32_t value);
    void SetSleepThreshold(float value);
    // One coefficient per particle; a list of another size is refused.
    bool SetCoefficients(const ClothConstrainCoefficients* coefficients, size_t count);
    void SetEnabledFading(bool enabled, float time);
    void ClearTransformMotion();
    // The collider lists, then UpdateColliders.
    void SetCapsuleColliders(const dynamic_array<PPtr<CapsuleCollider>>& colliders);
    void SetSphereColliders(const dynamic_array<ClothSphereColliderPair>& pairs);
    void UpdateColliders();

    float GetBendingStiffness() const { return m_BendingStiffness; }
    float GetStretchingStiffness() const { return m_StretchingStiffness; }
    float GetDamping() const { return m_Damping; }
    bool GetUseGravity() const { return m_UseGravity; }
    const Vector3f& GetExternalAcceleration() const { return m_ExternalAcceleration; }
    const Vector3f& GetRandomAcceleration() const { return m_RandomAcceleration; }
    float GetWorldVelocityScale() const { return m_WorldVelocityScale; }
    float GetWorldAccelerationScale() const { return m_WorldAccelerationScale; }
    bool GetUseContinuousCollision() const { return m_UseContinuousCollision; }
    bool GetUseVirtualParticles() const { return m_UseVirtualParticles; }
    const dynamic_array<PPtr<CapsuleCollider>>& GetCapsuleColliders() const { return m_CapsuleColliders; }
    const dynamic_array<ClothSphereColliderPair>& GetSphereColliders() const { return m_SphereColliders; }
    float GetFriction() const { return m_Friction; }
    float GetCollisionMassScale() const { return m_CollisionMassScale; }
    float GetSleepThreshold() const { return m_SleepThreshold; }
    uint32_t GetSolverFrequency() const { return m_SolverFrequency; }
    const dynamic_array<ClothConstrainCoefficients>& GetCoefficients() const { return m_Coefficients; }
    const dynamic_array<Vector3f>& GetVertices() const { return m_ParticlePositions; }
    const dynamic_array<Vector3f>& GetNormals() const { return m_ParticleNormals; }
    const dynamic_array<uint16_t>& GetVertexToParticle() const { return m_VertexToParticle; }
    const dynamic_array<uint16_t>& GetTriangles() const { return m_Triangles; }
    const AABB& GetLocalBounds() const { return m_LocalBounds; }
    float GetFade() const { return m_Fade; }
    uint32_t GetParticleCount() const { return m_ParticleCount; }
    PxCloth* GetKitCloth() const { return m_KitCloth; }
    const dynamic_array<PxClothCollisionSphere>& GetCollisionSpheres() const { return m_CollisionSpheres; }

    // The skinned positions and normals (root space, stride bytes apart; normals may be null) of the renderer's
    // latest skinning, and, with writeBackNow, the simulation results at once.
    void WriteClothVertices(void* vertices, void* normals, void* tangents, int stride, bool writeBackNow);
    void UpdateFromSkinning(void* vertices, void* normals, void* tangents, int stride);
    // The simulation results into the renderer's output and the particle arrays.
    void WriteBack();
    void Initialize();
    void Release();
    // The kit cloth and its fabric only (the destructor: the game object may be gone already).
    void ReleaseKitCloth();

private:
    Component* FindRenderer() const;
    Transform* GetRootTransform() const;
    Vector3f GetRootPosition() const;
    void ApplySettings();
    void ApplyTetherConfig();
    void ChangeSuspendCount(bool up);
    void ComputeNormals();
    void BuildCollisionSpheres();
    void RemoveDegenerateTriangles();
    void UpdateBoundsFromKit();
    bool MeshChanged() const;

    float m_BendingStiffness = 0;
    float m_StretchingStiffness = 1;
    bool m_UseTethers = true;
    bool m_UseGravity = true;
    float m_Damping = 0;
    Vector3f m_ExternalAcceleration = Vector3f(0, 0, 0);
    Vector3f m_RandomAcceleration = Vector3f(0, 0, 0);
    float m_WorldVelocityScale = 0.5f;
    float m_WorldAccelerationScale = 1;
    float m_Friction = 0.5f;
    float m_CollisionMassScale = 0;
    bool m_UseContinuousCollision = true;
    bool m_UseVirtualParticles = true;
    AABB m_LocalBounds;
    uint32_t m_SolverFrequency = 120;
    float m_SleepThreshold = 0.1f;
    dynamic_array<ClothConstrainCoefficients> m_Coefficients;
    dynamic_array<PPtr<CapsuleCollider>> m_CapsuleColliders;
    dynamic_array<ClothSphereColliderPair> m_SphereColliders;
    dynamic_array<int> m_SphereList;
    dynamic_array<PxClothCollisionSphere> m_CollisionSpheres;
    PxCloth* m_KitCloth = nullptr;
    PxScene* m_ClothScene = nullptr;
    PPtr<Mesh> m_Mesh;
    uint32_t m_ParticleCount = 0;
    uint32_t m_VertexCount = 0;
    // The vertex count of the mesh the coefficients were made for: they survive a release and re-initialisation
    // over the same mesh.
    uint32_t m_CoefficientsVertexCount = 0;
    dynamic_array<uint16_t> m_VertexToParticle;
    dynamic_array<uint16_t> m_Triangles;
    dynamic_array<Vector3f> m_ParticlePositions;
    dynamic_array<Vector3f> m_ParticleNormals;
    uint8_t* m_OutputVertices = nullptr;
    uint8_t* m_OutputNormals = nullptr;
    int m_OutputStride = 0;
    float m_Fade = 0;
    float m_FadeTarget = 1;
    float m_FadeTime = 0.1f;
    int32_t m_SuspendCount = 0;
    bool m_PutToSleep = false;
    bool m_ParametersDirty = false;
    bool m_FirstUpdatePending = true;
    bool m_HasFixedParticles = false;
    Vector3f m_LastRootPosition = Vector3f(0, 0, 0);
    BehaviourListNode m_LateUpdateNode;
};

// The process-wide generator of the cloths' random acceleration.
XorShiftRandom& GetClothRandom();

template <typename TransferFunction> void Cloth::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(kStoredVersion);
    transfer.Transfer(m_StretchingStiffness, "m_StretchingStiffness");
    transfer.Transfer(m_BendingStiffness, "m_BendingStiffness");
    transfer.Transfer(m_UseTethers, "m_UseTethers");
    transfer.Transfer(m_UseGravity, "m_UseGravity");
    transfer.Align();
    transfer.Transfer(m_Damping, "m_Damping");
    transfer.Transfer(m_ExternalAcceleration, "m_ExternalAcceleration");
    transfer.Transfer(m_RandomAcceleration, "m_RandomAcceleration");
    transfer.Transfer(m_WorldVelocityScale, "m_WorldVelocityScale");
    transfer.Transfer(m_WorldAccelerationScale, "m_WorldAccelerationScale");
    transfer.Transfer(m_Friction, "m_Friction");
    transfer.Transfer(m_CollisionMassScale, "m_CollisionMassScale");
    transfer.Transfer(m_UseContinuousCollision, "m_UseContinuousCollision");
    transfer.Transfer(m_UseVirtualParticles, "m_UseVirtualParticles");
    transfer.Align();
    transfer.Transfer(m_SolverFrequency, "m_SolverFrequency");
    transfer.Transfer(m_SleepThreshold, "m_SleepThreshold");
    transfer.Transfer(m_Coefficients, "m_Coefficients", 1);
    transfer.Align();
    transfer.Transfer(m_CapsuleColliders, "m_CapsuleColliders");
    transfer.Transfer(m_SphereColliders, "m_SphereColliders");
}
