#include "Runtime/Foundation/Math/XorShiftRandom.h"

#include <ctime>

namespace {
const uint32_t kSeedMultiplier = 1812433253u;
const uint32_t kLow23Bits = 0x7FFFFFu;
// The single-precision value nearest 1 / 8388607, so that all 23 bits set give exactly 1.
const double kLow23BitsScale = 1.1920930376163597e-7;

uint32_t CurrentTimeSeed()
{
    return static_cast<uint32_t>(std::time(nullptr));
}
} // namespace

void XorShiftRandom::SetSeed(uint32_t seed)
{
    m_State.x = seed;
    m_State.y = m_State.x * kSeedMultiplier + 1u;
    m_State.z = m_State.y * kSeedMultiplier + 1u;
    m_State.w = m_State.z * kSeedMultiplier + 1u;
}

uint32_t XorShiftRandom::Next()
{
    uint32_t t = m_State.x ^ (m_State.x << 11);
    m_State.x = m_State.y;
    m_State.y = m_State.z;
    m_State.z = m_State.w;
    m_State.w = m_State.w ^ (m_State.w >> 19) ^ t ^ (t >> 8);
    return m_State.w;
}

float XorShiftRandom::GetFloat()
{
    return static_cast<float>(static_cast<float>(Next() & kLow23Bits) * kLow23BitsScale);
}

float XorShiftRandom::RangeFloat(float min, float max)
{
    float t = GetFloat();
    return t * min + (1.0f - t) * max;
}

int XorShiftRandom::RangeInt(int min, int max)
{
    // The difference and the modulo are unsigned so that the full int range works without overflow.
    uint32_t low = static_cast<uint32_t>(min);
    uint32_t high = static_cast<uint32_t>(max);
    if (min < max)
        return static_cast<int>(low + Next() % (high - low));
    if (min > max)
        return static_cast<int>(low - Next() % (low - high));
    return min;
}

XorShiftRandom* GetGlobalRandom()
{
    // Seeded on first use, so that a static initialiser elsewhere that draws first still gets a seeded generator.
    static XorShiftRandom globalRandom(CurrentTimeSeed());
    return &globalRandom;
}

namespace {
// Seeds the global generator during static initialisation even when nothing draws from it yet.
[[maybe_unused]] const XorShiftRandom* const kGlobalRandomAtStartup = GetGlobalRandom();
} // namespace
