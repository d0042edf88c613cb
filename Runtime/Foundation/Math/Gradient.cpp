#include "Runtime/Foundation/Math/Gradient.h"

#include "Runtime/Foundation/Math/NormalizedToWord.h"

#include <utility>

namespace {
constexpr uint16_t kEndTime = 65535;

// A [0, 1] channel as a byte, rounded half up; NaN counts as 0.
uint8_t ChannelToByte(float channel)
{
    const float clamped = channel > 0.0f ? (channel < 1.0f ? channel : 1.0f) : 0.0f;
    return static_cast<uint8_t>(clamped * 255.0f + 0.5f);
}

int ClampCount(int count)
{
    return count < 0 ? 0 : (count > Gradient::kMaxKeys ? Gradient::kMaxKeys : count);
}

// The key pair holding time and the blend fraction 0..256 between them; false when no key follows. All in
// unsigned 32-bit arithmetic, so stored lists out of order blend oddly but stay defined.
bool FindBlend(const uint16_t* times, int count, uint16_t time, int& index, uint32_t& fraction)
{
    const uint32_t first = times[0];
    const uint32_t last = times[count - 1];
    uint32_t clamped = time;
    if (clamped < first)
        clamped = first;
    if (clamped > last)
        clamped = last;
    for (index = 1; index < count; ++index) {
        if (clamped <= times[index]) {
            uint32_t span = uint32_t(times[index]) - uint32_t(times[index - 1]);
            if (span == 0)
                span = 1;
            fraction = (((clamped - times[index - 1]) << 16) / span) >> 8;
            return true;
        }
    }
    return false;
}

// Stable gnome sort of one list by its times; swap exchanges the key data of two positions.
template <typename Time, typename Swap> void GnomeSortByTime(Time* times, int count, Swap swap)
{
    int position = 0;
    while (position < count) {
        if (position == 0 || times[position] >= times[position - 1]) {
            ++position;
        } else {
            std::swap(times[position], times[position - 1]);
            swap(position, position - 1);
            --position;
        }
    }
}
} // namespace

Gradient::Gradient() : m_Keys{}, m_ColorTimes{}, m_AlphaTimes{}, m_NumColorKeys(2), m_NumAlphaKeys(2)
{
    m_Keys[0] = m_Keys[1] = PackedColor32(255, 255, 255, 255);
    m_ColorTimes[1] = kEndTime;
    m_AlphaTimes[1] = kEndTime;
}

PackedColor32 Gradient::Evaluate(float time) const
{
    uint32_t result = 0xFFFFFFFFu;
    const uint16_t word = NormalizedToWord(time);
    int index = 0;
    uint32_t f = 0;
    if (m_NumColorKeys > 1 && FindBlend(m_ColorTimes, m_NumColorKeys, word, index, f)) {
        result = LerpPackedWords(m_Keys[index - 1].ToWord(), m_Keys[index].ToWord(), f);
    }
    if (m_NumAlphaKeys > 1 && FindBlend(m_AlphaTimes, m_NumAlphaKeys, word, index, f)) {
        const int64_t from = m_Keys[index - 1].a;
        const int64_t delta = int64_t(m_Keys[index].a) - from;
        // The shift of a signed value floors, as the blend of a falling alpha needs.
        const uint32_t alpha = static_cast<uint8_t>(from + ((delta * int64_t(f)) >> 8));
        result = (result & 0x00FFFFFFu) | (alpha << 24);
    }
    return PackedColor32::FromWord(result);
}

void Gradient::SetColorKeys(const GradientColorKey* keys, int count)
{
    count = ClampCount(count);
    for (int index = 0; index < count; ++index) {
        m_Keys[index].r = ChannelToByte(keys[index].r);
        m_Keys[index].g = ChannelToByte(keys[index].g);
        m_Keys[index].b = ChannelToByte(keys[index].b);
        m_ColorTimes[index] = NormalizedToWord(keys[index].time);
    }
    m_NumColorKeys = static_cast<uint8_t>(count);
    GnomeSortByTime(m_ColorTimes, count, [this](int a, int b) {
        std::swap(m_Keys[a].r, m_Keys[b].r);
        std::swap(m_Keys[a].g, m_Keys[b].g);
        std::swap(m_Keys[a].b, m_Keys[b].b);
    });
    EnsureTwoColorKeys();
}

void Gradient::SetAlphaKeys(const GradientAlphaKey* keys, int count)
{
    count = ClampCount(count);
    for (int index = 0; index < count; ++index) {
        m_Keys[index].a = ChannelToByte(keys[index].alpha);
        m_AlphaTimes[index] = NormalizedToWord(keys[index].time);
    }
    m_NumAlphaKeys = static_cast<uint8_t>(count);
    GnomeSortByTime(m_AlphaTimes, count, [this](int a, int b) { std::swap(m_Keys[a].a, m_Keys[b].a); });
    EnsureTwoAlphaKeys();
}

void Gradient::SetKeys(const GradientColorKey* colorKeys, int colorCount, const GradientAlphaKey* alphaKeys,
                       int alphaCount)
{
    SetColorKeys(colorKeys, colorCount);
    SetAlphaKeys(alphaKeys, alphaCount);
}

void Gradient::EnsureTwoColorKeys()
{
    if (m_NumColorKeys >= 2)
        return;
    m_NumColorKeys = 2;
    m_Keys[1].r = m_Keys[0].r;
    m_Keys[1].g = m_Keys[0].g;
    m_Keys[1].b = m_Keys[0].b;
    m_ColorTimes[0] = 0;
    m_ColorTimes[1] = kEndTime;
}

void Gradient::EnsureTwoAlphaKeys()
{
    if (m_NumAlphaKeys >= 2)
        return;
    m_NumAlphaKeys = 2;
    m_Keys[1].a = m_Keys[0].a;
    m_AlphaTimes[0] = 0;
    m_AlphaTimes[1] = kEndTime;
}

void Gradient::RepairKeyCounts()
{
    // Evaluation walks the counts through the eight slots, so a stored count above 8 must not survive.
    if (m_NumColorKeys > kMaxKeys)
        m_NumColorKeys = kMaxKeys;
    if (m_NumAlphaKeys > kMaxKeys)
        m_NumAlphaKeys = kMaxKeys;
    EnsureTwoColorKeys();
    EnsureTwoAlphaKeys();
}

GradientSampleTable Gradient::BuildSampleTable() const
{
    GradientSampleTable table{};
    int count = 0;
    for (int index = 0; index < m_NumColorKeys; ++index)
        table.times[count++] = m_ColorTimes[index];
    for (int index = 0; index < m_NumAlphaKeys; ++index)
        table.times[count++] = m_AlphaTimes[index];

    for (int position = 0; position < count; ++position) {
        for (int other = position + 1; other < count;) {
            if (table.times[other] == table.times[position])
                std::swap(table.times[other], table.times[--count]);
            else
                ++other;
        }
    }
    GnomeSortByTime(table.times, count, [](int, int) {});

    for (int index = 0; index < count; ++index) {
        table.colors[index] = Evaluate(static_cast<float>(table.times[index]) / 65535.0f);
        if (index > 0) {
            const uint32_t span = table.times[index] - table.times[index - 1];
            table.inverseSpans[index] = 16777216u / (span > 1 ? span : 1) + 1;
        }
    }
    table.count = count;
    return table;
}

PackedColor32 GradientSampleTable::ColorAt(float time) const
{
    // Fewer than two samples leave nothing to interpolate (and no sample to clamp to).
    if (count < 2)
        return PackedColor32(255, 255, 255, 255);
    uint32_t q = NormalizedToWord(time);
    if (q < times[0])
        q = times[0];
    if (q > times[count - 1])
        q = times[count - 1];
    for (int index = 1; index < count; ++index) {
        if (times[index] >= q) {
            const uint32_t factor = ((q - times[index - 1]) * inverseSpans[index]) >> 16;
            return LerpPacked(colors[index - 1], colors[index], factor);
        }
    }
    return PackedColor32(255, 255, 255, 255);
}
