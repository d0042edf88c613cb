#include "Runtime/Network/NetworkViewID.h"

#include "Platform/PeerLayer/BitStream.h"

#include <cstdio>

namespace {
void WriteField(BitStream& stream, uint32_t value, size_t bits)
{
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    stream.WriteBits(bytes, bits);
}

uint32_t ReadField(BitStream& stream, size_t bits)
{
    uint8_t bytes[4] = {0, 0, 0, 0};
    stream.ReadBits(bytes, bits);
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}
} // namespace

void NetworkViewID::Write(BitStream& stream) const
{
    if (m_Type == kSceneID) {
        if (m_ID <= 1023 && m_LevelPrefix <= 15) {
            stream.WriteBit(false);
            stream.WriteBit(false);
            WriteField(stream, m_LevelPrefix, 4);
            WriteField(stream, m_ID, 10);
        } else if (m_ID <= kMaxSceneViewID && m_LevelPrefix <= kMaxSceneLevelPrefix) {
            stream.WriteBit(true);
            stream.WriteBit(false);
            stream.WriteBit(false);
            WriteField(stream, m_LevelPrefix, 15);
            WriteField(stream, m_ID, 14);
        }
        return;
    }
    if (m_ID <= 16383) {
        stream.WriteBit(false);
        stream.WriteBit(true);
        WriteField(stream, m_ID, 14);
    } else if (m_ID <= kMaxAllocatedViewID) {
        stream.WriteBit(true);
        stream.WriteBit(false);
        stream.WriteBit(true);
        WriteField(stream, m_ID, 29);
    }
}

bool NetworkViewID::Read(BitStream& stream)
{
    *this = NetworkViewID();
    if (stream.GetNumberOfUnreadBits() < 16)
        return false;
    bool longForm = false;
    stream.ReadBit(longForm);
    bool widest = false;
    if (longForm) {
        stream.ReadBit(widest);
        if (stream.GetNumberOfUnreadBits() < (widest ? 62u : 30u))
            return false;
    }
    bool allocated = false;
    stream.ReadBit(allocated);
    m_Type = allocated ? kAllocatedID : kSceneID;
    if (widest)
        return true;
    if (!longForm) {
        if (allocated)
            m_ID = ReadField(stream, 14);
        else {
            m_LevelPrefix = ReadField(stream, 4);
            m_ID = ReadField(stream, 10);
        }
    } else if (allocated)
        m_ID = ReadField(stream, 29);
    else {
        m_LevelPrefix = ReadField(stream, 15);
        m_ID = ReadField(stream, 14);
    }
    return true;
}

std::string NetworkViewID::ToString() const
{
    char buffer[128];
    if (m_Type == kSceneID)
        std::snprintf(buffer, sizeof(buffer), "SceneID: %u Level Prefix: %u", m_ID, m_LevelPrefix);
    else
        std::snprintf(buffer, sizeof(buffer), "AllocatedID: %u", m_ID);
    return buffer;
}
