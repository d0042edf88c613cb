#pragma once

#include "Runtime/Serialize/BufferedCacheReader.h"
#include "Runtime/Serialize/ByteSwap.h"
#include "Runtime/Serialize/FileReferenceMapping.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/StoredSize.h"
#include "Runtime/Serialize/TransferBase.h"

#include <ranges>
#include <type_traits>

// The binary readers: the same reads, with every 2-, 4- and 8-byte value reversed in the swapped one. Sizes
// and counts come from the data, so a string or array longer than what the range still holds is refused
// through the cursor's rule for stored counts (reported once) and the field keeps its value. An array that can
// not be given its stored count is read past, so the fields after it still line up.
template <typename Derived, bool kSwap> class StreamReaderMode : public TransferBase
{
public:
    static constexpr bool kIsReading = true;

    explicit StreamReaderMode(uint32_t flags, int memoryLabel) : TransferBase(flags, memoryLabel) {}

    BufferedCacheReader& GetCache() { return m_Cache; }

    template <typename T> void Transfer(T& data, const char* /*name*/, uint32_t /*metaFlags*/ = 0)
    {
        SerializeTraits<T>::Transfer(data, Self());
    }

    template <typename T> void TransferBasicData(T& data)
    {
        if constexpr (std::is_same_v<T, bool>) {
            // Any non-zero stored byte is true; a bool never holds another value.
            uint8_t stored = 0;
            m_Cache.Read(stored);
            data = stored != 0;
        } else {
            m_Cache.Read(data);
            if constexpr (kSwap)
                SwapEndianBytes(data);
        }
    }

    void Align() { m_Cache.Align(); }

    // True when a text was read.
    bool TransferString(EngineString& text, uint32_t /*arrayMetaFlags*/)
    {
        size_t length = 0;
        if (!ReadCount(1, length))
            return false;
        EngineString read(length, '\0');
        if (length > 0)
            m_Cache.ReadBytes(reinterpret_cast<uint8_t*>(read.data()), length);
        if (m_Cache.IsOutOfBounds())
            return false;
        text.swap(read);
        return true;
    }

    template <typename Array> void TransferSTLStyleArray(Array& data, uint32_t /*metaFlags*/)
    {
        using T = typename Array::value_type;
        size_t count = 0;
        if (!ReadCount(MinimumStoredSize<T>(), count))
            return;
        if (!ResizeStoredArray(data, count, GetMemoryLabel())) {
            SkipStoredElements<T>(count);
            return;
        }
        if constexpr (kReadAsOneBlock<Array>) {
            if (count > 0)
                ReadPlainElements(data.data(), count);
        } else if constexpr (requires { SerializeTraits<T>::kIsReference; }) {
            TransferReferenceArray(data, count);
        } else {
            for (T& element : data)
                SerializeTraits<T>::Transfer(element, Self());
        }
    }

    // An array of records stored exactly as they lie in memory (plain values, no padding): the native reader takes
    // all of them as one block, the swapped one element by element. Arrays of plain numbers need no call of their
    // own: every array transfer reads them as one block.
    template <typename T> void TransferArrayAsOneBlock(dynamic_array<T>& data)
    {
        static_assert(std::is_trivially_copyable_v<T>, "only plain elements are read as one block");
        if constexpr (kSwap) {
            TransferSTLStyleArray(data, kNoTransferMetaFlags);
        } else {
            size_t count = 0;
            if (!ReadCount(sizeof(T), count))
                return;
            if (!ResizeStoredArray(data, count, GetMemoryLabel())) {
                m_Cache.Skip(count * sizeof(T));
                return;
            }
            if (count > 0)
                ReadPlainElements(data.data(), count);
        }
    }

    void TransferPPtr(int& instanceID)
    {
        int32_t fileID = 0;
        int64_t pathID = 0;
        TransferBasicData(fileID);
        TransferBasicData(pathID);
        instanceID = HasFlag(kSerializedFileRefs) ? FileAndPathIDToInstanceID(fileID, pathID) : fileID;
    }

    // The references of an array (already given its stored count) read first, then mapped as one list.
    template <typename Array> void TransferReferenceArray(Array& data, size_t count)
    {
        if (!HasFlag(kSerializedFileRefs) || count == 0) {
            for (auto& element : data)
                SerializeTraits<typename Array::value_type>::Transfer(element, Self());
            return;
        }
        dynamic_array<int32_t> fileIDs(kMemTempAlloc);
        dynamic_array<int64_t> pathIDs(kMemTempAlloc);
        dynamic_array<int> instanceIDs(kMemTempAlloc);
        fileIDs.resize_uninitialized(count);
        pathIDs.resize_uninitialized(count);
        instanceIDs.resize_uninitialized(count);
        for (size_t at = 0; at < count; ++at) {
            TransferBasicData(fileIDs[at]);
            TransferBasicData(pathIDs[at]);
        }
        FileAndPathIDsToInstanceIDs(fileIDs.data(), pathIDs.data(), count, instanceIDs.data());
        size_t at = 0;
        for (auto& element : data)
            element.SetInstanceID(instanceIDs[at++]);
    }

    // Raw bytes: the int32 size (0 when it exceeds what the range holds), then the bytes into a buffer of at
    // least that size, or skipped when there is none, then alignment.
    void TransferTypelessDataSize(const char* /*name*/, uint32_t& size)
    {
        size_t stored = 0;
        size = ReadCount(1, stored) ? static_cast<uint32_t>(stored) : 0;
    }
    void TransferTypelessData(uint32_t size, void* buffer)
    {
        if (size == 0)
            return;
        if (buffer)
            m_Cache.ReadBytes(static_cast<uint8_t*>(buffer), size);
        else
            m_Cache.Skip(size);
        m_Cache.Align();
    }

private:
    Derived& Self() { return static_cast<Derived&>(*this); }

    // The elements of an array that could not take them (no memory for them) are read into a stand-in and dropped,
    // so the fields after the array are read from where they lie.
    template <typename T> void SkipStoredElements(size_t count)
    {
        if constexpr (std::is_arithmetic_v<T>) {
            m_Cache.Skip(count * sizeof(T));
        } else {
            for (size_t index = 0; index < count && !m_Cache.IsOutOfBounds(); ++index) {
                T standIn{};
                SerializeTraits<T>::Transfer(standIn, Self());
            }
        }
    }

    // Arrays of plain numbers lying side by side in memory are stored exactly as they lie (in the file's byte
    // order), so they are read as one block rather than one cursor step per element.
    template <typename Array>
    static constexpr bool kReadAsOneBlock =
        std::is_arithmetic_v<typename Array::value_type>&& std::ranges::contiguous_range<Array>;
    static_assert(kReadAsOneBlock<dynamic_array<float>> && kReadAsOneBlock<std::vector<int16_t>> &&
                  !kReadAsOneBlock<std::vector<bool>>);

    template <typename T> void ReadPlainElements(T* elements, size_t count)
    {
        uint8_t* bytes = reinterpret_cast<uint8_t*>(elements);
        m_Cache.ReadBytes(bytes, count * sizeof(T));
        if constexpr (std::is_same_v<T, bool>) {
            // As for a single bool: any non-zero stored byte is true, never another value.
            for (size_t index = 0; index < count; ++index)
                bytes[index] = bytes[index] != 0 ? 1 : 0;
        } else if constexpr (kSwap && sizeof(T) > 1) {
            for (size_t index = 0; index < count; ++index)
                SwapEndianBytes(elements[index]);
        }
    }

    // An int32 count of stored elements, held to the cursor's rule for stored counts.
    bool ReadCount(size_t elementBytes, size_t& count)
    {
        int32_t stored = 0;
        TransferBasicData(stored);
        if (!m_Cache.CheckStoredCount(stored, elementBytes))
            return false;
        count = static_cast<size_t>(stored);
        return true;
    }

protected:
    BufferedCacheReader m_Cache;
};
