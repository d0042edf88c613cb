// The colour and size modules' render-time passes and their single-particle rule.
#include "Runtime/Particles/Modules/ColorBySpeedModule.h"
#include "Runtime/Particles/Modules/ColorModule.h"
#include "Runtime/Particles/Modules/CurvePath.h"
#include "Runtime/Particles/Modules/SizeBySpeedModule.h"
#include "Runtime/Particles/Modules/SizeModule.h"
#include "Runtime/Particles/ParticleArrays.h"

namespace {
constexpr uint32_t kColorSeedOffset = 0x591BC05Cu;
constexpr uint32_t kColorBySpeedSeedOffset = 0x40EB95E4u;
constexpr uint32_t kSizeSeedOffset = 0u - 0x72D37BCFu;
constexpr uint32_t kSizeBySpeedSeedOffset = 0u - 0x0C7A8091u;

// (p x (c + 1)) >> 8 per channel: a module channel of 255 keeps the particle's.
PackedColor32 ModulateColor(PackedColor32 p, PackedColor32 c)
{
    const auto channel = [](uint32_t a, uint32_t b) { return uint8_t((a * (b + 1u)) >> 8); };
    return PackedColor32(channel(p.r, c.r), channel(p.g, c.g), channel(p.b, c.b), channel(p.a, c.a));
}

float SpeedOf(const Vector3f& velocity, const Vector3f& animatedVelocity, const ScaleOffset& map)
{
    return ClampedUnit(Magnitude(velocity + animatedVelocity) * map.scale + map.offset);
}

// Multiplies colors[first, end) by the gradient at xOf (i), the path chosen once by state.
template <typename XOf>
void ModulateColors(const MinMaxGradient& gradient, const ParticleArrays& particles, PackedColor32* colors,
                    uint32_t first, uint32_t end, uint32_t seedOffset, XOf&& xOf)
{
    const uint32_t* seeds = particles.randomSeed.data();
    switch (gradient.minMaxState) {
    case MinMaxGradientState::SingleGradient:
    case MinMaxGradientState::RandomBetweenGradients: {
        GradientSampleTable tables[2];
        gradient.PrepareLookups(tables);
        if (gradient.minMaxState == MinMaxGradientState::SingleGradient) {
            for (uint32_t i = first; i < end; ++i)
                colors[i] = ModulateColor(colors[i], tables[0].ColorAt(xOf(i)));
            return;
        }
        for (uint32_t i = first; i < end; ++i) {
            const float x = xOf(i);
            const uint8_t f = SeededRandomByte(seeds[i] + seedOffset);
            colors[i] = ModulateColor(colors[i], LerpPacked(tables[1].ColorAt(x), tables[0].ColorAt(x), f));
        }
        return;
    }
    case MinMaxGradientState::RandomBetweenColors:
        for (uint32_t i = first; i < end; ++i)
            colors[i] = ModulateColor(colors[i], gradient.ColorAt(0.0f, SeededRandomByte(seeds[i] + seedOffset)));
        return;
    default:
        // One colour (unknown stored states answer it too) for every particle.
        const PackedColor32 color = gradient.ColorAt(0.0f, 0);
        for (uint32_t i = first; i < end; ++i)
            colors[i] = ModulateColor(colors[i], color);
        return;
    }
}

template <typename XOf>
void ScaleSizes(MinMaxCurve& curve, const ParticleArrays& particles, float* sizes, uint32_t first, uint32_t end,
                uint32_t seedOffset, XOf&& xOf)
{
    const uint32_t* seeds = particles.randomSeed.data();
    // A NaN value fails the comparison and draws nothing, as a negative one does.
    ForEachCurveValue(
        ChooseCurvePath(curve), curve, first, end, xOf, [&](uint32_t i) { return seeds[i] + seedOffset; },
        [&](uint32_t i, float value) { sizes[i] = value > 0.0f ? sizes[i] * value : 0.0f; });
}

float AgeOf(const ParticleSystemParticle& record)
{
    return record.startLifetime != 0.0f ? (record.startLifetime - record.remainingLifetime) / record.startLifetime
                                        : 0.0f;
}

float ScaleSize(const MinMaxCurve& curve, float x, uint32_t seed, float size)
{
    const float value = CurveValueUncached(curve, x, SeededRandom01(seed));
    return value > 0.0f ? size * value : 0.0f;
}
} // namespace

void ColorModule::UpdateColors(const ParticleArrays& particles, PackedColor32* colors, uint32_t first,
                               uint32_t end) const
{
    const float* percent = particles.lifetimePercent.data();
    ModulateColors(gradient, particles, colors, first, end, kColorSeedOffset,
                   [percent](uint32_t i) { return percent[i] * 0.01f; });
}

PackedColor32 ColorModule::ApplyToParticle(const ParticleSystemParticle& record, PackedColor32 color) const
{
    return ModulateColor(color,
                         gradient.ColorAt(AgeOf(record), SeededRandomByte(record.randomSeed + kColorSeedOffset)));
}

void ColorBySpeedModule::UpdateColors(const ParticleArrays& particles, PackedColor32* colors, uint32_t first,
                                      uint32_t end) const
{
    ModulateColors(gradient, particles, colors, first, end, kColorBySpeedSeedOffset, MappedSpeeds(particles, range));
}

PackedColor32 ColorBySpeedModule::ApplyToParticle(const ParticleSystemParticle& record, PackedColor32 color) const
{
    const float x = SpeedOf(record.velocity, record.animatedVelocity, RangeToScaleOffset(range.x, range.y));
    return ModulateColor(color, gradient.ColorAt(x, SeededRandomByte(record.randomSeed + kColorBySpeedSeedOffset)));
}

void SizeModule::UpdateSizes(const ParticleArrays& particles, float* sizes, uint32_t first, uint32_t end)
{
    const float* percent = particles.lifetimePercent.data();
    ScaleSizes(curve, particles, sizes, first, end, kSizeSeedOffset,
               [percent](uint32_t i) { return percent[i] * 0.01f; });
}

float SizeModule::ApplyToParticle(const ParticleSystemParticle& record, float size) const
{
    return ScaleSize(curve, AgeOf(record), record.randomSeed + kSizeSeedOffset, size);
}

void SizeBySpeedModule::UpdateSizes(const ParticleArrays& particles, float* sizes, uint32_t first, uint32_t end)
{
    ScaleSizes(curve, particles, sizes, first, end, kSizeBySpeedSeedOffset, MappedSpeeds(particles, range));
}

float SizeBySpeedModule::ApplyToParticle(const ParticleSystemParticle& record, float size) const
{
    const float x = SpeedOf(record.velocity, record.animatedVelocity, RangeToScaleOffset(range.x, range.y));
    return ScaleSize(curve, x, record.randomSeed + kSizeBySpeedSeedOffset, size);
}
