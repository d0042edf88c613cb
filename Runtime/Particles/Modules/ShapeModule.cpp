#include "Runtime/Particles/Modules/ShapeModule.h"

#include "Runtime/Particles/Modules/StoredValueClamps.h"

ShapeModule::ShapeModule()
    : ParticleModule(true), type(kConeBaseDisc), radius(1.0f), angle(25.0f), length(5.0f), boxX(1.0f), boxY(1.0f),
      boxZ(1.0f), arc(360.0f), placementMode(0), m_MeshMaterialIndex(0), m_MeshNormalOffset(0.0f),
      m_UseMeshMaterialIndex(false), m_UseMeshColors(true), randomDirection(false), random(0)
{
}

void ShapeModule::CheckConsistency()
{
    ClampStoredValue(type, 0, kLastShapeType);
    ClampStoredValue(placementMode, 0, kLastPlacementMode);
    ClampStoredValue(angle, 0.0f, 90.0f);
    RaiseToAtLeast(radius, 0.01f);
    RaiseToAtLeast(length, 0.0f);
    RaiseToAtLeast(boxX, 0.0f);
    RaiseToAtLeast(boxY, 0.0f);
    RaiseToAtLeast(boxZ, 0.0f);
    ClampStoredValue(arc, 0.0f, 360.0f);
}
