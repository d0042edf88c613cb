#pragma once

#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Network/NetworkViewID.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class BitStream;

// Writes values to a bit stream or reads them back, one pass over one state or argument list. In reference
// mode each value is compared with the one packed last time: an unchanged value costs one 0 bit, a changed one
// a 1 bit and the value. The output state collects the values of this pass (the previous value for one that
// counted as unchanged) in memory form, back to back; the caller keeps it as the next pass's reference.
class StatePacker
{
public:
    // Reference mode; the reference may be empty (null, 0), in which case every value compares against zero.
    StatePacker(BitStream& stream, bool reading, std::vector<uint8_t>* output, const uint8_t* reference,
                size_t referenceSize);
    // Plain mode: every value in full, no output state.
    StatePacker(BitStream& stream, bool reading);

    bool IsReading() const { return m_Reading; }
    bool HasChanged() const { return m_Changed; }
    bool IsOK() const { return m_OK; }

    void Serialize(bool& value);
    void Serialize(uint8_t& value);
    void Serialize(int16_t& value);
    void Serialize(int32_t& value);
    void Serialize(float& value, float tolerance);
    void Serialize(Vector3f& value, float tolerance);
    void Serialize(Quaternionf& value, float tolerance);
    void Serialize(NetworkViewID& value);
    void Serialize(std::string& value);
    // Plain mode only: exactly `count` raw bytes; the caller sends the count itself.
    void Serialize(uint8_t* data, size_t count);

    // Longest text a string value carries, terminator included.
    static constexpr int kMaxStringLength = 4096;

private:
    template <typename T, typename Equal> void SerializeValue(T& value, Equal equal);
    bool ReadChangeBit();
    template <typename T> T TakeReference();
    template <typename T> void AppendOutput(const T& value);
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
    bool m_Changed = false;
    bool m_OK = true;
};
