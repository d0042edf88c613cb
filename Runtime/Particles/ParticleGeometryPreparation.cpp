#include "Runtime/Foundation/Math/MathConstants.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleGeometryJob.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr size_t kStackSortBytes = 2000;
constexpr float kAxisEpsilon = 1e-5f;
constexpr float kHalfSqrt2 = 0.70710677f;

uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// A particle's index and its sort key's bit pattern; the key field later holds the particle's destination.
struct SortPair
{
    uint32_t index;
    uint32_t key;
};

Vector3f Rotate(const Matrix4x4f& m, const Vector3f& v)
{
    return m.MultiplyVector3(v);
}

// Normalised, or zero when the vector is 1e-5 long or shorter.
Vector3f NormalizeAbove(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > kAxisEpsilon ? v / length : Vector3f();
}

bool AllEqual(const dynamic_array<float>& values, uint32_t count)
{
    for (uint32_t i = 1; i < count; ++i)
        if (!(values[i] == values[0]))
            return false;
    return true;
}

bool IsEnabled(const ParticleModule* module)
{
    return module && module->enabled;
}

// Whether every particle is drawn with the same rotation, so the quad builders may rotate once.
bool HasSharedRotation(const ParticleRenderModules& modules, const ParticleArrays& particles)
{
    if (IsEnabled(modules.Get<RotationBySpeedModule>(ParticleRenderModules::kRotationBySpeedModule)) ||
        IsEnabled(modules.Get<RotationModule>(ParticleRenderModules::kRotationModule)))
        return false;
    const InitialModule* initial = modules.Get<InitialModule>(ParticleRenderModules::kInitialModule);
    if (IsEnabled(initial)) {
        if (initial->startRotation.minMaxState != MinMaxCurveState::ScalarValue)
            return false;
        if (initial->rotation3D && (initial->startRotationX.minMaxState != MinMaxCurveState::ScalarValue ||
                                    initial->startRotationY.minMaxState != MinMaxCurveState::ScalarValue))
            return false;
    }
    const uint32_t count = particles.GetParticleCount();
    if (particles.Has3DRotation() && !(AllEqual(particles.rotationX, count) && AllEqual(particles.rotationY, count)))
        return false;
    return AllEqual(particles.rotation, count);
}
} // namespace

void ParticleSystem::EvaluateRenderValues(const ParticleRenderModules& modules, const ParticleArrays& particles,
                                          PackedColor32* colors, float* sizes, float* frames, uint32_t first,
                                          uint32_t end)
{
    end = std::min(end, particles.GetParticleCount());
    if (first >= end)
        return;
    for (uint32_t i = first; i < end; ++i) {
        colors[i] = particles.color[i];
        sizes[i] = particles.size[i];
    }
    using Slot = ParticleRenderModules::Slot;
    // Read-only over modules and particles; curves without cubic forms use their caches, which is safe as one
    // system's geometry jobs never overlap (each preparation waits for the last fence).
    if (const ColorModule* color = modules.Get<ColorModule>(Slot::kColorModule); IsEnabled(color))
        color->UpdateColors(particles, colors, first, end);
    if (const ColorBySpeedModule* color = modules.Get<ColorBySpeedModule>(Slot::kColorBySpeedModule); IsEnabled(color))
        color->UpdateColors(particles, colors, first, end);
    if (SizeModule* size = modules.Get<SizeModule>(Slot::kSizeModule); IsEnabled(size))
        size->UpdateSizes(particles, sizes, first, end);
    if (SizeBySpeedModule* size = modules.Get<SizeBySpeedModule>(Slot::kSizeBySpeedModule); IsEnabled(size))
        size->UpdateSizes(particles, sizes, first, end);
    if (GetGpuCaps().needsBGRAVertexColors)
        for (uint32_t i = first; i < end; ++i)
            std::swap(colors[i].r, colors[i].b);
    if (!frames)
        return;
    if (UVModule* uv = modules.Get<UVModule>(Slot::kUVModule); IsEnabled(uv))
        uv->UpdateFrames(particles, frames, first, end);
    else
        std::fill(frames + first, frames + end, 0.0f);
}

void ParticleSystemRenderer::SortParticles(const Matrix4x4f& simulationToCamera, const Matrix4x4f& cameraToSimulation,
                                           ParticleArrays& particles, int sortMode)
{
    if (sortMode < ParticleRendererSettings::kSortByDistance || sortMode > ParticleRendererSettings::kSortOldestFirst)
        return;
    const uint32_t count = particles.GetParticleCount();
    if (count < 2)
        return;

    SortPair stackPairs[kStackSortBytes / sizeof(SortPair)];
    SortPair* pairs = stackPairs;
    const size_t bytes = size_t(count) * sizeof(SortPair);
    if (bytes >= kStackSortBytes) {
        pairs = static_cast<SortPair*>(
            AllocateWithOptions(bytes, 16, kMemTempAlloc, kMemoryOptionsReturnNullOnFailure, "", __LINE__));
        if (!pairs)
            return; // drawn unsorted this frame
    }

    const float* lifetime = particles.lifetimePercent.data();
    if (sortMode == ParticleRendererSettings::kSortByDistance) {
        const Vector3f depthAxis = NormalizeSafe(Vector3f(simulationToCamera.Get(2, 0), simulationToCamera.Get(2, 1),
                                                          simulationToCamera.Get(2, 2)));
        const float cameraDepth = Dot(depthAxis, cameraToSimulation.GetPosition());
        // Every key is negative; particles on or behind the camera plane share the smallest one and go last.
        const float nearest = -1.0f / 8388608.0f;
        for (uint32_t i = 0; i < count; ++i) {
            const float depth = Dot(depthAxis, particles.position[i]);
            pairs[i] = SortPair{i, FloatBits(std::min(depth - cameraDepth, nearest))};
        }
    } else {
        // Script records can hold ages outside 0 to 100 (or not a number): a negative key's bit pattern would rank
        // above every other.
        const bool youngestFirst = sortMode == ParticleRendererSettings::kSortYoungestFirst;
        for (uint32_t i = 0; i < count; ++i) {
            const float percent = lifetime[i] >= 0.0f ? std::min(lifetime[i], 100.0f) : 0.0f;
            pairs[i] = SortPair{i, FloatBits(youngestFirst ? 100.0f - percent : percent)};
        }
    }

    // Bit patterns compared unsigned: descending for non-negative keys, farthest first for negative ones.
    std::sort(pairs, pairs + count, [](const SortPair& a, const SortPair& b) { return a.key > b.key; });
    for (uint32_t i = 0; i < count; ++i)
        pairs[pairs[i].index].key = i;
    // Follow each cycle of the permutation, swapping whole particles, so no second copy of the arrays is needed.
    for (uint32_t i = 0; i < count; ++i) {
        while (pairs[i].key != i) {
            const uint32_t destination = pairs[i].key;
            particles.SwapParticles(i, destination);
            std::swap(pairs[i], pairs[destination]);
        }
    }

    if (pairs != stackPairs)
        FreeWithLabel(pairs, kMemTempAlloc);
}

void ParticleSystemRenderer::PrepareGeometry(const ParticleRenderModules& modules, ParticleRenderValues& values,
                                             ParticleArrays& particles, ParticleRenderParams& params,
                                             const ParticleRendererSettings& settings)
{
    MultiplyMatrices3x4(params.worldToCamera, params.simulationToWorld, params.simulationToCamera);
    InvertAffineMatrix(params.worldToCamera, params.cameraToWorld);
    const Matrix4x4f& toCamera = params.worldToCamera;
    params.cameraVelocity = Rotate(toCamera, params.cameraVelocity);

    if (settings.sortMode != ParticleRendererSettings::kSortNone) {
        Matrix4x4f cameraToSimulation;
        InvertAffineMatrix(params.simulationToCamera, cameraToSimulation);
        SortParticles(params.simulationToCamera, cameraToSimulation, particles, settings.sortMode);
    }

    ParticleSystem::EvaluateRenderValues(modules, particles, values.colors, values.sizes, values.frames, 0,
                                         particles.GetParticleCount());

    // A zero tile count never reaches here from stored data; keep the divisions defined all the same.
    const uint32_t tilesX = std::max<uint32_t>(params.tilesX, 1);
    const uint32_t tilesY = std::max<uint32_t>(params.tilesY, 1);
    params.frameCount = static_cast<float>(tilesX * tilesY);
    params.tileWidth = static_cast<float>(1.0 / tilesX);
    params.tileHeight = static_cast<float>(1.0 / tilesY);

    Vector3f right(-1.0f, 0.0f, 0.0f);
    Vector3f up(0.0f, 0.0f, 1.0f);
    if (settings.renderMode == ParticleRendererSettings::kVerticalBillboard) {
        up = Vector3f(0.0f, 1.0f, 0.0f);
        right = NormalizeAbove(Cross(up, Rotate(toCamera, Vector3f(0.0f, 0.0f, 1.0f))));
    }
    params.flatRight = Rotate(toCamera, right);
    params.flatUp = Rotate(toCamera, up);
    params.hasFrames = values.frames ? 1 : 0;

    const bool flat = settings.renderMode == ParticleRendererSettings::kHorizontalBillboard ||
                      settings.renderMode == ParticleRendererSettings::kVerticalBillboard;
    Vector3f normal(0.0f, 0.0f, 1.0f);
    if (flat)
        normal = Rotate(toCamera, NormalizeAbove(Cross(params.flatRight, params.flatUp)));
    const float theta = settings.normalDirection * 90.0f * kDegreesToRadians;
    params.baseNormal = Rotate(params.cameraToWorld, normal * std::sin(theta));
    params.cornerNormalScale = std::cos(theta);
    if (settings.renderMode == ParticleRendererSettings::kBillboard)
        params.cornerNormalScale *= kHalfSqrt2;

    params.sharedRotation = HasSharedRotation(modules, particles);
}
