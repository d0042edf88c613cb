// A particle geometry job over particles and renderer settings from outside (stored sizes, pivots, scales, tile
// counts and frames can be anything, NaN and infinities included), with the colour, size and texture-sheet modules
// holding whatever a script may set (gradients, curves, ranges, tiles, rows, cycles, unchecked): whatever the
// values, frames stay in [0, 1), the job writes only the room the device reserved, sorts without losing a particle
// and frees what it took.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Particles/BillboardGeometry.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleGeometryJob.h"
#include "Runtime/Particles/ParticleSystem.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {
constexpr uint32_t kLargestFuzzCount = 300; // both sides of the sort's stack limit

float TakeFloat(FuzzInput& input)
{
    float value = 0.0f;
    if (input.RestSize() >= sizeof value) {
        std::memcpy(&value, input.Rest(), sizeof value);
        input.Skip(sizeof value);
    }
    return value;
}

Vector3f TakeVector(FuzzInput& input)
{
    const float x = TakeFloat(input);
    const float y = TakeFloat(input);
    return Vector3f(x, y, TakeFloat(input));
}

void TakeMatrix(FuzzInput& input, Matrix4x4f& m)
{
    m.SetIdentity();
    if (input.TakeFlag())
        for (int i = 0; i < 12; ++i)
            m[i + i / 3] = TakeFloat(input); // the affine part only
}
void TakeCurve(FuzzInput& input, MinMaxCurve& curve)
{
    curve.scalar = TakeFloat(input);
    curve.minMaxState = static_cast<MinMaxCurveState>(input.TakeSize(4));
    for (AnimationCurve<float>* keys : {&curve.maxCurve, &curve.minCurve}) {
        Keyframe<float> taken[5];
        const size_t count = input.TakeSize(5);
        for (size_t k = 0; k < count; ++k) {
            taken[k] = Keyframe<float>(TakeFloat(input), TakeFloat(input));
            taken[k].inSlope = TakeFloat(input);
            taken[k].outSlope = TakeFloat(input);
        }
        keys->AssignKeys(taken, taken + count);
        keys->InvalidateCache();
    }
    curve.RebuildCubicForm();
}

PackedColor32 TakeColor(FuzzInput& input)
{
    uint32_t word = 0;
    if (input.RestSize() >= sizeof word) {
        std::memcpy(&word, input.Rest(), sizeof word);
        input.Skip(sizeof word);
    }
    return PackedColor32::FromWord(word);
}

void TakeGradient(FuzzInput& input, MinMaxGradient& gradient)
{
    gradient.minMaxState = static_cast<MinMaxGradientState>(input.TakeSize(4));
    gradient.minColor = TakeColor(input);
    gradient.maxColor = TakeColor(input);
    for (Gradient* ramp : {&gradient.minGradient, &gradient.maxGradient}) {
        GradientColorKey colors[Gradient::kMaxKeys + 1];
        GradientAlphaKey alphas[Gradient::kMaxKeys + 1];
        const int count = static_cast<int>(input.TakeSize(Gradient::kMaxKeys + 1));
        for (int k = 0; k < count; ++k) {
            colors[k] = GradientColorKey{TakeFloat(input), TakeFloat(input), TakeFloat(input), 1.0f, TakeFloat(input)};
            alphas[k] = GradientAlphaKey{TakeFloat(input), TakeFloat(input)};
        }
        ramp->SetKeys(colors, count, alphas, count);
    }
}

Vector2f TakeRange(FuzzInput& input)
{
    const float low = TakeFloat(input);
    return Vector2f(low, TakeFloat(input));
}

template <typename T> T* Adopt(ParticleArrays& particles, ParticleRenderModules::Slot slot, FuzzInput& input)
{
    T* module = NewWithLabel<T>(kMemParticles);
    module->enabled = input.TakeFlag();
    particles.renderModules.Adopt(slot, module, kMemParticles);
    return module;
}

// The four look modules and the texture sheet as a script may leave them: nothing brought into range.
void TakeLookModules(FuzzInput& input, ParticleArrays& particles)
{
    using Slot = ParticleRenderModules::Slot;
    TakeGradient(input, Adopt<ColorModule>(particles, Slot::kColorModule, input)->gradient);
    ColorBySpeedModule* colorBySpeed = Adopt<ColorBySpeedModule>(particles, Slot::kColorBySpeedModule, input);
    TakeGradient(input, colorBySpeed->gradient);
    colorBySpeed->range = TakeRange(input);
    TakeCurve(input, Adopt<SizeModule>(particles, Slot::kSizeModule, input)->curve);
    SizeBySpeedModule* sizeBySpeed = Adopt<SizeBySpeedModule>(particles, Slot::kSizeBySpeedModule, input);
    TakeCurve(input, sizeBySpeed->curve);
    sizeBySpeed->range = TakeRange(input);
    UVModule* uv = Adopt<UVModule>(particles, Slot::kUVModule, input);
    TakeCurve(input, uv->frameOverTime);
    uv->tilesX = static_cast<int32_t>(input.TakeSize(0xFFFF)) - 2;
    uv->tilesY = static_cast<int32_t>(input.TakeSize(0xFFFF)) - 2;
    uv->animationType = static_cast<int32_t>(input.TakeSize(3));
    uv->rowIndex = static_cast<int32_t>(input.TakeSize(0xFFFF)) - 100;
    uv->cycles = TakeFloat(input);
    uv->randomRow = input.TakeFlag();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    ParticleArrays* particles = ParticleArrays::Create();
    if (!particles)
        return 0;
    if (input.TakeFlag())
        (void)particles->Enable3DRotation();
    const uint32_t count = static_cast<uint32_t>(input.TakeSize(kLargestFuzzCount));
    if (!particles->Resize(count)) {
        particles->Release();
        return 0;
    }
    for (uint32_t i = 0; i < count; ++i) {
        particles->position[i] = TakeVector(input);
        particles->velocity[i] = TakeVector(input);
        particles->animatedVelocity[i] = Vector3f();
        particles->rotation[i] = TakeFloat(input);
        if (particles->Has3DRotation()) {
            particles->rotationX[i] = TakeFloat(input);
            particles->rotationY[i] = TakeFloat(input);
        }
        particles->size[i] = TakeFloat(input);
        particles->color[i] = PackedColor32(uint8_t(i), 0, 0, 255);
        particles->randomSeed[i] = i;
        particles->lifetimePercent[i] = TakeFloat(input);
        particles->invStartLifetime[i] = 1.0f;
    }

    TakeLookModules(input, *particles);
    const bool withFrames = input.TakeFlag();
    // The evaluation alone: every frame the sheet writes is a place along it.
    {
        std::vector<PackedColor32> colors(count);
        std::vector<float> sizes(count), frames(count, 0.5f);
        ParticleSystem::EvaluateRenderValues(particles->renderModules, *particles, colors.data(), sizes.data(),
                                             frames.data(), 0, count);
        for (float frame : frames)
            if (!(frame >= 0.0f && frame < 1.0f))
                __builtin_trap();
    }
    ParticleGeometryJob* job = ParticleGeometryJob::Create(count, withFrames);
    if (!job) {
        particles->Release();
        return 0;
    }
    job->HoldParticles(*particles);
    ParticleRendererSettings& settings = job->settings;
    settings.renderMode = static_cast<uint16_t>(input.TakeSize(5));
    settings.sortMode = static_cast<uint16_t>(input.TakeSize(4));
    settings.renderAlignment = static_cast<int32_t>(input.TakeSize(3));
    settings.pivot = TakeVector(input);
    settings.cameraVelocityScale = TakeFloat(input);
    settings.velocityScale = TakeFloat(input);
    settings.lengthScale = TakeFloat(input);
    settings.normalDirection = TakeFloat(input);
    ParticleRenderParams& params = job->params;
    TakeMatrix(input, params.worldToCamera);
    TakeMatrix(input, params.simulationToWorld);
    TakeMatrix(input, params.systemRotation);
    params.cameraVelocity = TakeVector(input);
    params.renderScale = TakeVector(input);
    params.minSizeFactor = TakeFloat(input);
    params.maxSizeFactor = TakeFloat(input);
    params.minSizeOffset = TakeFloat(input);
    params.maxSizeOffset = TakeFloat(input);
    params.tilesX = static_cast<uint16_t>(input.TakeSize(0xFFFF));
    params.tilesY = static_cast<uint16_t>(input.TakeSize(0x7FFF));

    // The device reserves four vertices a particle (or, now and then, less than that).
    uint32_t reserved = count * 4;
    if (input.TakeFlag() && reserved > 0)
        reserved -= 1 + static_cast<uint32_t>(input.TakeSize(reserved - 1));
    std::vector<ParticleQuadVertex> vertices(reserved);
    job->output.vertexData = reserved ? vertices.data() : nullptr;
    job->output.vertexSize = reserved;
    if (withFrames)
        for (uint32_t i = 0; i < count; ++i)
            job->values.frames[i] = TakeFloat(input); // replaced by the preparation; a leftover must not matter

    RunParticleGeometryJob(job);
    // Sorting keeps every particle: the seeds are still 0 .. count - 1 once each.
    std::vector<bool> seen(count, false);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t id = particles->randomSeed[i];
        if (id >= count || seen[id])
            __builtin_trap();
        seen[id] = true;
    }
    if (!particles->Release())
        __builtin_trap(); // the job let go of its own reference only
    return 0;
}
