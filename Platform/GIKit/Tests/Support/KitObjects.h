#pragma once

#include "Platform/GIKit/GIKit.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// Kit objects built in memory as a reader leaves them, and a stream over bytes.
namespace kit_objects {
class MemoryStream : public Geo::IGeoStream
{
public:
    explicit MemoryStream(std::string bytes) : m_Bytes(std::move(bytes)) {}
    size_t Write(const void*, size_t, size_t) override { return 0; }
    size_t Read(void* data, size_t size, size_t count) override
    {
        if (m_Position < 0 || size == 0)
            return 0;
        const size_t left = m_Position < int64_t(m_Bytes.size()) ? m_Bytes.size() - size_t(m_Position) : 0;
        const size_t whole = std::min(count, left / size);
        std::memcpy(data, m_Bytes.data() + m_Position, whole * size);
        m_Position += int64_t(whole * size);
        m_Ok = m_Ok && whole == count;
        return whole;
    }
    int64_t GetPosition() const override { return m_Position; }
    bool SetPosition(int64_t position) override
    {
        m_Position = position;
        return true;
    }
    bool IsEof() const override { return false; }
    bool IsOk() const override { return m_Ok; }

private:
    std::string m_Bytes;
    int64_t m_Position = 0;
    bool m_Ok = true;
};

// An object as a reader leaves it: the header, then blocks copied into kit blocks.
template <typename T, typename Header> T* MakeObject(const Header& header, const std::vector<std::string>& blocks)
{
    T* object = new (Geo::GeoAlignedMalloc(sizeof(T), T::kAlignment)) T();
    std::memset(static_cast<void*>(object), 0, sizeof(T));
    std::memcpy(object->m_Header, &header, sizeof(header));
    for (size_t i = 0; i < blocks.size(); ++i) {
        object->m_Blocks[i].m_Length = int32_t(blocks[i].size());
        object->m_Blocks[i].m_Data = blocks[i].empty() ? nullptr : Geo::GeoAlignedMalloc(blocks[i].size(), 16);
        if (!blocks[i].empty())
            std::memcpy(object->m_Blocks[i].m_Data, blocks[i].data(), blocks[i].size());
    }
    return object;
}

} // namespace kit_objects
