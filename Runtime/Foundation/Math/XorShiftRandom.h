#pragma once

#include <cstdint>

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
    // t * min + (1 - t) * max with t = GetFloat(), so t = 0 gives max.
    float RangeFloat(float min, float max);
    // In [min, max) when min < max, in (max, min] when min > max; min without drawing when they are equal.
    int RangeInt(int min, int max);

private:
    State m_State;
};

// The process-wide generator behind the scripting Random class, seeded from the calendar time at start-up.
XorShiftRandom* GetGlobalRandom();
