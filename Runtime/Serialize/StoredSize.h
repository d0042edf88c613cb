#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferBase.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Runs a value type's routine only to add up the fewest bytes its stored form can take: every basic value its
// size, every string, array and typeless block its int32 count with no elements, padding nothing.
class FewestStoredBytesCounter : public TransferBase
{
public:
    static constexpr bool kIsReading = false;

    FewestStoredBytesCounter() : TransferBase(0, kMemSerialization) {}

    size_t GetTotal() const { return m_Total; }

    template <typename T> void Transfer(T& data, const char* /*name*/, uint32_t /*metaFlags*/ = 0)
    {
        SerializeTraits<T>::Transfer(data, *this);
    }
    template <typename T> void TransferBasicData(T&) { m_Total += sizeof(T); }
    void Align() {}
    bool TransferString(EngineString&, uint32_t)
    {
        AddCount();
        return false;
    }
    // Any array form a routine hands over (containers, and the views blob records give of their arrays).
    template <typename Array> void TransferSTLStyleArray(Array&, uint32_t) { AddCount(); }
    void TransferPPtr(int&)
    {
        int32_t fileID = 0;
        int64_t pathID = 0;
        Transfer(fileID, "m_FileID");
        Transfer(pathID, "m_PathID");
    }
    void TransferTypelessDataSize(const char*, uint32_t&) { AddCount(); }
    void TransferTypelessData(uint32_t, const void*) {}

private:
    void AddCount() { m_Total += sizeof(int32_t); }

    size_t m_Total = 0;
};

// The fewest bytes one stored element of T takes, found once from T's own routine. Readers hold an array's
// stored count to it (BufferedCacheReader::CheckStoredCount), so a hostile count cannot make them allocate
// more elements than the data could fill.
template <typename T> size_t MinimumStoredSize()
{
    if constexpr (std::is_arithmetic_v<T>) {
        return sizeof(T);
    } else {
        static const size_t fewest = [] {
            T element{};
            FewestStoredBytesCounter counter;
            SerializeTraits<T>::Transfer(element, counter);
            return counter.GetTotal();
        }();
        return fewest;
    }
}
