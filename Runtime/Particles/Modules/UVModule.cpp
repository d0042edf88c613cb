#include "Runtime/Particles/Modules/UVModule.h"

#include "Runtime/Particles/Modules/StoredValueClamps.h"
#include "Runtime/Particles/ParticleArrays.h"

#include <algorithm>
#include <cmath>

void UVModule::CheckConsistency()
{
    animationType = std::clamp<int32_t>(animationType, kWholeSheet, kSingleRow);
    tilesX = std::clamp<int32_t>(tilesX, 1, kMaxTilesX);
    tilesY = std::clamp<int32_t>(tilesY, 1, kMaxTilesY);
    // A whole number of cycles, at least one; NaN and infinity would make every frame NaN.
    cycles = std::trunc(cycles);
    ClampStoredValue(cycles, 1.0f, kMaxCycles);
    rowIndex = std::clamp<int32_t>(rowIndex, 0, tilesY - 1);
    ClampCurveScalar(frameOverTime, 0.0f, 1.0f);
}

namespace {
constexpr uint32_t kFrameSeedOffset = 0x13740583u;
constexpr uint32_t kRowSeedOffset = 0u - 0x50AFDFBCu;
// The largest float below 1: a frame of 1 would name the tile after the last.
constexpr float kLastFrame = 1.0f - 1.0f / 16777216.0f;

float HeldFrame(float frame)
{
    return frame > 0.0f ? std::min(frame, kLastFrame) : 0.0f;
}
} // namespace

void UVModule::UpdateFrames(const ParticleArrays& particles, float* frames, uint32_t first, uint32_t end)
{
    if (animationType != kWholeSheet && animationType != kSingleRow)
        return;
    const float* percent = particles.lifetimePercent.data();
    const uint32_t* seeds = particles.randomSeed.data();
    const float tiles[2] = {float(std::max<int32_t>(tilesX, 1)), float(std::max<int32_t>(tilesY, 1))};
    // The share of the whole sequence one row covers, in single precision.
    const float rowSpan = (1.0f / (tiles[0] * tiles[1])) * tiles[0];
    const float fixedRowStart = std::floor(float(rowIndex) * rowSpan * tiles[1]) * rowSpan;
    const auto write = [&](auto&& valueOf) {
        for (uint32_t i = first; i < end; ++i) {
            const float cycled = valueOf(i) * cycles;
            const float a = cycled - std::floor(cycled);
            if (animationType == kWholeSheet) {
                frames[i] = HeldFrame(a);
                continue;
            }
            const float start =
                randomRow ? std::floor(SeededRandom01(seeds[i] + kRowSeedOffset) * tiles[1]) * rowSpan : fixedRowStart;
            frames[i] = HeldFrame((1.0f - a) * start + a * (start + rowSpan));
        }
    };
    // One cubic needs no random factor; every other form is ValueAt's own choice.
    if (frameOverTime.blendsCubicForms && !frameOverTime.UsesMinCurve()) {
        const TwoSegmentCubic& cubic = frameOverTime.maxCubic;
        write([&](uint32_t i) { return cubic.ValueAt(percent[i] * 0.01f); });
        return;
    }
    write([&](uint32_t i) {
        return frameOverTime.ValueAt(percent[i] * 0.01f, SeededRandom01(seeds[i] + kFrameSeedOffset));
    });
}
