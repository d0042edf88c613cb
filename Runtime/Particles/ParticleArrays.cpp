#include "Runtime/Particles/ParticleArrays.h"

#include <algorithm>
#include <cstring>

namespace {
template <typename T> bool EnsureCapacity(dynamic_array<T>& channel, size_t count)
{
    if (count <= channel.capacity())
        return true;
    // Grow as the array itself would (doubling), but never past the block's cap.
    size_t target = std::max(channel.capacity() * 2, count);
    target = std::min<size_t>(target, std::max<size_t>(count, ParticleArrays::kMaxParticleCount));
    channel.reserve(target);
    return channel.capacity() >= count;
}

// Only called once EnsureCapacity succeeded, so the resize cannot fail.
template <typename T> void SizeAndFill(dynamic_array<T>& channel, size_t count, const T& value)
{
    channel.resize_uninitialized(count);
    std::fill(channel.begin(), channel.end(), value);
}

template <typename T> void CopyElements(dynamic_array<T>& to, uint32_t at, const dynamic_array<T>& from, uint32_t n)
{
    std::memcpy(static_cast<void*>(to.data() + at), from.data(), size_t(n) * sizeof(T));
}

template <typename T> void FillElements(dynamic_array<T>& to, uint32_t at, uint32_t n, const T& value)
{
    std::fill(to.begin() + at, to.begin() + at + n, value);
}

// A channel this block has: other's elements when other has it too, else the channel's creation value.
template <typename T>
void CopyOrFill(dynamic_array<T>& to, uint32_t at, const dynamic_array<T>& from, bool fromHas, uint32_t n,
                const T& value)
{
    if (fromHas)
        CopyElements(to, at, from, n);
    else
        FillElements(to, at, n, value);
}

constexpr Vector3f kZeroVector(0.0f, 0.0f, 0.0f);
constexpr Vector3f kDefaultAxis(0.0f, 1.0f, 0.0f);

// lifetimePercent from a record's remaining and start lifetime.
float ElapsedPercent(float remaining, float start)
{
    return (start - remaining) / start * 100.0f;
}
} // namespace

template <typename Self, typename Visitor> void ParticleArrays::ForEachPresentChannel(Self& self, Visitor&& visit)
{
    visit(self.position);
    visit(self.velocity);
    visit(self.animatedVelocity);
    if (self.m_HasEmitterVelocity)
        visit(self.emitterVelocity);
    if (self.m_HasAxisOfRotation)
        visit(self.axisOfRotation);
    if (self.m_Has3DRotation) {
        visit(self.rotationX);
        visit(self.rotationY);
    }
    visit(self.rotation);
    if (self.m_HasAngularVelocity) {
        if (self.m_Has3DRotation) {
            visit(self.angularVelocityX);
            visit(self.angularVelocityY);
        }
        visit(self.angularVelocity);
    }
    visit(self.size);
    visit(self.color);
    visit(self.randomSeed);
    visit(self.lifetimePercent);
    visit(self.invStartLifetime);
    for (int i = 0; i < self.m_EmitAccumulatorCount; ++i)
        visit(self.emitAccumulator[i]);
}

bool ParticleArrays::HasConsistentChannels() const
{
    const size_t count = position.size();
    bool consistent = true;
    ForEachPresentChannel(
        *this, [count, &consistent](const auto& channel) { consistent = consistent && channel.size() == count; });
    return consistent;
}

ParticleArrays* ParticleArrays::Create()
{
    return NewWithLabel<ParticleArrays>(kMemNewDelete);
}

void ParticleArrays::Reserve(uint32_t capacity)
{
    capacity = std::min(capacity, kMaxParticleCount);
    ForEachPresentChannel(*this, [capacity](auto& channel) { channel.reserve(capacity); });
}

void ParticleArrays::ReserveRounded(uint32_t count)
{
    Reserve(static_cast<uint32_t>(
        std::min<uint64_t>((uint64_t(count) + kReserveGranule - 1) / kReserveGranule * kReserveGranule, kMaxParticleCount)));
}

bool ParticleArrays::Resize(uint32_t count)
{
    if (count > kMaxParticleCount)
        return false;
    // Every channel first gets the room, so a failure leaves all of them at the old count.
    bool fits = true;
    ForEachPresentChannel(*this, [count, &fits](auto& channel) { fits = fits && EnsureCapacity(channel, count); });
    if (!fits)
        return false;
    ForEachPresentChannel(*this, [count](auto& channel) { channel.resize_uninitialized(count); });
    return true;
}

void ParticleArrays::CopyParticle(uint32_t destination, uint32_t source)
{
    ForEachPresentChannel(*this, [destination, source](auto& channel) { channel[destination] = channel[source]; });
}

void ParticleArrays::SwapParticles(uint32_t a, uint32_t b)
{
    ForEachPresentChannel(*this, [a, b](auto& channel) { std::swap(channel[a], channel[b]); });
}

bool ParticleArrays::RemoveParticle(uint32_t index)
{
    uint32_t count = GetParticleCount();
    if (index >= count)
        return false;
    CopyParticle(index, count - 1);
    // Shrinking needs no memory.
    return Resize(count - 1);
}

bool ParticleArrays::AppendFrom(const ParticleArrays& other, uint32_t at, bool withAxisOfRotation,
                                bool withAccumulators)
{
    uint32_t n = other.GetParticleCount();
    if (n == 0)
        return true;
    if (at > GetParticleCount() || n > GetParticleCount() - at)
        return false;
    if (&other == this)
        return true; // at is 0: every particle already stands where it would go

    CopyElements(position, at, other.position, n);
    CopyElements(velocity, at, other.velocity, n);
    CopyElements(animatedVelocity, at, other.animatedVelocity, n);
    CopyElements(rotation, at, other.rotation, n);
    CopyElements(size, at, other.size, n);
    CopyElements(color, at, other.color, n);
    CopyElements(randomSeed, at, other.randomSeed, n);
    CopyElements(lifetimePercent, at, other.lifetimePercent, n);
    CopyElements(invStartLifetime, at, other.invStartLifetime, n);
    if (m_Has3DRotation) {
        CopyOrFill(rotationX, at, other.rotationX, other.m_Has3DRotation, n, 0.0f);
        CopyOrFill(rotationY, at, other.rotationY, other.m_Has3DRotation, n, 0.0f);
    }
    if (m_HasAngularVelocity) {
        CopyOrFill(angularVelocity, at, other.angularVelocity, other.m_HasAngularVelocity, n, 0.0f);
        if (m_Has3DRotation) {
            bool otherHasXY = other.m_HasAngularVelocity && other.m_Has3DRotation;
            CopyOrFill(angularVelocityX, at, other.angularVelocityX, otherHasXY, n, 0.0f);
            CopyOrFill(angularVelocityY, at, other.angularVelocityY, otherHasXY, n, 0.0f);
        }
    }
    if (m_HasEmitterVelocity)
        CopyOrFill(emitterVelocity, at, other.emitterVelocity, other.m_HasEmitterVelocity, n, kZeroVector);
    if (withAxisOfRotation && m_HasAxisOfRotation)
        CopyOrFill(axisOfRotation, at, other.axisOfRotation, other.m_HasAxisOfRotation, n, kDefaultAxis);
    if (withAccumulators) {
        for (int i = 0; i < m_EmitAccumulatorCount; ++i)
            CopyOrFill(emitAccumulator[i], at, other.emitAccumulator[i], i < other.m_EmitAccumulatorCount, n, 0.0f);
    }
    return true;
}

// An optional channel that exists is left alone: the system asks for its channels before every update, and a
// repeated request must not wipe what the particles carry.
bool ParticleArrays::EnableAxisOfRotation()
{
    if (m_HasAxisOfRotation)
        return true;
    if (!EnsureCapacity(axisOfRotation, GetParticleCount()))
        return false;
    SizeAndFill(axisOfRotation, GetParticleCount(), kDefaultAxis);
    m_HasAxisOfRotation = true;
    return true;
}

// Zero-filled channels made in one step: room for all first, so a refusal leaves none of them made.
bool ParticleArrays::AddZeroChannels(std::initializer_list<dynamic_array<float>*> channels)
{
    const uint32_t count = GetParticleCount();
    for (dynamic_array<float>* channel : channels)
        if (!EnsureCapacity(*channel, count))
            return false;
    for (dynamic_array<float>* channel : channels)
        SizeAndFill(*channel, count, 0.0f);
    return true;
}

bool ParticleArrays::EnableAngularVelocity()
{
    if (m_HasAngularVelocity)
        return true;
    // With 3D rotation already there, the x and y channels come too.
    const bool made = m_Has3DRotation ? AddZeroChannels({&angularVelocity, &angularVelocityX, &angularVelocityY})
                                      : AddZeroChannels({&angularVelocity});
    m_HasAngularVelocity = made;
    return made;
}

bool ParticleArrays::Enable3DRotation()
{
    if (m_Has3DRotation)
        return true;
    // With angular velocity already there, its x and y channels appear now.
    const bool made = m_HasAngularVelocity
                          ? AddZeroChannels({&rotationX, &rotationY, &angularVelocityX, &angularVelocityY})
                          : AddZeroChannels({&rotationX, &rotationY});
    m_Has3DRotation = made;
    return made;
}

bool ParticleArrays::EnableEmitterVelocity()
{
    if (m_HasEmitterVelocity)
        return true;
    if (!EnsureCapacity(emitterVelocity, GetParticleCount()))
        return false;
    SizeAndFill(emitterVelocity, GetParticleCount(), kZeroVector);
    m_HasEmitterVelocity = true;
    return true;
}

bool ParticleArrays::SetEmitAccumulatorCount(int count)
{
    count = std::clamp(count, 0, kMaxEmitAccumulators);
    uint32_t particles = GetParticleCount();
    for (int i = m_EmitAccumulatorCount; i < count; ++i) {
        if (!EnsureCapacity(emitAccumulator[i], particles))
            return false;
    }
    for (int i = m_EmitAccumulatorCount; i < count; ++i)
        SizeAndFill(emitAccumulator[i], particles, 0.0f);
    m_EmitAccumulatorCount = count;
    return true;
}

void ParticleArrays::SetRecordCollisionEvents(bool on)
{
    m_RecordCollisionEvents = on;
    if (!on) {
        m_CollisionEvents[0].clear_dealloc();
        m_CollisionEvents[1].clear_dealloc();
    }
}

void ParticleArrays::SwapCollisionEventLists()
{
    m_CollisionEventList = (m_CollisionEventList + 1) % 2;
    m_CollisionEvents[m_CollisionEventList].clear_dealloc();
}

void ParticleArrays::AddCollisionEvent(const ParticleCollisionEvent& event)
{
    m_CollisionEvents[m_CollisionEventList].push_back(event);
}

void ParticleArrays::SortRecordingCollisionEventsByBody()
{
    dynamic_array<ParticleCollisionEvent>& events = m_CollisionEvents[m_CollisionEventList];
    std::stable_sort(events.begin(), events.end(),
                     [](const ParticleCollisionEvent& a, const ParticleCollisionEvent& b) {
                         return a.bodyInstanceID < b.bodyInstanceID;
                     });
}

const dynamic_array<ParticleCollisionEvent>& ParticleArrays::GetReadableCollisionEvents() const
{
    return m_CollisionEvents[1 - m_CollisionEventList];
}

const dynamic_array<ParticleCollisionEvent>& ParticleArrays::GetRecordingCollisionEvents() const
{
    return m_CollisionEvents[m_CollisionEventList];
}

uint32_t ParticleArrays::ReadRecords(ParticleSystemParticle* records, uint32_t count) const
{
    count = records ? std::min(count, GetParticleCount()) : 0;
    for (uint32_t i = 0; i < count; ++i) {
        ParticleSystemParticle& record = records[i];
        record.position = position[i];
        record.velocity = velocity[i];
        record.animatedVelocity = animatedVelocity[i];
        record.emitterVelocity = m_HasEmitterVelocity ? emitterVelocity[i] : kZeroVector;
        // Without the channel a mesh particle turns about y, the value the channel starts with.
        record.axisOfRotation = m_HasAxisOfRotation ? axisOfRotation[i] : kDefaultAxis;
        record.rotationX = m_Has3DRotation ? rotationX[i] : 0.0f;
        record.rotationY = m_Has3DRotation ? rotationY[i] : 0.0f;
        record.rotation = rotation[i];
        if (m_HasAngularVelocity) {
            record.angularVelocityX = m_Has3DRotation ? angularVelocityX[i] : 0.0f;
            record.angularVelocityY = m_Has3DRotation ? angularVelocityY[i] : 0.0f;
            record.angularVelocity = angularVelocity[i];
        }
        record.size = size[i];
        record.color = color[i];
        record.randomSeed = randomSeed[i];
        record.remainingLifetime = (1.0f - lifetimePercent[i] * 0.01f) / invStartLifetime[i];
        record.startLifetime = 1.0f / invStartLifetime[i];
        for (int k = 0; k < kMaxEmitAccumulators; ++k)
            record.emitAccumulator[k] = k < m_EmitAccumulatorCount ? emitAccumulator[k][i] : 0.0f;
    }
    return count;
}

// The channels that writing and appending take from a record alike; absent channels are not written.
void ParticleArrays::StoreRecordChannels(uint32_t i, const ParticleSystemParticle& record)
{
    position[i] = record.position;
    velocity[i] = record.velocity;
    if (m_HasAxisOfRotation)
        axisOfRotation[i] = record.axisOfRotation;
    if (m_Has3DRotation) {
        rotationX[i] = record.rotationX;
        rotationY[i] = record.rotationY;
    }
    rotation[i] = record.rotation;
    if (m_HasAngularVelocity) {
        if (m_Has3DRotation) {
            angularVelocityX[i] = record.angularVelocityX;
            angularVelocityY[i] = record.angularVelocityY;
        }
        angularVelocity[i] = record.angularVelocity;
    }
    size[i] = record.size;
    color[i] = record.color;
    randomSeed[i] = record.randomSeed;
}

uint32_t ParticleArrays::WriteRecords(const ParticleSystemParticle* records, uint32_t count)
{
    count = records ? std::min(count, GetParticleCount()) : 0;
    for (uint32_t i = 0; i < count; ++i) {
        const ParticleSystemParticle& record = records[i];
        animatedVelocity[i] = record.animatedVelocity;
        if (m_HasEmitterVelocity)
            emitterVelocity[i] = record.emitterVelocity;
        StoreRecordChannels(i, record);
        float start = record.startLifetime;
        lifetimePercent[i] = start != 0.0f ? ElapsedPercent(record.remainingLifetime, start) : 0.0f;
        invStartLifetime[i] = 1.0f / start;
        for (int k = 0; k < m_EmitAccumulatorCount; ++k)
            emitAccumulator[k][i] = record.emitAccumulator[k];
    }
    return count;
}

uint32_t ParticleArrays::AppendRecords(const ParticleSystemParticle* records, uint32_t count,
                                       const Vector3f& currentEmitterVelocity)
{
    uint32_t first = GetParticleCount();
    count = records ? std::min(count, kMaxParticleCount - first) : 0;
    if (count == 0)
        return 0;
    uint32_t total = first + count;
    ReserveRounded(total);
    if (!Resize(total))
        return 0;
    for (uint32_t n = 0; n < count; ++n) {
        const ParticleSystemParticle& record = records[n];
        uint32_t i = first + n;
        animatedVelocity[i] = kZeroVector;
        if (m_HasEmitterVelocity)
            emitterVelocity[i] = currentEmitterVelocity;
        StoreRecordChannels(i, record);
        lifetimePercent[i] = ElapsedPercent(record.remainingLifetime, record.startLifetime);
        invStartLifetime[i] = 1.0f / record.startLifetime;
        for (int k = 0; k < m_EmitAccumulatorCount; ++k)
            emitAccumulator[k][i] = 0.0f;
    }
    return count;
}

void ParticleArrays::Retain()
{
    referenceCount.fetch_add(1, std::memory_order_relaxed);
}

bool ParticleArrays::Release()
{
    // acq_rel: the holder that destroys sees every write the other holders made before they let go.
    if (referenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return false;
    renderModules.DestroyAll();
    DeleteWithLabel(this, kMemNewDelete);
    return true;
}
