// Particles a script adds or writes: one record, copies of a record filled as the system starts particles, and
// the whole particle set replaced.

#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// Copies below this size stay on the stack.
constexpr size_t kStackRecordBytes = 2000;
constexpr size_t kStackRecords = kStackRecordBytes / sizeof(ParticleSystemParticle);

// The remaining lifetime a script record lives with: never above its start lifetime.
float RemainingLifetime(const ParticleSystemParticle& record)
{
    return std::min(record.remainingLifetime, record.startLifetime);
}

// Lifetimes that are not finite numbers would make a particle that never ages out: such a record is dead.
bool RecordLives(const ParticleSystemParticle& record)
{
    return std::isfinite(record.startLifetime) && std::isfinite(record.remainingLifetime) &&
           RemainingLifetime(record) > 0.0f;
}

bool Rotates3D(const ParticleSystemParticle& record)
{
    return record.rotationX != 0.0f || record.rotationY != 0.0f || record.angularVelocityX != 0.0f ||
           record.angularVelocityY != 0.0f;
}

bool Spins(const ParticleSystemParticle& record)
{
    return record.angularVelocityX != 0.0f || record.angularVelocityY != 0.0f || record.angularVelocity != 0.0f;
}

// Records on the stack when few, else in temporary memory; none when that memory is refused.
class RecordCopies
{
public:
    explicit RecordCopies(uint32_t count)
    {
        if (count <= kStackRecords) {
            m_Records = m_Stack;
        } else {
            m_Heap =
                AllocateWithOptions(size_t(count) * sizeof(ParticleSystemParticle), alignof(ParticleSystemParticle),
                                    kMemTempAlloc, kMemoryOptionsReturnNullOnFailure, __FILE__, __LINE__);
            m_Records = static_cast<ParticleSystemParticle*>(m_Heap);
        }
    }
    ~RecordCopies()
    {
        if (m_Heap)
            FreeWithLabel(m_Heap, kMemTempAlloc);
    }
    RecordCopies(const RecordCopies&) = delete;
    RecordCopies& operator=(const RecordCopies&) = delete;

    ParticleSystemParticle* Get() const { return m_Records; }

private:
    ParticleSystemParticle m_Stack[kStackRecords];
    void* m_Heap = nullptr;
    ParticleSystemParticle* m_Records = nullptr;
};
} // namespace

void ParticleSystem::EmitParticle(const ParticleSystemParticle& record)
{
    ParticleRuntimeState& state = *m_State;
    state.modifiedSincePlay = true;
    ParticleSystemParticle particle = record;
    particle.remainingLifetime = RemainingLifetime(record);
    state.scriptMaxSize = std::max(state.scriptMaxSize, record.size);
    if (!RecordLives(record))
        return;
    StartForEmission();
    for (ParticleArrays* block : {m_Particles, &m_IncomingParticles}) {
        if (Spins(record) && !block->HasAngularVelocity())
            static_cast<void>(block->EnableAngularVelocity());
        if (Rotates3D(record) && !block->Has3DRotation())
            static_cast<void>(block->Enable3DRotation());
    }
    static_cast<void>(m_Particles->AppendRecords(&particle, 1, state.emitterVelocity));
    if (!state.playing)
        UpdateBounds();
}

void ParticleSystem::EmitWithParameters(const ParticleSystemParticle& record, const EmitOverrides& overrides,
                                        int64_t count)
{
    if (count <= 0)
        return;
    ParticleRuntimeState& state = *m_State;
    state.modifiedSincePlay = true;
    // The copies are counted in 64 bits and capped before anything is allocated for them.
    const uint64_t present = m_Particles->GetParticleCount();
    const uint64_t limit = std::min<uint64_t>(uint64_t(std::max<int32_t>(m_InitialModule->maxNumParticles, 0)),
                                              ParticleArrays::kMaxParticleCount);
    const uint32_t wanted =
        static_cast<uint32_t>(std::min<uint64_t>(uint64_t(count), present < limit ? limit - present : 0));
    if (wanted == 0)
        return;
    RecordCopies copies(wanted);
    ParticleSystemParticle* records = copies.Get();
    if (!records)
        return;
    for (uint32_t n = 0; n < wanted; ++n)
        records[n] = record;

    for (ParticleArrays* block : {m_Particles, &m_IncomingParticles}) {
        if (overrides.angularVelocity && Spins(record) && !block->HasAngularVelocity())
            static_cast<void>(block->EnableAngularVelocity());
        if ((overrides.rotation || overrides.angularVelocity) && Rotates3D(record) && !block->Has3DRotation())
            static_cast<void>(block->Enable3DRotation());
    }
    ScriptEmissionScope scope(*this);
    Matrix4x4f emission;
    emission.SetIdentity();
    if (!m_Settings->moveWithTransform)
        emission = state.localToWorld;
    m_InitialModule->FillEmitRecords(emission, overrides, records, wanted, *m_Particles);
    // Only the copies that live are appended, in order.
    uint32_t alive = 0;
    for (uint32_t n = 0; n < wanted; ++n) {
        state.scriptMaxSize = std::max(state.scriptMaxSize, records[n].size);
        if (!RecordLives(records[n]))
            continue;
        records[alive] = records[n];
        records[alive].remainingLifetime = RemainingLifetime(records[n]);
        ++alive;
    }
    if (alive == 0)
        return;
    StartForEmission();
    const uint32_t first = m_Particles->GetParticleCount();
    const uint32_t appended = m_Particles->AppendRecords(records, alive, state.emitterVelocity);
    const uint32_t end = first + appended;
    if (!overrides.position && m_ShapeModule.enabled)
        m_ShapeModule.PlaceParticles(state, *m_Particles, emission, first, !overrides.axisOfRotation);
    if (!overrides.velocity) {
        const float normalizedTime = state.time / m_Settings->lengthInSec;
        MinMaxCurve& startSpeed = m_InitialModule->startSpeed;
        ParticleArrays& particles = *m_Particles;
        for (uint32_t i = first; i < end; ++i)
            particles.velocity[i] *=
                startSpeed.ValueAt(normalizedTime, SeededRandom01(particles.randomSeed[i] + kStartSpeedSeedOffset));
    }
    if (!state.playing)
        UpdateBounds();
}

void ParticleSystem::SetParticles(const ParticleSystemParticle* records, int64_t count)
{
    ParticleRuntimeState& state = *m_State;
    state.modifiedSincePlay = true;
    const uint64_t limit = std::min<uint64_t>(uint64_t(std::max<int32_t>(m_InitialModule->maxNumParticles, 0)),
                                              ParticleArrays::kMaxParticleCount);
    const uint32_t n =
        records ? static_cast<uint32_t>(std::min<uint64_t>(uint64_t(std::max<int64_t>(count, 0)), limit)) : 0;
    EnsureRecordChannels();
    ParticleArrays& particles = *m_Particles;
    if (!particles.Resize(n))
        return;
    static_cast<void>(particles.WriteRecords(records, n));
    for (uint32_t i = 0; i < n; ++i) {
        const ParticleSystemParticle& record = records[i];
        state.scriptMaxSize = std::max(state.scriptMaxSize, record.size);
        // The remaining lifetime never exceeds the start; a record that could never age out (lifetimes not
        // finite, or a negative start that ages backwards) is dead.
        const float start = record.startLifetime;
        const float remaining = RemainingLifetime(record);
        if (!std::isfinite(start) || !std::isfinite(remaining) || start < 0.0f)
            particles.lifetimePercent[i] = std::numeric_limits<float>::infinity();
        else if (start != 0.0f)
            particles.lifetimePercent[i] = (start - remaining) / start * 100.0f;
    }
    uint32_t end = n;
    for (uint32_t i = 0; i < end;) {
        if (particles.lifetimePercent[i] > 100.0f)
            KillParticle(particles, i, end);
        else
            ++i;
    }
    static_cast<void>(particles.Resize(end));
    UpdateBounds();
    if (ParticleSystemRenderer* renderer = FindParticleRenderer(*this)) {
        UpdateEmitterMatrices();
        renderer->SetWorldAABB(GetWorldBounds());
    }
}
