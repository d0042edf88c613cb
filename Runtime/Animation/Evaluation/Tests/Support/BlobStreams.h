#pragma once

// Blob records through the stored-data modes, for the blob tests and the blob fuzz program: the binary writer in
// either byte order, the binary readers, and the type-tree reader over a tree the builder generates.
#include "Runtime/Animation/Evaluation/Blob/BlobBuilder.h"
#include "Runtime/Animation/Evaluation/Blob/BlobTransfer.h"
#include "Runtime/Serialize/BinaryStreamReader.h"
#include "Runtime/Serialize/BinaryStreamWriter.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/SwappedBinaryStreamReader.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTreeReader.h"

#include <cstdint>
#include <cstring>

enum class BlobReader
{
    kNative,
    kSwapped,
    kTypeTree,
};
constexpr BlobReader kBlobReaders[] = {BlobReader::kNative, BlobReader::kSwapped, BlobReader::kTypeTree};

template <typename T> dynamic_array<uint8_t> WriteBlobRecord(T& record, BlobAllocator* allocator, bool swapBytes)
{
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter cache(bytes);
    BinaryStreamWriter writer(swapBytes ? uint32_t(kSwapByteOrder) : 0u);
    writer.SetUserData(allocator);
    writer.SetCacheWriter(cache);
    writer.Transfer(record, "Base");
    writer.CompleteWriting();
    return bytes;
}

// The stored layout of a record, as the type-tree reader meets it in a file.
template <typename T> TypeTree BlobRecordTree(T& layout)
{
    TypeTree tree;
    TypeTreeBuilder builder(tree);
    builder.Transfer(layout, "Base");
    return tree;
}

template <typename Reader, typename T>
void ReadWith(Reader& reader, MemoryCacheReader& cache, size_t size, T& record, BlobAllocator* allocator)
{
    reader.SetUserData(allocator);
    reader.GetCache().InitRead(cache, 0, size);
    reader.Transfer(record, "Base");
    reader.GetCache().End();
}

template <typename T>
void ReadBlobRecordWithTree(const dynamic_array<uint8_t>& bytes, const TypeTree& tree, T& record,
                            BlobAllocator* allocator)
{
    MemoryCacheReader cache(bytes);
    TypeTreeReader reader(0);
    reader.Setup(TypeTreeIterator(&tree, 0), 0, bytes.size());
    ReadWith(reader, cache, bytes.size(), record, allocator);
}

// Reads bytes written in the native order (swapped ones for kSwapped) into record; the type-tree reader takes the
// record's own layout.
template <typename T>
void ReadBlobRecord(const dynamic_array<uint8_t>& bytes, BlobReader kind, T& record, BlobAllocator* allocator)
{
    MemoryCacheReader cache(bytes);
    switch (kind) {
    case BlobReader::kNative: {
        BinaryStreamReader reader(0);
        ReadWith(reader, cache, bytes.size(), record, allocator);
        break;
    }
    case BlobReader::kSwapped: {
        SwappedBinaryStreamReader reader(kSwapByteOrder);
        ReadWith(reader, cache, bytes.size(), record, allocator);
        break;
    }
    case BlobReader::kTypeTree: {
        T layout;
        ReadBlobRecordWithTree(bytes, BlobRecordTree(layout), record, allocator);
        break;
    }
    }
}

// The record tree laid out as one block: two trees give the same bytes exactly when every record, array and
// field of one equals its counterpart in the other.
template <typename T> dynamic_array<uint8_t> BlobImage(T& root)
{
    dynamic_array<uint8_t> bytes;
    BlobBuilder builder(bytes);
    builder.Transfer(root, "Base");
    return bytes;
}

inline bool SameBlobBytes(const dynamic_array<uint8_t>& a, const dynamic_array<uint8_t>& b)
{
    return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size()) == 0);
}
