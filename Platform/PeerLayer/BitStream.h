#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// The bit stream of the peer layer. Bits fill each byte from its most significant bit down. Typed writes of
// multi-byte values go out in network byte order; bit fields and raw byte blocks keep memory order and are not
// aligned to byte boundaries. Reads never run past the written bits: a read that lacks bits fails and leaves its
// target unchanged. The buffer runs past the written bytes (it grows by doubling), so writes store whole words
// through a cursor; what lies past GetNumberOfBytesUsed() is scratch, and the unused low bits of the last
// written byte are always 0.
class BitStream
{
public:
    BitStream() = default;
    // A stream over a copy of received bytes, read position at the first bit.
    BitStream(const uint8_t* data, size_t byteCount) : m_Data(data, data + byteCount), m_BitsUsed(byteCount * 8) {}

    // Empties the stream (keeping its memory) and sets both positions to 0.
    void Reset()
    {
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
        uint8_t* out = WriteCursor(1);
        const unsigned used = static_cast<unsigned>(m_BitsUsed & 7);
        if (used == 0)
            *out = bit ? 0x80 : 0;
        else if (bit)
            *out = static_cast<uint8_t>(*out | (0x80u >> used));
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

    // Bits laid out as in a stream's own bytes (the last partial byte's bits at its top), as GetData() holds them:
    // copies one stream's bits into another.
    void WriteStreamBits(const uint8_t* data, size_t bitCount)
    {
        WriteBits(data, bitCount & ~size_t(7));
        if (const unsigned rest = static_cast<unsigned>(bitCount & 7)) {
            const uint8_t last = static_cast<uint8_t>(data[bitCount / 8] >> (8 - rest));
            WriteBits(&last, rest);
        }
    }
    bool ReadStreamBits(uint8_t* data, size_t bitCount)
    {
        if (!ReadBits(data, bitCount))
            return false;
        if (const unsigned rest = static_cast<unsigned>(bitCount & 7))
            data[bitCount / 8] = static_cast<uint8_t>(data[bitCount / 8] << (8 - rest));
        return true;
    }

    void WriteBytes(const void* data, size_t byteCount) { WriteBits(static_cast<const uint8_t*>(data), byteCount * 8); }
    bool ReadBytes(void* data, size_t byteCount) { return ReadBits(static_cast<uint8_t*>(data), byteCount * 8); }

    // Typed values in network byte order.
    void Write(uint8_t value) { WriteBits(&value, 8); }
    void Write(int8_t value) { Write(static_cast<uint8_t>(value)); }
    void Write(uint16_t value) { WriteSwapped(value); }
    void Write(int16_t value) { WriteSwapped(value); }
    void Write(uint32_t value) { WriteWord32(value); }
    void Write(int32_t value) { WriteWord32(static_cast<uint32_t>(value)); }
    void Write(uint64_t value) { WriteSwapped(value); }
    void Write(float value) { WriteWord32(std::bit_cast<uint32_t>(value)); }
    void Write(double value) { WriteSwapped(value); }
    bool Read(uint8_t& value) { return ReadBits(&value, 8); }
    bool Read(int8_t& value) { return ReadSwapped(value); }
    bool Read(uint16_t& value) { return ReadSwapped(value); }
    bool Read(int16_t& value) { return ReadSwapped(value); }
    bool Read(uint32_t& value) { return ReadWord32(value); }
    bool Read(int32_t& value) { return ReadWord32(value); }
    bool Read(uint64_t& value) { return ReadSwapped(value); }
    bool Read(float& value) { return ReadWord32(value); }
    bool Read(double& value) { return ReadSwapped(value); }

private:
    // The byte holding the next bit to write, with at least `bytes` bytes of buffer from it on.
    uint8_t* WriteCursor(size_t bytes)
    {
        const size_t at = m_BitsUsed >> 3;
        if (m_Data.size() - at < bytes)
            m_Data.resize(std::max(at + bytes, m_Data.size() * 2));
        return m_Data.data() + at;
    }
    // A 32-bit value, most significant byte first, at any bit position: one 8-byte store of the kept high bits of
    // the partial byte, the value and zeros below it.
    void WriteWord32(uint32_t word)
    {
        uint8_t* out = WriteCursor(8);
        const unsigned used = static_cast<unsigned>(m_BitsUsed & 7);
        const uint64_t kept = *out & (0xFF00u >> used) & 0xFFu;
        uint64_t window = kept << 56 | static_cast<uint64_t>(word) << (32 - used);
        if constexpr (std::endian::native == std::endian::little)
            window = __builtin_bswap64(window);
        std::memcpy(out, &window, sizeof(window));
        m_BitsUsed += 32;
    }
    // The counterpart of WriteWord32. Byte loads, not one word load: the bytes were usually just stored by
    // overlapping word stores, which a byte load can be forwarded from and a word load spanning them cannot.
    template <typename T> bool ReadWord32(T& value)
    {
        static_assert(sizeof(T) == 4);
        if (GetNumberOfUnreadBits() < 32)
            return false;
        const uint8_t* in = m_Data.data() + (m_ReadOffset >> 3);
        const unsigned offset = static_cast<unsigned>(m_ReadOffset & 7);
        // At an unaligned position 32 bits end in a fifth byte, which then has been written.
        const uint64_t window = uint64_t(in[0]) << 32 | uint64_t(in[1]) << 24 | uint64_t(in[2]) << 16 |
                                uint64_t(in[3]) << 8 | (offset != 0 ? in[4] : 0u);
        value = std::bit_cast<T>(static_cast<uint32_t>(window >> (8 - offset)));
        m_ReadOffset += 32;
        return true;
    }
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
    uint8_t* out = WriteCursor(whole + 2);
    if (used == 0) {
        if (whole != 0)
            std::memcpy(out, data, whole);
        if (rest != 0)
            out[whole] = static_cast<uint8_t>(data[whole] << (8 - rest));
    } else {
        // Each byte splits over the free low bits of the current byte and the high bits of the next.
        for (size_t i = 0; i < whole; ++i) {
            out[i] = static_cast<uint8_t>(out[i] | (data[i] >> used));
            out[i + 1] = static_cast<uint8_t>(data[i] << (8 - used));
        }
        if (rest != 0) {
            const uint8_t top = static_cast<uint8_t>(data[whole] << (8 - rest));
            out[whole] = static_cast<uint8_t>(out[whole] | (top >> used));
            if (used + rest > 8)
                out[whole + 1] = static_cast<uint8_t>(top << (8 - used));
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
