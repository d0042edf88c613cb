#include "Runtime/Network/StatePacker.h"

#include "Platform/PeerLayer/BitStream.h"
#include "Platform/PeerLayer/StringCompressor.h"

#include <algorithm>
#include <cstring>

bool StatePacker::UnpackInFull(BitStream& stream, NetworkViewID& value)
{
    NetworkViewID read;
    if (!read.Read(stream))
        return false;
    value = read;
    return true;
}

StatePacker::StatePacker(BitStream& stream, bool reading, std::vector<uint8_t>* output, const uint8_t* reference,
                         size_t referenceSize)
    : m_Stream(stream), m_Reading(reading), m_UseReference(true), m_Reference(reference),
      m_ReferenceSize(reference == nullptr ? 0 : referenceSize), m_Output(output)
{
    if (m_Output == nullptr)
        return;
    // A pass usually writes as much as its reference holds; the up-front room is capped since a reference can
    // come from received data.
    m_OutputUsed = m_Output->size();
    m_Output->resize(m_OutputUsed + std::min(m_ReferenceSize, kMaxUpFrontOutput));
}

StatePacker::~StatePacker()
{
    if (m_Output != nullptr)
        m_Output->resize(m_OutputUsed);
}

void StatePacker::GrowOutput(size_t bytes)
{
    m_Output->resize(std::max(m_OutputUsed + bytes, m_Output->size() * 2));
}

StatePacker::StatePacker(BitStream& stream, bool reading) : m_Stream(stream), m_Reading(reading), m_UseReference(false)
{
}

namespace {
constexpr auto kExactlyEqual = [](const auto& a, const auto& b) { return a == b; };
}

void StatePacker::Serialize(bool& value)
{
    if (m_UseReference) {
        const uint8_t previous = TakeReference<uint8_t>();
        if (!m_Reading && static_cast<uint8_t>(value) != previous)
            m_Changed = true;
    }
    if (m_Reading) {
        if (!m_Stream.ReadBit(value))
            m_OK = false;
    } else {
        m_Stream.WriteBit(value);
        if (!m_UseReference)
            m_Changed = true;
    }
    if (m_UseReference)
        AppendOutput(static_cast<uint8_t>(value ? 1 : 0));
}

void StatePacker::Serialize(uint8_t& value)
{
    SerializeValue(value, kExactlyEqual);
}

void StatePacker::Serialize(int16_t& value)
{
    SerializeValue(value, kExactlyEqual);
}

void StatePacker::Serialize(int32_t& value)
{
    SerializeValue(value, kExactlyEqual);
}

void StatePacker::Serialize(NetworkViewID& value)
{
    SerializeValue(value, kExactlyEqual);
}

std::string StatePacker::TakeReferenceString()
{
    const int32_t length = TakeReference<int32_t>();
    if (length <= 0)
        return std::string();
    const size_t count = static_cast<size_t>(length);
    std::string text;
    if (m_ReferenceCursor <= m_ReferenceSize && m_ReferenceSize - m_ReferenceCursor >= count)
        text.assign(reinterpret_cast<const char*>(m_Reference + m_ReferenceCursor), count);
    m_ReferenceCursor += count;
    return text;
}

void StatePacker::AppendOutputString(const std::string& value)
{
    if (m_Output == nullptr)
        return;
    AppendOutput(static_cast<int32_t>(value.size()));
    if (!value.empty())
        std::memcpy(OutputCursor(value.size()), value.data(), value.size());
    m_OutputUsed += value.size();
}

void StatePacker::WriteStringInFull(const std::string& value)
{
    StringCompressor::Instance().EncodeString(value.c_str(), kMaxStringLength, &m_Stream, 0);
}

bool StatePacker::ReadStringInFull(std::string& value)
{
    char buffer[kMaxStringLength];
    if (!StringCompressor::Instance().DecodeString(buffer, kMaxStringLength, &m_Stream, 0))
        return false;
    value = buffer;
    return true;
}

void StatePacker::Serialize(std::string& value)
{
    if (!m_UseReference) {
        if (!m_Reading) {
            WriteStringInFull(value);
            m_Changed = true;
        } else if (!ReadStringInFull(value)) {
            value.clear();
            m_OK = false;
        }
        return;
    }
    std::string previous = TakeReferenceString();
    if (m_Reading) {
        if (!ReadChangeBit())
            value = previous;
        else if (!ReadStringInFull(value)) {
            value = previous;
            m_OK = false;
        }
    } else if (value == previous)
        m_Stream.WriteBit(false);
    else {
        m_Stream.WriteBit(true);
        WriteStringInFull(value);
        m_Changed = true;
    }
    AppendOutputString(value);
}

void StatePacker::Serialize(uint8_t* data, size_t count)
{
    if (m_Reading) {
        if (!m_Stream.ReadBytes(data, count))
            m_OK = false;
        return;
    }
    m_Stream.WriteBytes(data, count);
    m_Changed = true;
}
