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

    void WriteBit(bool bit)
    {
        const unsigned used = static_cast<unsigned>(m_BitsUsed & 7);
        if (used == 0)
            m_Data.push_back(bit ? 0x80 : 0);
        else if (bit)
            m_Data.back() = static_cast<uint8_t>(m_Data.back() | (0x80u >> used));
        ++m_BitsUsed;
    }
    bool ReadBit(bool& bit)
    {
        if (m_ReadOffset >= m_BitsUsed)
            return false;
        bit = (m_Data[m_ReadOffset >> 3] >> (7 - (m_ReadOffset & 7))) & 1;
        ++m_ReadOffset;
        return true;
    }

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
    std::vector<uint8_t> m_Data;
    size_t m_BitsUsed = 0;
    size_t m_ReadOffset = 0;
};

// The bit copies are inline: every typed value and state field goes through them.
inline void BitStream::WriteBits(const uint8_t* data, size_t bitCount)
{
    const size_t whole = bitCount / 8;
    const unsigned rest = static_cast<unsigned>(bitCount & 7);
    const unsigned used = static_cast<unsigned>(m_BitsUsed & 7);
    // Byte by byte: push_back's inline fast path beats a resize call for the few bytes of a value.
    if (used == 0) {
        for (size_t i = 0; i < whole; ++i)
            m_Data.push_back(data[i]);
        if (rest != 0)
            m_Data.push_back(static_cast<uint8_t>(data[whole] << (8 - rest)));
    } else {
        // Each byte splits over the free low bits of the last byte and the high bits of the next.
        for (size_t i = 0; i < whole; ++i) {
            m_Data.back() = static_cast<uint8_t>(m_Data.back() | (data[i] >> used));
            m_Data.push_back(static_cast<uint8_t>(data[i] << (8 - used)));
        }
        if (rest != 0) {
            const uint8_t top = static_cast<uint8_t>(data[whole] << (8 - rest));
            m_Data.back() = static_cast<uint8_t>(m_Data.back() | (top >> used));
            if (used + rest > 8)
                m_Data.push_back(static_cast<uint8_t>(top << (8 - used)));
        }
    }
    m_BitsUsed += bitCount;
}

inline bool BitStream::ReadBits(uint8_t* data, size_t bitCount)
{
    if (GetNumberOfUnreadBits() < bitCount)
        return false;
    const size_t whole = bitCount / 8;
    const unsigned rest = static_cast<unsigned>(bitCount & 7);
    const unsigned offset = static_cast<unsigned>(m_ReadOffset & 7);
    const uint8_t* in = m_Data.data() + (m_ReadOffset >> 3);
    if (offset == 0) {
        if (whole != 0)
            std::memcpy(data, in, whole);
    } else {
        // A whole byte at an unaligned position always has its next byte written.
        for (size_t i = 0; i < whole; ++i)
            data[i] = static_cast<uint8_t>(in[i] << offset | in[i + 1] >> (8 - offset));
    }
    if (rest != 0) {
        unsigned top = static_cast<unsigned>(in[whole]) << 8;
        if (offset + rest > 8)
            top |= in[whole + 1];
        data[whole] = static_cast<uint8_t>(((top << offset) >> 8 & 0xFF) >> (8 - rest));
    }
    m_ReadOffset += bitCount;
    return true;
}
