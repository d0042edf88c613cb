#pragma once

#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleCollisionCache.h"
#include "Runtime/Particles/ParticleModule.h"

#include <cstdint>
#include <type_traits>

class TypeTreeReader;
class ParticleArrays;
class ParticleSystem;
struct ParticleRuntimeState;
struct ParticleSystemSettings;

// One particle's collision candidate for one step: a plane (normal and d; d the largest float when there is none),
// whether it came from a ray of this very step, and what it belongs to.
struct ParticleCollisionHit
{
    Vector3f normal;
    float d;
    int32_t colliderInstanceID;
    int32_t bodyInstanceID;
    bool exact;
};

// The candidates of one step, parallel to the particles, and what the step spent.
struct ParticleCollisionHitList
{
    uint32_t raysCast = 0;
    uint32_t cachedParticles = 0;
    uint32_t planeHits = 0;
    dynamic_array<ParticleCollisionHit> hits{kMemTempAlloc};
};

// The layer mask of the ray casts, stored as a "BitField" of one word.
struct CollisionLayerMask
{
    uint32_t m_Bits = 0xFFFFFFFFu;
    static const char* GetTypeString() { return "BitField"; }
    static constexpr bool kMayHoldReferences = false;
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Bits, "m_Bits", 0x400001);
    }
};

// Particles colliding with up to six planes given by transforms (type 0) or with the 3D or 2D physics world
// (type 1): the reflection's dampen, bounce and life loss, and the ray casts' settings.
class CollisionModule : public ParticleModule
{
public:
    enum Type : int32_t
    {
        kPlanes = 0,
        kWorld = 1,
    };
    enum Mode : int32_t
    {
        kCollide3D = 0,
        kCollide2D = 1,
    };
    static constexpr int kLayoutVersion = 2;
    static constexpr int kMaxPlanes = 6;
    static constexpr int32_t kMaxQuality = 2;
    // The collision cache divides positions by the voxel size into int32 cells and casts rays four voxels long.
    static constexpr float kMinVoxelSize = 0.0001f;
    static constexpr float kMaxVoxelSize = 3.0e37f;

    CollisionModule();
    static const char* GetTypeString() { return "CollisionModule"; }

    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(kLayoutVersion);
        TransferEnabled(transfer);
        transfer.Transfer(type, "type");
        transfer.Transfer(collisionMode, "collisionMode");
        static const char* const kPlaneNames[kMaxPlanes] = {"plane0", "plane1", "plane2", "plane3", "plane4", "plane5"};
        for (int index = 0; index < kMaxPlanes; ++index)
            transfer.Transfer(planes[index], kPlaneNames[index]);
        transfer.Transfer(m_Dampen, "m_Dampen");
        transfer.Transfer(m_Bounce, "m_Bounce");
        transfer.Transfer(m_EnergyLossOnCollision, "m_EnergyLossOnCollision");
        transfer.Transfer(minKillSpeed, "minKillSpeed");
        transfer.Transfer(radiusScale, "radiusScale");
        transfer.Transfer(collidesWith, "collidesWith");
        transfer.Transfer(maxCollisionShapes, "maxCollisionShapes");
        transfer.Transfer(quality, "quality");
        transfer.Transfer(voxelSize, "voxelSize");
        transfer.Transfer(collisionMessages, "collisionMessages");
        transfer.Transfer(collidesWithDynamic, "collidesWithDynamic");
        transfer.Transfer(interiorCollisions, "interiorCollisions");
        transfer.Align();
        if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>) {
            // Older layouts kept the three curves as plain floats.
            if (transfer.IsStoredVersionAtMost(1)) {
                ReadOlderScalar(transfer, m_Dampen, "dampen");
                ReadOlderScalar(transfer, m_Bounce, "bounce");
                ReadOlderScalar(transfer, m_EnergyLossOnCollision, "energyLossOnCollision");
            }
        }
    }

    // The curves' scalars into their ranges, the radius scale above 0; and the values that select code paths
    // or divide positions (type, mode, quality, voxel size) into range.
    void CheckConsistency();

    // Main thread, before the update: the frame's planes from the plane transforms (planes type only).
    void GatherPlanes(ParticleRuntimeState& state) const;
    static void FreePlanes(ParticleRuntimeState& state);
    // Start of the update: the planes into the emitter's space when the system simulates there.
    void PlanesToSimulationSpace(const ParticleSystemSettings& settings, ParticleRuntimeState& state) const;
    void ReseedRandom(const ParticleSystemSettings& settings);
    // One collision step over the particles [first, count) after they moved by dt; in the system's job.
    void Update(ParticleSystem& system, ParticleRuntimeState& state, ParticleArrays& particles, uint32_t first,
                float dt);
    static constexpr int GetMaxPlaneCount() { return kMaxPlanes; }

    // The world query: candidates into hits, rays and budget as the step spends them.
    void QueryWorld(const ParticleSystemSettings& settings, const ParticleRuntimeState& state,
                    const ParticleArrays& particles, uint32_t first, uint32_t start, int32_t budget, float dt,
                    ParticleCollisionHitList& hits);

    int32_t type = kPlanes;
    int32_t collisionMode = kCollide3D;
    MinMaxCurve m_Dampen;
    MinMaxCurve m_Bounce;
    MinMaxCurve m_EnergyLossOnCollision;
    float minKillSpeed = 0.0f;
    float radiusScale = 1.0f;
    bool collidesWithDynamic = true;
    bool interiorCollisions = true;
    int32_t maxCollisionShapes = 256;
    CollisionLayerMask collidesWith;
    int32_t quality = 0;
    float voxelSize = 0.5f;
    bool collisionMessages = false;
    PPtr<Transform> planes[kMaxPlanes];
    ParticleCollisionCache cache;
    XorShiftRandom random{0};

private:
    // The step's candidates, kept between steps so a step allocates nothing once the particle count settles;
    // touched only by the system's own update.
    dynamic_array<ParticleCollisionHit> m_HitScratch{kMemParticles};

    void Run(ParticleSystem& system, ParticleRuntimeState& state, ParticleArrays& particles, uint32_t first, float dt,
             uint32_t start, int32_t budget, ParticleCollisionHitList& list);
    void ApplyHits(ParticleSystem& system, ParticleRuntimeState& state, ParticleArrays& particles, uint32_t first,
                   float dt, ParticleCollisionHitList& hits);
    struct ResponseContext;
    ResponseContext MakeResponseContext(const ParticleSystem& system, const ParticleRuntimeState& state,
                                        const ParticleArrays& particles) const;
    // The planes' test and response in one pass.
    void CollidePlanes(ParticleSystem& system, ParticleRuntimeState& state, ParticleArrays& particles, uint32_t first);
    // Responds to one collision; false when the particle is then to be removed.
    bool RespondAndKeep(const ResponseContext& context, ParticleSystem& system, ParticleRuntimeState& state,
                        ParticleArrays& particles, uint32_t index, const Vector3f& contact, const Vector3f& normal,
                        const ParticleCollisionHit& hit);
    static void FireCollisionSubEmitters(ParticleSystem& system, ParticleRuntimeState& state,
                                         const ParticleArrays& particles, uint32_t index);
    static void RecordEvent(const ResponseContext& context, const ParticleRuntimeState& state,
                            ParticleArrays& particles, const Vector3f& contact, const Vector3f& normal,
                            const Vector3f& velocity, const ParticleCollisionHit& hit);
    template <typename TransferFunction>
    static void ReadOlderScalar(TransferFunction& transfer, MinMaxCurve& curve, const char* name)
    {
        float value = curve.scalar;
        transfer.Transfer(value, name);
        if (transfer.DidReadLastField()) {
            curve.scalar = value;
            curve.RebuildCubicForm();
        }
    }
};
