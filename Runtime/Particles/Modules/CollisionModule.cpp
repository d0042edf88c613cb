#include "Runtime/Particles/Modules/CollisionModule.h"

#include "Runtime/Particles/Modules/StoredValueClamps.h"

#include <algorithm>

CollisionModule::CollisionModule() : ParticleModule(false)
{
    m_Dampen.scalar = 0.0f;
    m_Bounce.scalar = 1.0f;
    m_EnergyLossOnCollision.scalar = 0.0f;
}

void CollisionModule::CheckConsistency()
{
    ClampCurveScalar(m_Dampen, 0.0f, 1.0f);
    ClampCurveScalar(m_Bounce, 0.0f, 2.0f);
    ClampCurveScalar(m_EnergyLossOnCollision, 0.0f, 1.0f);
    if (!(radiusScale >= 0.01f))
        radiusScale = 0.01f;
    type = std::clamp<int32_t>(type, kPlanes, kWorld);
    collisionMode = std::clamp<int32_t>(collisionMode, kCollide3D, kCollide2D);
    quality = std::clamp<int32_t>(quality, 0, kMaxQuality);
    ClampStoredValue(voxelSize, kMinVoxelSize, kMaxVoxelSize);
}
