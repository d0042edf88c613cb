#pragma once

#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Particles/BillboardGeometry.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleGeometryJob.h"
#include "Runtime/Particles/ParticleSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace particle_geometry_support {

// Notes the destruction of the render modules a geometry job releases.
struct ModuleDestructionLog
{
    std::atomic<int> destroyed{0};
    // Set by the test when the job's geometry is known to be written; a module destroyed earlier clears it.
    std::atomic<bool> afterWriting{true};
    const std::vector<ParticleQuadVertex>* output = nullptr;
};

// A real render module of type Base that reports its destruction and whether the job's vertices were written
// by then (the first vertex's colour alpha is 77 once written).
template <typename Base> struct TrackedModule : Base
{
    explicit TrackedModule(ModuleDestructionLog* inLog) : log(inLog) {}
    ~TrackedModule() override
    {
        if (log->output && (log->output->empty() || log->output->front().color.a != 77))
            log->afterWriting.store(false);
        log->destroyed.fetch_add(1);
    }
    ModuleDestructionLog* log;
};

inline void AdoptTrackedModules(ParticleArrays& arrays, ModuleDestructionLog& log)
{
    using S = ParticleRenderModules;
    auto adopt = [&](S::Slot slot, auto* module) { arrays.renderModules.Adopt(slot, module, kMemParticles); };
    adopt(S::kColorModule, NewWithLabel<TrackedModule<ColorModule>>(kMemParticles, &log));
    adopt(S::kColorBySpeedModule, NewWithLabel<TrackedModule<ColorBySpeedModule>>(kMemParticles, &log));
    adopt(S::kInitialModule, NewWithLabel<TrackedModule<InitialModule>>(kMemParticles, &log));
    adopt(S::kRotationModule, NewWithLabel<TrackedModule<RotationModule>>(kMemParticles, &log));
    adopt(S::kRotationBySpeedModule, NewWithLabel<TrackedModule<RotationBySpeedModule>>(kMemParticles, &log));
    adopt(S::kSizeModule, NewWithLabel<TrackedModule<SizeModule>>(kMemParticles, &log));
    adopt(S::kSizeBySpeedModule, NewWithLabel<TrackedModule<SizeBySpeedModule>>(kMemParticles, &log));
    adopt(S::kUVModule, NewWithLabel<TrackedModule<UVModule>>(kMemParticles, &log));
}

// Fills particle i with size 1, colour (i, 2, 3, 77), a row along x in front of an identity camera (z = -5).
inline void FillRow(ParticleArrays& arrays, uint32_t count)
{
    (void)arrays.Resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        arrays.position[i] = Vector3f(float(i), 0.0f, -5.0f);
        arrays.velocity[i] = Vector3f();
        arrays.animatedVelocity[i] = Vector3f();
        arrays.rotation[i] = 0.0f;
        arrays.size[i] = 1.0f;
        arrays.color[i] = PackedColor32(uint8_t(i), 2, 3, 77);
        arrays.randomSeed[i] = i;
        arrays.lifetimePercent[i] = 50.0f;
        arrays.invStartLifetime[i] = 1.0f;
    }
}

// A billboard job over arrays (retained) writing into vertices, sized as the device would reserve it.
inline ParticleGeometryJob* MakeBillboardJob(ParticleArrays& arrays, std::vector<ParticleQuadVertex>& vertices,
                                             uint16_t sortMode = ParticleRendererSettings::kSortNone)
{
    const uint32_t count = arrays.GetParticleCount();
    ParticleGeometryJob* job = ParticleGeometryJob::Create(count, false);
    if (!job)
        return nullptr;
    job->HoldParticles(arrays);
    job->settings.sortMode = sortMode;
    job->settings.renderAlignment = ParticleRendererSettings::kAlignWorld;
    job->params.maxSizeOffset = 10.0f;
    vertices.assign(size_t(count) * 4, ParticleQuadVertex{});
    job->output.vertexData = vertices.empty() ? nullptr : vertices.data();
    job->output.vertexSize = count * 4;
    return job;
}

// Bytes of job memory held by live blocks; 0 when every job record and value block was freed.
inline size_t LiveJobMemory()
{
    return GetMemorySystem()->GetAllocator(kMemTempJobAlloc)->GetAllocatedMemorySize();
}

// The address-sanitizer flavour gives every block its own system allocation, which the job allocator does not
// see; its leak checker reports a job that does not free instead.
#if defined(ORBEL_ADDRESS_SANITIZER)
constexpr bool kCountsJobMemory = false;
#else
constexpr bool kCountsJobMemory = true;
#endif

inline void ExpectJobMemoryFreed()
{
    if (kCountsJobMemory) {
        EXPECT_EQ(LiveJobMemory(), 0u);
    }
}

} // namespace particle_geometry_support
