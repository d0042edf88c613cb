#pragma once

#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleModule.h"

#include <cstdint>
#include <type_traits>

class TypeTreeReader;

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

private:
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
