#pragma once

#include "Runtime/Animation/Evaluation/Blob/BlobBlockAllocator.h"
#include "Runtime/Animation/Evaluation/Blob/BlobTransfer.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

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
            allocator.Reserve(std::min<size_t>(storedSize, transfer.GetCache().GetBytesLeft()));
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

template <typename T, typename TransferFunction, typename Release>
void TransferOwnedBlob(TransferFunction& transfer, BlobBlockAllocator& allocator, T*& root, uint32_t& size,
                       const char* sizeName, const char* rootName, Release release)
{
    TransferOwnedBlob(transfer, allocator, root, size, sizeName, rootName, release, [](T&) {});
}
