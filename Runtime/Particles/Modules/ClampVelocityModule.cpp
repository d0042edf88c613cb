#include "Runtime/Particles/Modules/ClampVelocityModule.h"

#include "Runtime/Particles/Modules/StoredValueClamps.h"

void ClampVelocityModule::CheckConsistency()
{
    ClampStoredValue(dampen, 0.0f, 1.0f);
    for (MinMaxCurve* limit : {&x, &y, &z, &magnitude})
        RaiseScalarToZeroAndRebuild(*limit);
}
