#pragma once

#include "Runtime/Animation/Evaluation/Blob/OffsetPtr.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

// How blob records travel through the transfer modes. The builder (BlobBuilder.h) lays a record tree out as one
// block; the other modes see a blob array as a "vector", a single target as an "OffsetPtr" node with one "data"
// child, and a static array as a "staticvector". Readers materialise targets through the BlobAllocator the
// transfer carries as its user data; without one nothing is allocated and arrays stay empty.
class BlobBuilder;

template <typename TransferFunction> constexpr bool IsBlobBuilder = std::is_same_v<TransferFunction, BlobBuilder>;

template <typename TransferFunction> BlobAllocator* BlobAllocatorOf(TransferFunction& transfer)
{
    return static_cast<BlobAllocator*>(transfer.GetUserData());
}

// Count elements from the allocator, each set to its default; null when the allocator refuses.
template <typename T> T* NewBlobElements(BlobAllocator& allocator, size_t count)
{
    void* block = allocator.Allocate(count * sizeof(T), alignof(T));
    if (!block)
        return nullptr;
    T* elements = static_cast<T*>(block);
    for (size_t index = 0; index < count; ++index)
        new (elements + index) T();
    return elements;
}

// A blob array seen as a resizable array by the stored-data modes: its count field and offset stay in the record.
template <typename T> class BlobArrayRef
{
public:
    using value_type = T;

    BlobArrayRef(OffsetPtr<T>& pointer, uint32_t& count, BlobAllocator* allocator)
        : m_Pointer(pointer), m_Count(count), m_Allocator(allocator)
    {
    }

    size_t size() const { return m_Pointer.IsNull() ? 0 : m_Count; }
    T* data() { return m_Pointer.Get(); }
    T* begin() { return data(); }
    T* end() { return data() + size(); }
    T& operator[](size_t index) { return data()[index]; }
    bool WasStored() const { return m_Stored; }

    // A reader's resize: the stored count, with a fresh body of defaults (the old body stays with its allocator,
    // which frees its blocks together). False, leaving the array empty, when nothing can be allocated.
    bool Resize(size_t count)
    {
        m_Stored = true;
        m_Pointer.Reset();
        m_Count = 0;
        if (count == 0)
            return true;
        if (!m_Allocator || count > UINT32_MAX)
            return false;
        T* elements = NewBlobElements<T>(*m_Allocator, count);
        if (!elements)
            return false;
        m_Pointer.Set(elements);
        m_Count = static_cast<uint32_t>(count);
        return true;
    }

private:
    OffsetPtr<T>& m_Pointer;
    uint32_t& m_Count;
    BlobAllocator* m_Allocator;
    bool m_Stored = false;
};

template <typename T> bool ResizeStoredArray(BlobArrayRef<T>& data, size_t count, int /*memoryLabel*/)
{
    return data.Resize(count);
}

template <typename T> struct SerializeTraits<BlobArrayRef<T>>
{
    static const char* GetTypeString() { return "vector"; }
    static constexpr bool kMayHoldReferences = false;
    template <typename TransferFunction> static void Transfer(BlobArrayRef<T>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data, kNoTransferMetaFlags);
    }
};

// A fixed number of elements stored inline in the record.
template <typename T, size_t N> struct StaticArray
{
    static constexpr size_t kCapacity = N;
    T& operator[](size_t index) { return m_Data[index]; }
    const T& operator[](size_t index) const { return m_Data[index]; }
    T m_Data[N] = {};
};

// A static array seen as a resizable array by the stored-data modes. A stored count above the capacity is damaged
// data: the elements past the capacity are read into one spare element and dropped, so a binary stream stays in
// step (in either byte order) and nothing is written past the record.
template <typename T, size_t N> class StaticArrayRef
{
public:
    using value_type = T;

    class Iterator
    {
    public:
        Iterator(StaticArrayRef& owner, size_t index) : m_Owner(&owner), m_Index(index) {}
        T& operator*() const { return (*m_Owner)[m_Index]; }
        Iterator& operator++()
        {
            ++m_Index;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return m_Index != other.m_Index; }

    private:
        StaticArrayRef* m_Owner;
        size_t m_Index;
    };

    explicit StaticArrayRef(StaticArray<T, N>& array) : m_Data(array.m_Data) {}
    explicit StaticArrayRef(T (&array)[N]) : m_Data(array) {}

    size_t size() const { return m_Size; }
    T* data() { return m_Data; }
    Iterator begin() { return Iterator(*this, 0); }
    Iterator end() { return Iterator(*this, m_Size); }
    T& operator[](size_t index)
    {
        if (index < N)
            return m_Data[index];
        m_Spare = T();
        return m_Spare;
    }
    void Resize(size_t count) { m_Size = count; }

private:
    T* m_Data;
    size_t m_Size = N;
    T m_Spare{};
};

template <typename T, size_t N> bool ResizeStoredArray(StaticArrayRef<T, N>& data, size_t count, int /*memoryLabel*/)
{
    data.Resize(count);
    return true;
}

template <typename T, size_t N> struct SerializeTraits<StaticArray<T, N>>
{
    static const char* GetTypeString() { return "staticvector"; }
    static constexpr bool kMayHoldReferences = false;
    template <typename TransferFunction> static void Transfer(StaticArray<T, N>& data, TransferFunction& transfer)
    {
        if constexpr (IsBlobBuilder<TransferFunction>) {
            transfer.TransferStaticArray(data);
        } else {
            StaticArrayRef<T, N> elements(data);
            transfer.TransferSTLStyleArray(elements, kNoTransferMetaFlags);
        }
    }
};

// A plain fixed array of a record, stored as a "staticvector" like StaticArray.
template <typename T, size_t N> struct StaticArrayField
{
    T (&m_Data)[N];
};

template <typename T, size_t N> struct SerializeTraits<StaticArrayField<T, N>>
{
    static const char* GetTypeString() { return "staticvector"; }
    static constexpr bool kMayHoldReferences = false;
    template <typename TransferFunction> static void Transfer(StaticArrayField<T, N>& data, TransferFunction& transfer)
    {
        StaticArrayRef<T, N> elements(data.m_Data);
        transfer.TransferSTLStyleArray(elements, kNoTransferMetaFlags);
    }
};

// The builder lays the elements out in place; the other modes see a "staticvector" node.
template <typename TransferFunction, typename T, size_t N>
void TransferStaticArray(TransferFunction& transfer, T (&array)[N], const char* name)
{
    if constexpr (IsBlobBuilder<TransferFunction>) {
        for (T& element : array)
            transfer.Transfer(element, "data");
    } else {
        StaticArrayField<T, N> field{array};
        transfer.Transfer(field, name);
    }
}

// A single target: allocated with its defaults before it is read or written when the field is null, so stored
// data always carries the target's fields. Without an allocator a default stands in and nothing is kept.
template <typename T> struct SerializeTraits<OffsetPtr<T>>
{
    static const char* GetTypeString() { return "OffsetPtr"; }
    static constexpr bool kMayHoldReferences = false;
    template <typename TransferFunction> static void Transfer(OffsetPtr<T>& data, TransferFunction& transfer)
    {
        if (data.IsNull()) {
            BlobAllocator* allocator = BlobAllocatorOf(transfer);
            if (T* target = allocator ? NewBlobElements<T>(*allocator, 1) : nullptr) {
                data.Set(target);
            } else {
                T standIn{};
                transfer.Transfer(standIn, "data");
                return;
            }
        }
        transfer.Transfer(*data, "data");
    }
};

// A blob's root kept in its owner's blocks: transferred in place with allocator as the transfer's, then then(root)
// while it still is; without a root (no block could be had) a default stands in, so the stored data keeps its shape.
template <typename T, typename TransferFunction, typename Then>
void TransferBlobRoot(TransferFunction& transfer, BlobAllocator& allocator, T* root, const char* name, Then then)
{
    void* const userData = transfer.GetUserData();
    if (root) {
        transfer.SetUserData(&allocator);
        transfer.Transfer(*root, name);
        then(*root);
    } else {
        T standIn;
        transfer.SetUserData(nullptr);
        transfer.Transfer(standIn, name);
    }
    transfer.SetUserData(userData);
}

// After reading: a target the stored data did not hold (a type tree without the field) is created with its
// defaults, as the OffsetPtr transfer does for the fields it meets.
template <typename TransferFunction, typename T> void EnsureBlobTarget(TransferFunction& transfer, OffsetPtr<T>& pointer)
{
    if constexpr (TransferFunction::kIsReading && !IsBlobBuilder<TransferFunction>) {
        BlobAllocator* allocator = BlobAllocatorOf(transfer);
        if (pointer.IsNull() && allocator)
            if (T* target = NewBlobElements<T>(*allocator, 1))
                pointer.Set(target);
    }
}

// The count field of blob arrays: laid out by the builder only; the other modes take counts from stored lengths.
template <typename TransferFunction>
void TransferBlobCount(TransferFunction& transfer, uint32_t& count, const char* name)
{
    if constexpr (IsBlobBuilder<TransferFunction>)
        transfer.Transfer(count, name);
}

// A blob array under its count. True when the stored data held the array (always true when writing).
template <typename TransferFunction, typename T>
bool TransferBlobArray(TransferFunction& transfer, OffsetPtr<T>& pointer, uint32_t& count, const char* name)
{
    if constexpr (IsBlobBuilder<TransferFunction>) {
        transfer.TransferBlobArray(pointer, count);
        return true;
    } else {
        BlobArrayRef<T> elements(pointer, count, BlobAllocatorOf(transfer));
        transfer.Transfer(elements, name);
        return !TransferFunction::kIsReading || elements.WasStored();
    }
}
