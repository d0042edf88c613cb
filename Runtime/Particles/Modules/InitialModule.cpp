#include "Runtime/Particles/Modules/InitialModule.h"

#include "Runtime/Particles/Modules/StoredValueClamps.h"

InitialModule::InitialModule()
    : ParticleModule(true), randomizeRotationDirection(0.0f), gravityModifier(0.0f), inheritVelocity(0.0f),
      maxNumParticles(1000), rotation3D(false), random(0)
{
}

void InitialModule::CheckConsistency()
{
    ClampStoredValue(startLifetime.scalar, 0.05f, 100000.0f);
    startLifetime.RebuildCubicForm();
    RaiseScalarToZeroAndRebuild(startSize);
    if (maxNumParticles < 0)
        maxNumParticles = 0;
    ClampStoredValue(randomizeRotationDirection, 0.0f, 1.0f);
}
