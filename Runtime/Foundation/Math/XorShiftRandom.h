#pragma once

#include <cstdint>

struct Quaternionf;
struct Vector2f;
struct Vector3f;

// The engine's pseudo-random generator: xorshift over four 32-bit words, all arithmetic modulo 2^32.
class XorShiftRandom
{
public:
    struct State
    {
        uint32_t x, y, z, w;
    };

    explicit XorShiftRandom(uint32_t seed = 0) { SetSeed(seed); }

    void SetSeed(uint32_t seed);
    // The current x: equals the seed only until the first draw.
    uint32_t GetSeed() const { return m_State.x; }
    State GetState() const { return m_State; }
    void SetState(const State& state) { m_State = state; }

    uint32_t Next();
    // From 0 to 1, both included: the low 23 bits of a draw scaled by 1 / 8388607.
    float GetFloat();
    // t * min + (1 - t) * max with t = GetFloat() in double precision, so t = 0 gives max.
    float RangeFloat(float min, float max);
    // In [min, max) when min < max, in (max, min] when min > max; min without drawing when they are equal.
    int RangeInt(int min, int max);

private:
    State m_State;
};

// The process-wide generator behind the scripting Random class, seeded from the calendar time at start-up.
XorShiftRandom* GetGlobalRandom();

// Shaped draws shared by scripts and particles. The draw order and the double intermediates rounded to float are
// fixed, so that one seed gives the same vectors and rotations on every run.
// Two draws: z from the first, the angle from the second.
Vector3f RandomPointOnUnitSphere(XorShiftRandom& random);
// Three draws: the sphere point scaled by the cube root of the third.
Vector3f RandomPointInsideUnitSphere(XorShiftRandom& random);
// One draw: the angle (1 - r) * 2 pi.
Vector2f RandomPointOnUnitCircle(XorShiftRandom& random);
// Two draws: the point on the circle, then the radius as the square root of a range value.
Vector2f RandomPointInsideUnitCircle(XorShiftRandom& random);
// Three draws; w is never negative.
Quaternionf RandomRotationUniform(XorShiftRandom& random);
// Four draws normalised (the identity for a near-zero length); w is never negative.
Quaternionf RandomRotation(XorShiftRandom& random);
