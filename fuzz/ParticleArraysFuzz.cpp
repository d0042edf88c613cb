// Particle storage driven by script records and counts from outside: whatever the sequence of resizes, channel
// switches, record reads and writes, removals and merges, every present channel must keep the particle count and
// nothing may be touched outside a channel.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Particles/ParticleArrays.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {
// Counts beyond what the test can afford are still asked for now and then, through the cap.
constexpr uint32_t kLargestFuzzCount = 2048;
constexpr size_t kRecordSize = sizeof(ParticleSystemParticle);

void CheckChannels(const ParticleArrays& a)
{
    if (!a.HasConsistentChannels() || a.GetParticleCount() > ParticleArrays::kMaxParticleCount)
        __builtin_trap();
}

// Up to count records from the input (fewer when it runs out), as a script's array would hand them over.
std::vector<ParticleSystemParticle> TakeRecords(FuzzInput& input, size_t count)
{
    size_t available = input.RestSize() / kRecordSize;
    std::vector<ParticleSystemParticle> records(count < available ? count : available);
    if (!records.empty())
        std::memcpy(static_cast<void*>(records.data()), input.Rest(), records.size() * kRecordSize);
    input.Skip(records.size() * kRecordSize);
    return records;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    ParticleArrays* particles = ParticleArrays::Create();
    if (!particles)
        return 0;
    ParticleArrays incoming;
    for (int step = 0; step < 64 && input.RestSize() > 0; ++step) {
        ParticleArrays& target = input.TakeFlag() ? incoming : *particles;
        const ParticleArrays& other = &target == &incoming ? *particles : incoming;
        const uint32_t count = target.GetParticleCount();
        switch (input.TakeSize(13)) {
        case 0: {
            uint32_t wanted = static_cast<uint32_t>(input.TakeSize(kLargestFuzzCount));
            if (input.TakeFlag())
                wanted = ParticleArrays::kMaxParticleCount + 1 + wanted; // refused
            (void)target.Resize(wanted);
            break;
        }
        case 1:
            (void)target.EnableAxisOfRotation();
            break;
        case 2:
            (void)target.EnableAngularVelocity();
            break;
        case 3:
            (void)target.Enable3DRotation();
            break;
        case 4:
            (void)target.EnableEmitterVelocity();
            break;
        case 5:
            (void)target.SetEmitAccumulatorCount(static_cast<int>(input.TakeSize(8)) - 4);
            break;
        case 6:
            (void)target.RemoveParticle(static_cast<uint32_t>(input.TakeSize(kLargestFuzzCount)));
            break;
        case 7:
            if (count > 0)
                target.SwapParticles(static_cast<uint32_t>(input.TakeSize(count - 1)),
                                     static_cast<uint32_t>(input.TakeSize(count - 1)));
            break;
        case 8: {
            // A merge at any index: refused unless the other block's particles fit.
            uint32_t at = static_cast<uint32_t>(input.TakeSize(kLargestFuzzCount));
            bool withAxis = input.TakeFlag();
            (void)target.AppendFrom(other, at, withAxis, input.TakeFlag());
            break;
        }
        case 9: {
            std::vector<ParticleSystemParticle> records = TakeRecords(input, input.TakeSize(64));
            std::vector<ParticleSystemParticle> back(records.size());
            target.WriteRecords(records.data(), static_cast<uint32_t>(records.size()));
            if (target.ReadRecords(back.data(), static_cast<uint32_t>(back.size())) > back.size())
                __builtin_trap();
            break;
        }
        case 10: {
            std::vector<ParticleSystemParticle> records = TakeRecords(input, input.TakeSize(64));
            uint32_t added = target.AppendRecords(records.data(), static_cast<uint32_t>(records.size()), Vector3f());
            if (added > records.size() || target.GetParticleCount() != count + added)
                __builtin_trap();
            break;
        }
        case 11:
            target.SetRecordCollisionEvents(input.TakeFlag());
            break;
        case 12:
            target.AddCollisionEvent(ParticleCollisionEvent{});
            break;
        default:
            target.SwapCollisionEventLists();
            break;
        }
        CheckChannels(target);
    }
    particles->Retain();
    if (particles->Release() || !particles->Release())
        __builtin_trap();
    return 0;
}
