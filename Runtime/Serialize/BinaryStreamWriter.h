#pragma once

#include "Runtime/Serialize/BufferedCacheWriter.h"
#include "Runtime/Serialize/ByteSwap.h"
#include "Runtime/Serialize/FileReferenceMapping.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferBase.h"

// Writes fields in native (little-endian) order through a block cache. With kSwapByteOrder every 2-, 4- and
// 8-byte value is fully reversed, the mirror of the swapped reader, so data of the other byte order is written
// by the same routines; single bytes and raw byte arrays are not.
class BinaryStreamWriter : public TransferBase
{
public:
    static constexpr bool kIsReading = false;

    explicit BinaryStreamWriter(uint32_t flags, int memoryLabel = kMemSerialization)
        : TransferBase(flags, memoryLabel), m_Swap((flags & kSwapByteOrder) != 0)
    {
    }

    void SetCacheWriter(CacheWriterBase& cache) { m_Cache.InitWrite(cache); }
    bool CompleteWriting() { return m_Cache.CompleteWriting(); }
    BufferedCacheWriter& GetCache() { return m_Cache; }

    template <typename T> void Transfer(T& data, const char* /*name*/, uint32_t /*metaFlags*/ = 0)
    {
        SerializeTraits<T>::Transfer(data, *this);
    }
    template <typename T> void TransferBasicData(T& data) { WriteValue(data); }
    void Align() { m_Cache.Align(); }

    bool TransferString(EngineString& text, uint32_t /*arrayMetaFlags*/)
    {
        WriteValue(static_cast<int32_t>(text.size()));
        m_Cache.WriteBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        return false;
    }

    template <typename Array> void TransferSTLStyleArray(Array& data, uint32_t /*metaFlags*/)
    {
        using T = typename Array::value_type;
        WriteValue(static_cast<int32_t>(data.size()));
        if constexpr (sizeof(T) == 1 && !std::is_class_v<T>)
            m_Cache.WriteBytes(reinterpret_cast<const uint8_t*>(data.data()), data.size());
        else
            for (T& element : data)
                SerializeTraits<T>::Transfer(element, *this);
    }

    void TransferPPtr(int& instanceID)
    {
        int32_t fileID = instanceID;
        int64_t pathID = 0;
        if (HasFlag(kSerializedFileRefs))
            InstanceIDToFileAndPathID(instanceID, fileID, pathID);
        WriteValue(fileID);
        WriteValue(pathID);
    }

    // Raw bytes of a known size, in two steps in every mode: the int32 size, then the bytes and zero padding
    // to 4.
    void TransferTypelessDataSize(const char* /*name*/, uint32_t& size) { WriteValue(static_cast<int32_t>(size)); }
    void TransferTypelessData(uint32_t size, const void* data)
    {
        if (size > 0 && data)
            m_Cache.WriteBytes(static_cast<const uint8_t*>(data), size);
        m_Cache.Align();
    }

private:
    template <typename T> void WriteValue(T value)
    {
        if (m_Swap)
            SwapEndianBytes(value);
        m_Cache.Write(value);
    }

    BufferedCacheWriter m_Cache;
    bool m_Swap;
};
