#pragma once

#include "Runtime/Foundation/Math/PackedColor32.h"

#include <cstdint>

template <typename T> struct SerializeTraits;

// The gradient at up to 16 merged key times, for evaluation by interpolating between neighbouring samples.
// inverseSpans[j] (j >= 1) is 16777216 / max(times[j] - times[j - 1], 1) + 1; entry 0 stays 0.
struct GradientSampleTable
{
    PackedColor32 colors[16];
    uint32_t times[16];
    uint32_t inverseSpans[16];
    int32_t count;

    // Interpolates the two samples around the time (clamped to the first and last sample); the last sample is
    // reached exactly. Opaque white with fewer than two samples.
    PackedColor32 ColorAt(float time) const;
};

// Colour key as the setters take it: channels and time in [0, 1]; a is not used.
struct GradientColorKey
{
    float r, g, b, a;
    float time;
};

struct GradientAlphaKey
{
    float alpha;
    float time;
};

// A colour ramp over time 0..1: up to eight colour keys and, independently, up to eight alpha keys, in bytes
// and 16-bit fixed-point times, evaluated with integer arithmetic. Colour key i and alpha key i share word i
// (r, g, b for the colour key, a for the alpha key) but have their own times. The setters keep each list sorted
// by time; every setter and every read leaves 2 to 8 keys in each list.
class Gradient
{
public:
    static constexpr int kMaxKeys = 8;

    // Opaque white: two colour and two alpha keys at 0 and 1.
    Gradient();

    PackedColor32 Evaluate(float time) const;
    // Counts above 8 use the first 8 keys; the lists are sorted by time and completed to two keys.
    void SetColorKeys(const GradientColorKey* keys, int count);
    void SetAlphaKeys(const GradientAlphaKey* keys, int count);
    void SetKeys(const GradientColorKey* colorKeys, int colorCount, const GradientAlphaKey* alphaKeys, int alphaCount);
    // Completion of a list with fewer than two keys: key 1 copies key 0, times 0 and 65535.
    void EnsureTwoColorKeys();
    void EnsureTwoAlphaKeys();
    // What every read of stored data ends with: counts above 8 clamped, then both lists completed.
    void RepairKeyCounts();
    GradientSampleTable BuildSampleTable() const;

    PackedColor32 GetKey(int index) const { return m_Keys[index]; }
    uint16_t GetColorTime(int index) const { return m_ColorTimes[index]; }
    uint16_t GetAlphaTime(int index) const { return m_AlphaTimes[index]; }
    int GetNumColorKeys() const { return m_NumColorKeys; }
    int GetNumAlphaKeys() const { return m_NumAlphaKeys; }

private:
    friend struct SerializeTraits<Gradient>;

    PackedColor32 m_Keys[kMaxKeys];
    uint16_t m_ColorTimes[kMaxKeys];
    uint16_t m_AlphaTimes[kMaxKeys];
    uint8_t m_NumColorKeys;
    uint8_t m_NumAlphaKeys;
};
