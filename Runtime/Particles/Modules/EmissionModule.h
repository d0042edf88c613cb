#pragma once

#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleModule.h"

#include <cstdint>

struct ParticleSystemSettings;

// What one step owes: every particle, and the rate's part alone (which is spread over the step).
struct EmissionCounts
{
    uint32_t total = 0;
    uint32_t rateCount = 0;
};

// How many particles a system births: a rate over loop time or over emitter distance, plus up to four bursts.
class EmissionModule : public ParticleModule
{
public:
    static constexpr int kLayoutVersion = 2;
    static constexpr int kMaxBursts = 4;
    static const char* GetTypeString() { return "EmissionModule"; }

    // Stored names of the burst fields.
    static constexpr const char* kCountNames[kMaxBursts] = {"cnt0", "cnt1", "cnt2", "cnt3"};
    static constexpr const char* kMaxCountNames[kMaxBursts] = {"cntmax0", "cntmax1", "cntmax2", "cntmax3"};
    static constexpr const char* kTimeNames[kMaxBursts] = {"time0", "time1", "time2", "time3"};

    EmissionModule();

    template <typename TransferFunction> void Transfer(TransferFunction& transfer);
    // Brings stored values into range; run after every transfer. A stored burst count above four reads as four.
    void CheckConsistency();

    // The particles of one step over the loop-time window [fromTime, toTime] (toTime already wrapped into the
    // loop) of length deltaTime. spacing and remainder are the carry between steps (the system's, or a
    // sub-emitter's); random is normally the module's own generator. One draw per call, plus one per burst with
    // unequal counts. Not const: evaluating the rate curve fills its lookup cache.
    EmissionCounts CountParticlesToEmit(float& spacing, float& remainder, XorShiftRandom& generator,
                                        const Vector3f& emitterVelocity, float fromTime, float toTime, float deltaTime,
                                        float duration);
    // The burst counts whose time lies in [from, to).
    uint32_t CountBursts(XorShiftRandom& generator, float from, float to) const;
    // From the system's seed, or the next automatic seed when it is 0.
    void ReseedRandom(const ParticleSystemSettings& settings);

    // 0 rate over time; any other value rate over distance.
    int32_t m_Type;
    MinMaxCurve rate;
    float time[kMaxBursts];
    uint16_t cnt[kMaxBursts];
    uint16_t cntmax[kMaxBursts];
    uint8_t m_BurstCount;
    // Rate randoms and burst counts; not stored.
    XorShiftRandom random;
};

template <typename TransferFunction> void EmissionModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kLayoutVersion);
    TransferEnabled(transfer);
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(rate, "rate");
    for (int index = 0; index < kMaxBursts; ++index)
        transfer.Transfer(cnt[index], kCountNames[index]);
    for (int index = 0; index < kMaxBursts; ++index)
        transfer.Transfer(cntmax[index], kMaxCountNames[index]);
    for (int index = 0; index < kMaxBursts; ++index)
        transfer.Transfer(time[index], kTimeNames[index]);
    transfer.Transfer(m_BurstCount, "m_BurstCount");
    transfer.Align();
    // Older data had one count per burst.
    if (transfer.IsStoredVersionAtMost(1))
        for (int index = 0; index < kMaxBursts; ++index)
            cntmax[index] = cnt[index];
}
