#pragma once

#include "Runtime/Animation/Evaluation/Blob/BlobTransfer.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Serialize/TransferBase.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// The seventh transfer mode: lays a record tree out as one contiguous blob in a byte array. Each record takes its
// C++ size and alignment; a target opens its block at the end of the array when its offset is written, so the blob
// is laid out depth first in field order and every offset is positive or 0. Padding is zero.
class BlobBuilder : public TransferBase
{
public:
    static constexpr bool kIsReading = false;

    explicit BlobBuilder(dynamic_array<uint8_t>& bytes) : TransferBase(0, kMemDynamicArray), m_Bytes(bytes) {}

    // Reserves size bytes at the next multiple of alignment after the end (zero-filled, the gap too) as the
    // current block.
    void Push(size_t size, size_t alignment)
    {
        const size_t start = AlignUp(m_Bytes.size(), alignment);
        ORBEL_ASSERT_MSG(start + size <= size_t(INT32_MAX), "a blob must stay within 32-bit offsets");
        m_Bytes.resize_initialized(start + size, 0);
        m_Blocks.push_back(Block{start, 0, size});
        m_OpenBlock = false;
    }
    void Pop() { m_Blocks.pop_back(); }

    template <typename T> void Transfer(T& data, const char* /*name*/, uint32_t /*metaFlags*/ = 0)
    {
        if constexpr (std::is_arithmetic_v<T>) {
            TransferBasicData(data);
        } else if (m_OpenBlock) {
            Push(sizeof(T), alignof(T));
            SerializeTraits<T>::Transfer(data, *this);
            Pop();
        } else {
            // A record inside the block occupies its whole size, trailing padding included.
            const size_t start = Place(alignof(T), sizeof(T));
            Current().cursor = start - Current().start;
            SerializeTraits<T>::Transfer(data, *this);
            Current().cursor = start + sizeof(T) - Current().start;
        }
    }

    template <typename T> void Transfer(OffsetPtr<T>& pointer, const char* /*name*/, uint32_t /*metaFlags*/ = 0)
    {
        T* target = pointer.Get();
        if (!WriteOffsetTo(target ? alignof(T) : 0))
            return;
        m_OpenBlock = true;
        Transfer(*target, "data");
    }

    template <typename T> void TransferBasicData(T& data)
    {
        if (m_OpenBlock) {
            Push(sizeof(T), alignof(T));
            Write(data);
            Pop();
        } else {
            Write(data);
        }
    }
    void Align() {}

    // Only the offset sits in the record; the elements follow in one block of count times their stride.
    template <typename T> void TransferBlobArray(OffsetPtr<T>& pointer, uint32_t count)
    {
        T* elements = count > 0 ? pointer.Get() : nullptr;
        if (!WriteOffsetTo(elements ? alignof(T) : 0))
            return;
        Push(size_t(count) * sizeof(T), alignof(T));
        for (uint32_t index = 0; index < count; ++index) {
            Current().cursor = size_t(index) * sizeof(T);
            Transfer(elements[index], "data");
        }
        Pop();
    }

    template <typename T, size_t N> void TransferStaticArray(StaticArray<T, N>& array)
    {
        for (size_t index = 0; index < N; ++index)
            Transfer(array.m_Data[index], "data");
    }

private:
    struct Block
    {
        size_t start;
        size_t cursor;
        size_t size;
    };

    static size_t AlignUp(size_t value, size_t alignment) { return (value + alignment - 1) / alignment * alignment; }

    Block& Current() { return m_Blocks.back(); }

    // Rounds the write position up to alignment and reserves width bytes there; returns the absolute position.
    size_t Place(size_t alignment, size_t width)
    {
        Block& block = Current();
        const size_t position = AlignUp(block.start + block.cursor, alignment);
        ORBEL_ASSERT_MSG(position + width <= block.start + block.size, "a blob field runs past its record");
        block.cursor = position + width - block.start;
        return position;
    }

    template <typename T> void Write(const T& value)
    {
        const size_t position = Place(alignof(T), sizeof(T));
        if (position + sizeof(T) <= m_Bytes.size())
            std::memcpy(m_Bytes.data() + position, &value, sizeof(T));
    }

    // Writes an offset field pointing at the next block of the given alignment (0 for none: the field stays 0).
    // True when a target follows.
    bool WriteOffsetTo(size_t targetAlignment)
    {
        const size_t field = Place(alignof(int32_t), sizeof(int32_t));
        if (targetAlignment == 0)
            return false;
        const size_t target = AlignUp(m_Bytes.size(), targetAlignment);
        const int32_t offset = static_cast<int32_t>(target - field);
        std::memcpy(m_Bytes.data() + field, &offset, sizeof(offset));
        return true;
    }

    dynamic_array<uint8_t>& m_Bytes;
    dynamic_array<Block> m_Blocks{kMemDynamicArray};
    // Set at the start and after an offset: the next value opens a block of its own.
    bool m_OpenBlock = true;
};

// The one-block image of a record tree, replacing bytes (its offsets are position-independent).
template <typename T> void BuildBlobImage(T& root, dynamic_array<uint8_t>& bytes)
{
    bytes.clear();
    BlobBuilder builder(bytes);
    builder.Transfer(root, "Base");
}

// A block from the allocator (alignment 16) holding a copy of an image, with its size; null and size 0 when the
// allocator refuses.
template <typename T> T* CopyBlobImage(const dynamic_array<uint8_t>& image, BlobAllocator& allocator, size_t& size)
{
    size = 0;
    void* block = allocator.Allocate(image.size(), 16);
    if (!block)
        return nullptr;
    std::memcpy(block, image.data(), image.size());
    size = image.size();
    return static_cast<T*>(block);
}

// A record tree copied into one block from the allocator (alignment 16), with its size; null and size 0 when the
// allocator refuses. The source may be contiguous or spread over several allocations.
template <typename T> T* CopyBlob(T& root, BlobAllocator& allocator, size_t& size)
{
    size = 0;
    dynamic_array<uint8_t> scratch(kMemDynamicArray);
    BuildBlobImage(root, scratch);
    return CopyBlobImage<T>(scratch, allocator, size);
}
