#pragma once

#include "Platform/PeerLayer/BitStream.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Network/NetworkViewID.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Writes values to a bit stream or reads them back, one pass over one state or argument list. In reference
// mode each value is compared with the one packed last time: an unchanged value costs one 0 bit, a changed one
// a 1 bit and the value. The output state collects the values of this pass (the previous value for one that
// counted as unchanged) in memory form, back to back, appended to what it held; the caller keeps it as the next
// pass's reference. During the pass the output runs past the values written (values are stored through a cursor);
// it is trimmed to them when the packer goes away, so read it only after that.
class StatePacker
{
public:
    // Reference mode; the reference may be empty (null, 0), in which case every value compares against zero.
    StatePacker(BitStream& stream, bool reading, std::vector<uint8_t>* output, const uint8_t* reference,
                size_t referenceSize);
    // Plain mode: every value in full, no output state.
    StatePacker(BitStream& stream, bool reading);
    ~StatePacker();
    StatePacker(const StatePacker&) = delete;
    StatePacker& operator=(const StatePacker&) = delete;

    bool IsReading() const { return m_Reading; }
    bool HasChanged() const { return m_Changed; }
    bool IsOK() const { return m_OK; }

    void Serialize(bool& value);
    void Serialize(uint8_t& value);
    void Serialize(int16_t& value);
    void Serialize(int32_t& value);
    void Serialize(float& value, float tolerance)
    {
        SerializeValue(value, [tolerance](float a, float b) { return std::fabs(a - b) <= tolerance; });
    }
    void Serialize(Vector3f& value, float tolerance)
    {
        Serialize(value.x, tolerance);
        Serialize(value.y, tolerance);
        Serialize(value.z, tolerance);
    }
    void Serialize(Quaternionf& value, float tolerance)
    {
        Serialize(value.x, tolerance);
        Serialize(value.y, tolerance);
        Serialize(value.z, tolerance);
        Serialize(value.w, tolerance);
    }
    void Serialize(NetworkViewID& value);
    void Serialize(std::string& value);
    // Plain mode only: exactly `count` raw bytes; the caller sends the count itself.
    void Serialize(uint8_t* data, size_t count);

    // Longest text a string value carries, terminator included.
    static constexpr int kMaxStringLength = 4096;

private:
    static constexpr size_t kMaxUpFrontOutput = 4096;

private:
    // The per-value steps are inline: a state of many floats runs through them once per float.
    template <typename T> static void PackInFull(BitStream& stream, T value) { stream.Write(value); }
    static void PackInFull(BitStream& stream, const NetworkViewID& value) { value.Write(stream); }
    template <typename T> static bool UnpackInFull(BitStream& stream, T& value) { return stream.Read(value); }
    static bool UnpackInFull(BitStream& stream, NetworkViewID& value);

    // A missing bit counts as "unchanged".
    bool ReadChangeBit()
    {
        bool sent = false;
        if (!m_Stream.ReadBit(sent))
            m_OK = false;
        return sent;
    }
    template <typename T> T TakeReference()
    {
        T value{};
        if (m_ReferenceCursor <= m_ReferenceSize && m_ReferenceSize - m_ReferenceCursor >= sizeof(T))
            std::memcpy(&value, m_Reference + m_ReferenceCursor, sizeof(T));
        m_ReferenceCursor += sizeof(T);
        return value;
    }
    // Room for `bytes` more output bytes; the output grows by doubling.
    uint8_t* OutputCursor(size_t bytes)
    {
        if (m_Output->size() - m_OutputUsed < bytes)
            GrowOutput(bytes);
        return m_Output->data() + m_OutputUsed;
    }
    void GrowOutput(size_t bytes);
    template <typename T> void AppendOutput(const T& value)
    {
        if (m_Output == nullptr)
            return;
        std::memcpy(OutputCursor(sizeof(T)), &value, sizeof(T));
        m_OutputUsed += sizeof(T);
    }
    template <typename T, typename Equal> void SerializeValue(T& value, Equal equal)
    {
        if (!m_UseReference) {
            if (m_Reading)
                m_OK = UnpackInFull(m_Stream, value) && m_OK;
            else {
                PackInFull(m_Stream, value);
                m_Changed = true;
            }
            return;
        }
        const T previous = TakeReference<T>();
        if (m_Reading) {
            if (!ReadChangeBit())
                value = previous;
            else if (!UnpackInFull(m_Stream, value))
                m_OK = false;
            AppendOutput(value);
            return;
        }
        if (equal(value, previous)) {
            m_Stream.WriteBit(false);
            AppendOutput(previous);
            return;
        }
        m_Stream.WriteBit(true);
        PackInFull(m_Stream, value);
        AppendOutput(value);
        m_Changed = true;
    }
    std::string TakeReferenceString();
    void AppendOutputString(const std::string& value);
    void WriteStringInFull(const std::string& value);
    bool ReadStringInFull(std::string& value);

    BitStream& m_Stream;
    bool m_Reading;
    bool m_UseReference;
    const uint8_t* m_Reference = nullptr;
    size_t m_ReferenceSize = 0;
    size_t m_ReferenceCursor = 0;
    std::vector<uint8_t>* m_Output = nullptr;
    size_t m_OutputUsed = 0;
    bool m_Changed = false;
    bool m_OK = true;
};
