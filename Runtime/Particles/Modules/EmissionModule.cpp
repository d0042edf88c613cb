#include "Runtime/Particles/Modules/EmissionModule.h"

#include "Runtime/Particles/Modules/StoredValueClamps.h"

#include <algorithm>

EmissionModule::EmissionModule()
    : ParticleModule(true), m_Type(0), time{0.0f, 0.0f, 0.0f, 0.0f}, cnt{30, 30, 30, 30}, cntmax{30, 30, 30, 30},
      m_BurstCount(0), random(0)
{
}

void EmissionModule::CheckConsistency()
{
    RaiseScalarToZeroAndRebuild(rate);
    // The burst arrays hold four entries and the count indexes them.
    if (m_BurstCount > kMaxBursts)
        m_BurstCount = kMaxBursts;
    for (int index = 0; index < m_BurstCount; ++index) {
        RaiseToAtLeast(time[index], 0.0f);
        cntmax[index] = std::max(cntmax[index], cnt[index]);
    }
}
