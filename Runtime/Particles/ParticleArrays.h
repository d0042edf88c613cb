#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/PackedColor32.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Particles/ParticleCollisionEvent.h"
#include "Runtime/Particles/ParticleRenderModules.h"

#include <atomic>
#include <initializer_list>
#include <cstdint>

// The particle record scripts exchange (ParticleSystem.Particle): 28 four-byte fields.
// Code about to add particles reserves in whole granules.
inline constexpr uint32_t kReserveGranule = 64;

struct ParticleSystemParticle
{
    Vector3f position;
    Vector3f velocity;
    Vector3f animatedVelocity;
    Vector3f emitterVelocity;
    Vector3f axisOfRotation;
    float rotationX = 0.0f;
    float rotationY = 0.0f;
    float rotation = 0.0f;
    float angularVelocityX = 0.0f;
    float angularVelocityY = 0.0f;
    float angularVelocity = 0.0f;
    float size = 0.0f;
    PackedColor32 color;
    uint32_t randomSeed = 0;
    float remainingLifetime = 0.0f;
    float startLifetime = 0.0f;
    float emitAccumulator[2] = {0.0f, 0.0f};
};

static_assert(sizeof(ParticleSystemParticle) == 112, "the script particle record is 112 bytes");

// The live particles of one particle system as a structure of arrays: one channel per quantity, every present
// channel exactly the particle count long. Optional channels appear when a module or the renderer first needs
// them and never go away. Particles are removed by moving the last one into the gap, so their order is not the
// order of emission.
//
// Only the reference count is shared between threads without waiting: geometry jobs holding a reference only
// read, and the owner (the main thread with no job running, or the system's own update job) waits for them
// before it writes.
class ParticleArrays
{
public:
    // No block grows past this many particles, whatever stored data or a script asks for (about 500 MB with
    // every channel present).
    static constexpr uint32_t kMaxParticleCount = 1u << 22;
    static constexpr int kMaxEmitAccumulators = 2;

    // A shared block on the heap with one reference, the system's. Null when memory ran out.
    static ParticleArrays* Create();

    ParticleArrays() = default;
    ~ParticleArrays() = default;
    ParticleArrays(const ParticleArrays&) = delete;
    ParticleArrays& operator=(const ParticleArrays&) = delete;

    uint32_t GetParticleCount() const { return static_cast<uint32_t>(position.size()); }
    // Whether every present channel holds exactly the particle count of elements.
    bool HasConsistentChannels() const;

    // Capacity in every present channel, at most kMaxParticleCount; the count stays.
    void Reserve(uint32_t capacity);
    // Reserve for count rounded up to a multiple of 64, so that emission grows the storage in steps.
    void ReserveRounded(uint32_t count);
    // Every present channel to count elements; new ones are not initialised. False, with nothing changed, when
    // count is above kMaxParticleCount or memory ran out.
    [[nodiscard]] bool Resize(uint32_t count);
    // Indices must be below the particle count.
    void CopyParticle(uint32_t destination, uint32_t source);
    void SwapParticles(uint32_t a, uint32_t b);
    // Moves the last particle into index's place and shortens every channel by one; false for an index out of
    // range. Walks over a range copy the last particle themselves and resize once at the end.
    bool RemoveParticle(uint32_t index);

    // Copies all of other's particles over this block's elements from at on; the caller has resized this block
    // to hold them. Channel 4 only with withAxisOfRotation, the accumulators only with withAccumulators. A
    // channel this block has and other lacks gets its creation value. False, with nothing copied, when the
    // particles do not fit.
    bool AppendFrom(const ParticleArrays& other, uint32_t at, bool withAxisOfRotation, bool withAccumulators);

    // Create an optional channel sized to the count and filled with its start value. False when memory ran out
    // (the flag then stays clear).
    bool EnableAxisOfRotation();
    bool EnableAngularVelocity();
    bool Enable3DRotation();
    bool EnableEmitterVelocity();
    bool HasAxisOfRotation() const { return m_HasAxisOfRotation; }
    bool HasAngularVelocity() const { return m_HasAngularVelocity; }
    bool Has3DRotation() const { return m_Has3DRotation; }
    bool HasEmitterVelocity() const { return m_HasEmitterVelocity; }

    // count is brought into 0..kMaxEmitAccumulators. Raising it zero-fills the channels it adds; lowering it
    // keeps their storage. False when memory ran out (the count then stays).
    bool SetEmitAccumulatorCount(int count);
    int GetEmitAccumulatorCount() const { return m_EmitAccumulatorCount; }

    // Switching recording off empties both lists, the readable one of the previous frame included.
    void SetRecordCollisionEvents(bool on);
    bool RecordsCollisionEvents() const { return m_RecordCollisionEvents; }
    // The list that receives this frame's events becomes the readable one; the other is emptied and freed.
    void SwapCollisionEventLists();
    void AddCollisionEvent(const ParticleCollisionEvent& event);
    // Events of one body next to each other, in the order they came (stable).
    void SortRecordingCollisionEventsByBody();
    const dynamic_array<ParticleCollisionEvent>& GetReadableCollisionEvents() const;
    const dynamic_array<ParticleCollisionEvent>& GetRecordingCollisionEvents() const;
    int GetCollisionEventList() const { return m_CollisionEventList; }

    // Script records. Each answers how many particles it handled: Read and Write at most the particle count,
    // Append at most up to kMaxParticleCount (0 when memory ran out).
    uint32_t ReadRecords(ParticleSystemParticle* records, uint32_t count) const;
    uint32_t WriteRecords(const ParticleSystemParticle* records, uint32_t count);
    uint32_t AppendRecords(const ParticleSystemParticle* records, uint32_t count, const Vector3f& emitterVelocity);

    // Shared ownership of a block made by Create (never one held inside another object, which Release would
    // free): a geometry job retains it; whoever releases the last
    // reference destroys the render modules (in slot order) and the block, on whatever thread it runs.
    // Release answers true when it destroyed the block.
    void Retain();
    bool Release();
    int GetReferenceCount() const { return referenceCount.load(std::memory_order_acquire); }

    // Channels, in channel order. Optional ones are meaningful only while their flag is set.
    dynamic_array<Vector3f> position;
    dynamic_array<Vector3f> velocity;
    dynamic_array<Vector3f> animatedVelocity;
    dynamic_array<Vector3f> emitterVelocity;
    dynamic_array<Vector3f> axisOfRotation;
    dynamic_array<float> rotationX;
    dynamic_array<float> rotationY;
    dynamic_array<float> rotation;
    dynamic_array<float> angularVelocityX;
    dynamic_array<float> angularVelocityY;
    dynamic_array<float> angularVelocity;
    dynamic_array<float> size;
    dynamic_array<PackedColor32> color;
    dynamic_array<uint32_t> randomSeed;
    dynamic_array<float> lifetimePercent;
    dynamic_array<float> invStartLifetime;
    dynamic_array<float> emitAccumulator[kMaxEmitAccumulators];

    // Filled by the system for its shared block; the incoming block leaves them empty.
    ParticleRenderModules renderModules;

private:
    // Every present channel of the block (const or not), in channel order.
    template <typename Self, typename Visitor> static void ForEachPresentChannel(Self& self, Visitor&& visit);
    void StoreRecordChannels(uint32_t i, const ParticleSystemParticle& record);
    bool AddZeroChannels(std::initializer_list<dynamic_array<float>*> channels);

    dynamic_array<ParticleCollisionEvent> m_CollisionEvents[2];
    int32_t m_CollisionEventList = 0;
    bool m_HasAxisOfRotation = false;
    bool m_HasAngularVelocity = false;
    bool m_Has3DRotation = false;
    bool m_HasEmitterVelocity = false;
    bool m_RecordCollisionEvents = false;
    int32_t m_EmitAccumulatorCount = 0;
    std::atomic<int32_t> referenceCount{1};
};
