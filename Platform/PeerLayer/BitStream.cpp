#include "Platform/PeerLayer/BitStream.h"

void BitStream::AppendTopBits(uint8_t bits, unsigned bitCount)
{
    const unsigned used = static_cast<unsigned>(m_BitsUsed & 7);
    bits = static_cast<uint8_t>(bits & (0xFF00u >> bitCount));
    if (used == 0)
        m_Data.push_back(bits);
    else {
        m_Data.back() = static_cast<uint8_t>(m_Data.back() | (bits >> used));
        if (used + bitCount > 8)
            m_Data.push_back(static_cast<uint8_t>(bits << (8 - used)));
    }
    m_BitsUsed += bitCount;
}

uint8_t BitStream::TakeTopBits(unsigned bitCount)
{
    const size_t byte = m_ReadOffset >> 3;
    const unsigned offset = static_cast<unsigned>(m_ReadOffset & 7);
    unsigned value = static_cast<unsigned>(m_Data[byte]) << 8;
    if (offset + bitCount > 8)
        value |= m_Data[byte + 1];
    m_ReadOffset += bitCount;
    return static_cast<uint8_t>(((value << offset) >> 8) & (0xFF00u >> bitCount));
}

void BitStream::WriteBit(bool bit)
{
    AppendTopBits(bit ? 0x80 : 0, 1);
}

bool BitStream::ReadBit(bool& bit)
{
    if (GetNumberOfUnreadBits() < 1)
        return false;
    bit = TakeTopBits(1) != 0;
    return true;
}

void BitStream::WriteBits(const uint8_t* data, size_t bitCount)
{
    const size_t whole = bitCount / 8;
    if ((m_BitsUsed & 7) == 0) {
        m_Data.insert(m_Data.end(), data, data + whole);
        m_BitsUsed += whole * 8;
    } else {
        for (size_t i = 0; i < whole; ++i)
            AppendTopBits(data[i], 8);
    }
    const unsigned rest = static_cast<unsigned>(bitCount & 7);
    if (rest != 0)
        AppendTopBits(static_cast<uint8_t>(data[whole] << (8 - rest)), rest);
}

bool BitStream::ReadBits(uint8_t* data, size_t bitCount)
{
    if (GetNumberOfUnreadBits() < bitCount)
        return false;
    const size_t whole = bitCount / 8;
    if ((m_ReadOffset & 7) == 0) {
        if (whole != 0)
            std::memcpy(data, m_Data.data() + m_ReadOffset / 8, whole);
        m_ReadOffset += whole * 8;
    } else {
        for (size_t i = 0; i < whole; ++i)
            data[i] = TakeTopBits(8);
    }
    const unsigned rest = static_cast<unsigned>(bitCount & 7);
    if (rest != 0)
        data[whole] = static_cast<uint8_t>(TakeTopBits(rest) >> (8 - rest));
    return true;
}
