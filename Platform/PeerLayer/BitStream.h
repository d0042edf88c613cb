#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// The bit stream of the peer layer. Bits fill each byte from its most significant bit down. Typed writes of
// multi-byte values go out in network byte order; bit fields and raw byte blocks keep memory order and are not
// aligned to byte boundaries. Reads never run past the written bits: a read that lacks bits fails and leaves its
// target unchanged.
class BitStream
{
public:
    BitStream() = default;
    // A stream over a copy of received bytes, read position at the first bit.
    BitStream(const uint8_t* data, size_t byteCount) : m_Data(data, data + byteCount), m_BitsUsed(byteCount * 8) {}

    // Empties the stream (keeping its memory) and sets both positions to 0.
    void Reset()
    {
        m_Data.clear();
        m_BitsUsed = 0;
        m_ReadOffset = 0;
    }
    // Replaces the contents with a copy of the bytes, read position at the first bit.
    void SetData(const uint8_t* data, size_t byteCount)
    {
        m_Data.assign(data, data + byteCount);
        m_BitsUsed = byteCount * 8;
        m_ReadOffset = 0;
    }
    void ResetReadPointer() { m_ReadOffset = 0; }
    // Moves the read position; a position beyond the written bits ends at their end.
    void SetReadOffset(size_t bit) { m_ReadOffset = bit < m_BitsUsed ? bit : m_BitsUsed; }
    void IgnoreBits(size_t bits) { SetReadOffset(m_ReadOffset + bits); }
    void IgnoreBytes(size_t bytes) { IgnoreBits(bytes * 8); }

    size_t GetNumberOfBitsUsed() const { return m_BitsUsed; }
    size_t GetNumberOfBytesUsed() const { return (m_BitsUsed + 7) / 8; }
    size_t GetReadOffset() const { return m_ReadOffset; }
    size_t GetNumberOfUnreadBits() const { return m_BitsUsed - m_ReadOffset; }
    const uint8_t* GetData() const { return m_Data.data(); }

    void WriteBit(bool bit);
    bool ReadBit(bool& bit);

    // The low `bitCount` bits of the little-endian bytes at `data`: whole bytes first, then the remaining bits
    // of the last byte, right-aligned.
    void WriteBits(const uint8_t* data, size_t bitCount);
    // Reads `bitCount` bits the same way into `data`, whose last partial byte gets its bits right-aligned and
    // its other bits cleared.
    bool ReadBits(uint8_t* data, size_t bitCount);

    void WriteBytes(const void* data, size_t byteCount) { WriteBits(static_cast<const uint8_t*>(data), byteCount * 8); }
    bool ReadBytes(void* data, size_t byteCount) { return ReadBits(static_cast<uint8_t*>(data), byteCount * 8); }

    // Typed values in network byte order.
    void Write(uint8_t value) { WriteBits(&value, 8); }
    void Write(int8_t value) { Write(static_cast<uint8_t>(value)); }
    void Write(uint16_t value) { WriteSwapped(value); }
    void Write(int16_t value) { WriteSwapped(value); }
    void Write(uint32_t value) { WriteSwapped(value); }
    void Write(int32_t value) { WriteSwapped(value); }
    void Write(uint64_t value) { WriteSwapped(value); }
    void Write(float value) { WriteSwapped(value); }
    void Write(double value) { WriteSwapped(value); }
    bool Read(uint8_t& value) { return ReadBits(&value, 8); }
    bool Read(int8_t& value) { return ReadSwapped(value); }
    bool Read(uint16_t& value) { return ReadSwapped(value); }
    bool Read(int16_t& value) { return ReadSwapped(value); }
    bool Read(uint32_t& value) { return ReadSwapped(value); }
    bool Read(int32_t& value) { return ReadSwapped(value); }
    bool Read(uint64_t& value) { return ReadSwapped(value); }
    bool Read(float& value) { return ReadSwapped(value); }
    bool Read(double& value) { return ReadSwapped(value); }

private:
    template <typename T> void WriteSwapped(T value)
    {
        uint8_t bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        for (size_t i = 0; i < sizeof(T) / 2; ++i) {
            const uint8_t keep = bytes[i];
            bytes[i] = bytes[sizeof(T) - 1 - i];
            bytes[sizeof(T) - 1 - i] = keep;
        }
        WriteBits(bytes, sizeof(T) * 8);
    }
    template <typename T> bool ReadSwapped(T& value)
    {
        uint8_t bytes[sizeof(T)];
        if (!ReadBits(bytes, sizeof(T) * 8))
            return false;
        for (size_t i = 0; i < sizeof(T) / 2; ++i) {
            const uint8_t keep = bytes[i];
            bytes[i] = bytes[sizeof(T) - 1 - i];
            bytes[sizeof(T) - 1 - i] = keep;
        }
        std::memcpy(&value, bytes, sizeof(T));
        return true;
    }
    // Appends the top `bitCount` (1-8) bits of `bits`.
    void AppendTopBits(uint8_t bits, unsigned bitCount);
    // The `bitCount` (1-8) bits at the read position, top-aligned; the caller has checked they exist.
    uint8_t TakeTopBits(unsigned bitCount);

    std::vector<uint8_t> m_Data;
    size_t m_BitsUsed = 0;
    size_t m_ReadOffset = 0;
};
