// Packing the states of 1,000 transforms (position and rotation, seven floats) in reference mode and reading them
// back, as state synchronisation does every send, against a plain bit writer and reader doing the same: a change
// bit per float, the changed floats big-endian, and each value appended to the next reference. Every pass moves
// three of the seven floats beyond the tolerance. Prints the ratio (engine / plain, target at most 1.3) with the
// load average.
#include "Platform/PeerLayer/BitStream.h"
#include "Runtime/Network/StatePacker.h"
#include "bench/BenchTimings.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
constexpr int kTransformCount = 1000;
constexpr float kTolerance = 0.01f;

struct TransformState
{
    Vector3f position;
    Quaternionf rotation;
};

struct Views
{
    std::vector<TransformState> states;
    std::vector<std::vector<uint8_t>> references;
    std::vector<std::vector<uint8_t>> outputs;
    std::vector<std::vector<uint8_t>> readOutputs;
};

Views MakeViews()
{
    Views views;
    for (int i = 0; i < kTransformCount; ++i) {
        TransformState state;
        state.position = Vector3f(float(i), 1.0f, float(-i));
        state.rotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
        views.states.push_back(state);
        views.references.emplace_back(28, 0);
        views.outputs.emplace_back();
        views.readOutputs.emplace_back();
    }
    return views;
}

// Three of the seven floats move by more than the tolerance, alternating up and down.
void Move(Views& views, int pass)
{
    const float step = (pass & 1) ? 0.5f : -0.5f;
    for (TransformState& state : views.states) {
        state.position.x += step;
        state.position.z -= step;
        state.rotation.y += step;
    }
}

// After a side's passes every transform's reference (what was sent) and what was received hold its state now: each
// pass moves three floats beyond the tolerance, and the first sends every float that differs from zero.
void CheckSent(benchmark::State& state, const Views& views)
{
    bool sent = true;
    for (int i = 0; i < kTransformCount; ++i) {
        const TransformState& now = views.states[size_t(i)];
        const float expected[7] = {now.position.x, now.position.y, now.position.z, now.rotation.x,
                                   now.rotation.y, now.rotation.z, now.rotation.w};
        sent = sent && views.references[size_t(i)].size() == sizeof(expected) &&
               views.readOutputs[size_t(i)].size() == sizeof(expected) &&
               std::memcmp(views.references[size_t(i)].data(), expected, sizeof(expected)) == 0 &&
               std::memcmp(views.readOutputs[size_t(i)].data(), expected, sizeof(expected)) == 0;
    }
    CheckWork(state, state.iterations() == 0 || sent, "every transform's state was sent and received");
}

void BM_Engine(benchmark::State& state)
{
    Views views = MakeViews();
    BitStream stream;
    int pass = 0;
    for (auto _ : state) {
        Move(views, pass++);
        for (int i = 0; i < kTransformCount; ++i) {
            stream.Reset();
            std::vector<uint8_t>& reference = views.references[i];
            std::vector<uint8_t>& output = views.outputs[i];
            output.clear();
            TransformState& transform = views.states[i];
            {
                StatePacker writer(stream, false, &output, reference.data(), reference.size());
                writer.Serialize(transform.position, kTolerance);
                writer.Serialize(transform.rotation, kTolerance);
            }

            TransformState received;
            std::vector<uint8_t>& readOutput = views.readOutputs[i];
            readOutput.clear();
            {
                StatePacker reader(stream, true, &readOutput, reference.data(), reference.size());
                reader.Serialize(received.position, kTolerance);
                reader.Serialize(received.rotation, kTolerance);
            }
            benchmark::DoNotOptimize(received);
            reference.swap(output);
        }
    }
    CheckSent(state, views);
}

// A bit writer and reader of its own: bits from the top of each byte, floats big-endian.
class PlainBits
{
public:
    void Reset()
    {
        m_Bytes.clear();
        m_Bits = 0;
        m_Read = 0;
    }
    void WriteBit(bool bit)
    {
        if ((m_Bits & 7) == 0)
            m_Bytes.push_back(0);
        if (bit)
            m_Bytes.back() |= uint8_t(0x80 >> (m_Bits & 7));
        ++m_Bits;
    }
    void WriteFloat(float value)
    {
        uint32_t word;
        std::memcpy(&word, &value, 4);
        for (int shift = 24; shift >= 0; shift -= 8) {
            const uint8_t byte = uint8_t(word >> shift);
            const unsigned used = unsigned(m_Bits & 7);
            if (used == 0)
                m_Bytes.push_back(byte);
            else {
                m_Bytes.back() |= uint8_t(byte >> used);
                m_Bytes.push_back(uint8_t(byte << (8 - used)));
            }
            m_Bits += 8;
        }
    }
    bool ReadBit()
    {
        const bool bit = (m_Bytes[m_Read >> 3] >> (7 - (m_Read & 7))) & 1;
        ++m_Read;
        return bit;
    }
    float ReadFloat()
    {
        uint32_t word = 0;
        for (int i = 0; i < 4; ++i) {
            const size_t byte = m_Read >> 3;
            const unsigned offset = unsigned(m_Read & 7);
            unsigned value = unsigned(m_Bytes[byte]) << 8;
            if (offset != 0)
                value |= m_Bytes[byte + 1];
            word = word << 8 | ((value << offset) >> 8 & 0xFF);
            m_Read += 8;
        }
        float value;
        std::memcpy(&value, &word, 4);
        return value;
    }

private:
    std::vector<uint8_t> m_Bytes;
    size_t m_Bits = 0;
    size_t m_Read = 0;
};

void AppendFloat(std::vector<uint8_t>& state, float value)
{
    const size_t at = state.size();
    state.resize(at + 4);
    std::memcpy(state.data() + at, &value, 4);
}

void BM_Plain(benchmark::State& state)
{
    Views views = MakeViews();
    PlainBits bits;
    int pass = 0;
    for (auto _ : state) {
        Move(views, pass++);
        for (int i = 0; i < kTransformCount; ++i) {
            bits.Reset();
            std::vector<uint8_t>& reference = views.references[i];
            std::vector<uint8_t>& output = views.outputs[i];
            output.clear();
            const float* values = &views.states[i].position.x;
            float previous[7];
            std::memcpy(previous, reference.data(), sizeof(previous));
            const float now[7] = {values[0],
                                  values[1],
                                  values[2],
                                  views.states[i].rotation.x,
                                  views.states[i].rotation.y,
                                  views.states[i].rotation.z,
                                  views.states[i].rotation.w};
            for (int k = 0; k < 7; ++k) {
                const bool changed = std::fabs(now[k] - previous[k]) > kTolerance;
                bits.WriteBit(changed);
                if (changed)
                    bits.WriteFloat(now[k]);
                AppendFloat(output, changed ? now[k] : previous[k]);
            }
            float received[7];
            std::vector<uint8_t>& readOutput = views.readOutputs[i];
            readOutput.clear();
            for (int k = 0; k < 7; ++k) {
                received[k] = bits.ReadBit() ? bits.ReadFloat() : previous[k];
                AppendFloat(readOutput, received[k]);
            }
            benchmark::DoNotOptimize(received);
            reference.swap(output);
        }
    }
    CheckSent(state, views);
}

BENCHMARK(BM_Engine)->Name("StatePacker/Engine")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Plain)->Name("StatePacker/Plain")->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nengine / plain = %.2f (target at most 1.3)\n",
                    reporter.Ratio("StatePacker/Engine", "StatePacker/Plain"));
    });
}
