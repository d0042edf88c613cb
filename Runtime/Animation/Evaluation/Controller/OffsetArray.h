#pragma once

#include "Runtime/Animation/Evaluation/Blob/BlobTransfer.h"

#include <cstdint>

namespace animation {

// Points field at a new array of count offsets, entry i at records[i] (a null record leaves a null entry). No
// records, no array. False, leaving the field null and the count 0, when the allocator refuses.
template <typename T>
bool NewOffsetArray(OffsetPtr<OffsetPtr<T>>& field, uint32_t& countField, uint32_t count, T* const* records,
                    BlobAllocator& allocator)
{
    field.Reset();
    countField = 0;
    if (count == 0)
        return true;
    OffsetPtr<T>* entries = NewBlobElements<OffsetPtr<T>>(allocator, count);
    if (!entries)
        return false;
    for (uint32_t index = 0; index < count; ++index)
        entries[index].Set(records ? records[index] : nullptr);
    field.Set(entries);
    countField = count;
    return true;
}

// Gives back an array's block (not the records it points to).
template <typename T> void FreeBlobArray(OffsetPtr<T>& field, BlobAllocator& allocator)
{
    if (!field.IsNull())
        allocator.Deallocate(field.Get());
    field.Reset();
}

// Gives back the named arrays of a record, then the record; null is ignored.
template <typename Record, typename... Arrays>
void FreeBlobRecord(Record* record, BlobAllocator& allocator, Arrays Record::*... arrays)
{
    if (!record)
        return;
    (FreeBlobArray(record->*arrays, allocator), ...);
    allocator.Deallocate(record);
}

} // namespace animation
