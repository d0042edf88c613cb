#pragma once

#include "Runtime/Animation/Assets/MeasuringBlobAllocator.h"
#include "Runtime/Animation/Evaluation/Blob/BlobBlockAllocator.h"
#include "Runtime/Animation/Evaluation/Blob/BlobTransfer.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Serialize/BinaryStreamReader.h"
#include "Runtime/Serialize/BinaryStreamWriter.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// A blob takes more room in memory than in its stored form (offset and count fields, alignment, records a reader
// gives null targets), so a stored size is capped at this many times what is left of the object's data: enough
// for the blobs of these assets, and still bounded by the data's own length.
constexpr size_t kMaxBlobBytesPerStoredByte = 4;

// The stored size and root of a blob that an asset keeps in its own blocks (clips, controllers, avatars). A
// reader drops what the asset held (release), sets the stored size aside as one block, capped at what is left of
// the object's data (the size comes from the data), and reads the root in place; a writer gives an empty asset a
// default root first. then(root) runs after the root's transfer while the asset's allocator is the transfer's.
// The layout builder describes the fields of a default root that is never linked.
template <typename T, typename TransferFunction, typename Release, typename Then>
void TransferOwnedBlob(TransferFunction& transfer, BlobBlockAllocator& allocator, T*& root, uint32_t& size,
                       const char* sizeName, const char* rootName, Release release, Then then)
{
    if constexpr (std::is_same_v<TransferFunction, TypeTreeBuilder>) {
        transfer.Transfer(size, sizeName);
        T layout;
        transfer.Transfer(layout, rootName);
    } else {
        if constexpr (TransferFunction::kIsReading) {
            uint32_t storedSize = size;
            transfer.Transfer(storedSize, sizeName);
            release();
            size = storedSize;
            const size_t left = transfer.GetCache().GetBytesLeft();
            allocator.Reserve(std::min<size_t>(storedSize, left * kMaxBlobBytesPerStoredByte));
            root = NewBlobElements<T>(allocator, 1);
        } else {
            transfer.Transfer(size, sizeName);
            if (root == nullptr) {
                allocator.Reserve(size);
                root = NewBlobElements<T>(allocator, 1);
            }
        }
        TransferBlobRoot(transfer, allocator, root, rootName, then);
    }
}

// After reading: a blob that lost a part to a refused block misses it, so its owner drops it. This reports it as
// out of memory, with the size that was refused and what becomes of the asset, and answers true; the stored data
// is not at fault. False when nothing was refused.
inline bool ReportBlobOutOfMemory(const BlobBlockAllocator& allocator, const char* className, const char* name,
                                  int instanceID, const char* consequence)
{
    if (!allocator.HasRefused())
        return false;
    ReportMessage(FormatString("%s '%s' could not be read: out of memory (a block of %zu bytes was refused); %s",
                               className, name, allocator.GetRefusedSize(), consequence)
                      .c_str(),
                  0, __FILE__, __LINE__, kReportError, instanceID);
    return true;
}

template <typename T, typename TransferFunction, typename Release>
void TransferOwnedBlob(TransferFunction& transfer, BlobBlockAllocator& allocator, T*& root, uint32_t& size,
                       const char* sizeName, const char* rootName, Release release)
{
    TransferOwnedBlob(transfer, allocator, root, size, sizeName, rootName, release, [](T&) {});
}

// Root as a reader of its stored form lays it out: written, then read back in place from allocator, which the
// copy then lives in. A reader fills targets the root leaves null with default records and lays out records in
// its own order, so only this copy tells the size a reader sets aside (MeasuringBlobAllocator) and gives the image
// a reader's block holds. Null when the allocator refuses the root.
template <typename T> T* ReadBackBlob(T& root, BlobAllocator& allocator)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter cache(bytes);
        BinaryStreamWriter writer(0);
        writer.SetCacheWriter(cache);
        writer.Transfer(root, "Base");
        writer.CompleteWriting();
    }
    T* copy = NewBlobElements<T>(allocator, 1);
    if (!copy)
        return nullptr;
    MemoryCacheReader cache(bytes);
    BinaryStreamReader reader(0);
    reader.SetUserData(&allocator);
    reader.GetCache().InitRead(cache, 0, bytes.size());
    reader.Transfer(*copy, "Base");
    reader.GetCache().End();
    return copy;
}

// The bytes a reader of root's stored form sets aside for it in one block.
template <typename T> size_t BlobReadSize(T& root)
{
    BlobBlockAllocator scratch;
    MeasuringBlobAllocator measuring(scratch);
    return ReadBackBlob(root, measuring) ? measuring.Bytes() : 0;
}
