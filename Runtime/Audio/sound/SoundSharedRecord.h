#pragma once

#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"

#include <atomic>

// The counted record that handles to a sound or a channel point to. The instance holds one reference of its own
// and clears the pointer when it dies, so handles that outlive it turn invalid. Counts change atomically: handles
// may be copied and dropped on any thread.
template <typename Record, typename Instance> struct SoundSharedRecord
{
    std::atomic<int> refCount{1};
    int label = kMemAudio;
    Instance* instance = nullptr;

    static Record* Create(Instance* owner)
    {
        Record* record = NewWithLabel<Record>(kMemAudio);
        record->instance = owner;
        return record;
    }
    void AddRef() { refCount.fetch_add(1); }
    // Frees the record with the last reference.
    void Release()
    {
        if (refCount.fetch_sub(1) == 1)
            DeleteWithLabel(static_cast<Record*>(this), label);
    }
    // Makes `slot` refer to `record` and returns what it referred to before, still counted for the caller.
    static Record* Exchange(Record*& slot, Record* record)
    {
        if (record)
            record->AddRef();
        Record* previous = slot;
        slot = record;
        return previous;
    }
    // The instance lets go: the record forgets it and loses the instance's reference.
    static void Detach(Record*& ownerSlot)
    {
        Record* record = ownerSlot;
        ownerSlot = nullptr;
        if (!record)
            return;
        record->instance = nullptr;
        record->Release();
    }
};
