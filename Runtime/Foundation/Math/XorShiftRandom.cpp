#include "Runtime/Foundation/Math/XorShiftRandom.h"

#include "Runtime/Foundation/Math/MathConstants.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Foundation/Math/Vector3f.h"

#include <cmath>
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
    const double t = GetFloat();
    return static_cast<float>((1.0 - t) * max + t * min);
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

namespace {
const float kOneThird = 0.33333334f;
const float kMinRotationLength = 0.00001f;

float RandomAngle(XorShiftRandom& random)
{
    return random.RangeFloat(0.0f, kTwoPi);
}

float Sqrt(double value)
{
    return static_cast<float>(std::sqrt(value));
}

float Cos(float angle)
{
    return static_cast<float>(std::cos(static_cast<double>(angle)));
}

float Sin(float angle)
{
    return static_cast<float>(std::sin(static_cast<double>(angle)));
}

Quaternionf WithNonNegativeW(const Quaternionf& q)
{
    return q.w < 0.0f ? Quaternionf(-q.x, -q.y, -q.z, -q.w) : q;
}
} // namespace

Vector3f RandomPointOnUnitSphere(XorShiftRandom& random)
{
    const double u = random.GetFloat();
    const float z = static_cast<float>(1.0 - u - u);
    const float angle = RandomAngle(random);
    const float radius = Sqrt(1.0 - static_cast<double>(z) * z);
    return Vector3f(Cos(angle) * radius, Sin(angle) * radius, z);
}

Vector3f RandomPointInsideUnitSphere(XorShiftRandom& random)
{
    const Vector3f onSphere = RandomPointOnUnitSphere(random);
    const float scale = static_cast<float>(std::pow(static_cast<double>(random.GetFloat()), kOneThird));
    return Vector3f(onSphere.x * scale, onSphere.y * scale, onSphere.z * scale);
}

Vector2f RandomPointOnUnitCircle(XorShiftRandom& random)
{
    const float angle = RandomAngle(random);
    return Vector2f(Cos(angle), Sin(angle));
}

Vector2f RandomPointInsideUnitCircle(XorShiftRandom& random)
{
    const Vector2f onCircle = RandomPointOnUnitCircle(random);
    const float radius = Sqrt(random.RangeFloat(0.0f, 1.0f));
    return Vector2f(onCircle.x * radius, onCircle.y * radius);
}

Quaternionf RandomRotationUniform(XorShiftRandom& random)
{
    const float s = random.RangeFloat(0.0f, 1.0f);
    const float first = RandomAngle(random);
    const float second = RandomAngle(random);
    const float p = Sqrt(1.0 - s);
    const float q = Sqrt(s);
    return WithNonNegativeW(Quaternionf(Sin(first) * p, Cos(first) * p, Sin(second) * q, Cos(second) * q));
}

Quaternionf RandomRotation(XorShiftRandom& random)
{
    float c[4];
    for (float& component : c)
        component = static_cast<float>(1.0 - 2.0 * random.GetFloat());
    double sum = 0.0;
    for (float component : c)
        sum += static_cast<double>(component) * component;
    const float length = Sqrt(sum);
    if (length < kMinRotationLength)
        return Quaternionf::Identity();
    return WithNonNegativeW(Quaternionf(c[0] / length, c[1] / length, c[2] / length, c[3] / length));
}
