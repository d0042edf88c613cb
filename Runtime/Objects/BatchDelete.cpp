#include "Runtime/Objects/BatchDelete.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Foundation/Threads/Semaphore.h"
#include "Runtime/Foundation/Threads/StreamRingBuffer.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectRegistry.h"

#include <algorithm>
#include <cstdint>

namespace {
constexpr size_t kStreamSize = 0x80000;
// A record of this count asks the worker to signal that every batch before it is destroyed.
constexpr int32_t kFlushRecord = -1;

struct BatchDeleteWorker
{
    Thread thread;
    StreamRingBuffer stream{StreamRingBuffer::kModeThreaded, kStreamSize, kMemGarbageCollector};
    Semaphore flushed;
};

// Guards the worker pointer and serialises the stream's one writer from BeginDeleteBatch to SubmitDeleteBatch.
Mutex& BatchWriterLock()
{
    static Mutex lock;
    return lock;
}

BatchDeleteWorker* g_BatchDeleteWorker = nullptr;
DeleteBatchObserver g_DeleteBatchObserver = nullptr;
void* g_DeleteBatchObserverData = nullptr;

thread_local bool tIsBatchDeleteThread = false;
// Batches this thread holds open; a batch begun inside another (an object's removal deleting more objects)
// must not publish the outer one's unfinished slots, so it is destroyed on this thread instead.
thread_local int tOpenWorkerBatches = 0;

void DestroyBatchObjects(Object* const* slots, int count)
{
    if (g_DeleteBatchObserver)
        g_DeleteBatchObserver(g_DeleteBatchObserverData, slots, count);
    for (int index = 0; index < count; ++index)
        DestroyUnregisteredObject(slots[index]);
}

void* DeleteBatchWorker(void* userData)
{
    tIsBatchDeleteThread = true;
    BatchDeleteWorker& worker = *static_cast<BatchDeleteWorker*>(userData);
    StreamRingBuffer& stream = worker.stream;
    for (;;) {
        const int32_t count = stream.ReadValue<int32_t>();
        if (count == kFlushRecord) {
            stream.ReleaseRead();
            worker.flushed.Signal();
            continue;
        }
        if (count <= 0)
            break;
        DestroyBatchObjects(stream.ReadArray<Object*>(static_cast<size_t>(count)), count);
        stream.ReleaseRead();
    }
    stream.ReleaseRead();
    return nullptr;
}

DeleteBatch BeginLocalBatch(int capacity)
{
    DeleteBatch batch;
    batch.slots = static_cast<Object**>(
        AllocateWithLabel(sizeof(Object*) * static_cast<size_t>(capacity), kMemGarbageCollector, 16, "", __LINE__));
    batch.capacity = batch.slots ? capacity : 0;
    return batch;
}

void RemoveBatchFromRegistry(DeleteBatch& batch)
{
    LockObjectCreation();
    for (int index = 0; index < batch.used; ++index) {
        Object* object = batch.slots[index];
        // An instance ID of 0 means the object already left the registry through another deletion (or was
        // queued twice), which owns it.
        if (object && object->GetInstanceID() == 0)
            batch.slots[index] = nullptr;
        else if (object)
            RemoveFromInstanceIDMap(object);
    }
    std::fill(batch.slots + batch.used, batch.slots + batch.capacity, nullptr);
    UnlockObjectCreation();
}
} // namespace

void StartBatchDeleteWorker()
{
    MutexLock lock(BatchWriterLock());
    if (g_BatchDeleteWorker)
        return;
    BatchDeleteWorker* worker = NewWithLabel<BatchDeleteWorker>(kMemGarbageCollector);
    worker->thread.SetName("BatchDeleteObjects");
    worker->thread.SetPriority(kBelowNormalPriority);
    worker->thread.Run(&DeleteBatchWorker, worker);
    g_BatchDeleteWorker = worker;
}

void StopBatchDeleteWorker()
{
    BatchDeleteWorker* worker = nullptr;
    {
        MutexLock lock(BatchWriterLock());
        worker = g_BatchDeleteWorker;
        if (!worker)
            return;
        worker->stream.WriteValue<int32_t>(0);
        worker->stream.SubmitWrite();
        g_BatchDeleteWorker = nullptr;
    }
    worker->thread.WaitForExit(false);
    DeleteWithLabel(worker, kMemGarbageCollector);
}

void FlushBatchDeleteWorker()
{
    if (tIsBatchDeleteThread)
        return;
    // One flush at a time: the worker's one signal answers the one record in flight.
    static Mutex flushing;
    MutexLock flushLock(flushing);
    BatchDeleteWorker* worker = nullptr;
    {
        MutexLock lock(BatchWriterLock());
        worker = g_BatchDeleteWorker;
        if (!worker)
            return;
        worker->stream.WriteValue<int32_t>(kFlushRecord);
        worker->stream.SubmitWrite();
    }
    // Outside the lock: a destructor on the worker may begin a batch of its own.
    worker->flushed.WaitForSignal();
}

bool IsBatchDeleteWorkerRunning()
{
    MutexLock lock(BatchWriterLock());
    return g_BatchDeleteWorker != nullptr;
}

DeleteBatch BeginDeleteBatch(int count)
{
    const int capacity = std::clamp(count, 1, kDeleteBatchCapacity);
    if (tOpenWorkerBatches == 0) {
        BatchWriterLock().Lock();
        if (BatchDeleteWorker* worker = g_BatchDeleteWorker) {
            ++tOpenWorkerBatches;
            StreamRingBuffer& stream = worker->stream;
            stream.WriteValue<int32_t>(capacity);
            DeleteBatch batch;
            batch.slots = stream.WriteArray<Object*>(static_cast<size_t>(capacity));
            batch.capacity = capacity;
            batch.onWorkerStream = true;
            return batch;
        }
        BatchWriterLock().Unlock();
    }
    return BeginLocalBatch(capacity);
}

void QueueObjectForDeletion(DeleteBatch& batch, Object* object)
{
    if (batch.used == batch.capacity) {
        SubmitDeleteBatch(batch);
        batch = BeginDeleteBatch(kDeleteBatchCapacity);
    }
    if (batch.used < batch.capacity)
        batch.slots[batch.used++] = object;
}

void SubmitDeleteBatch(DeleteBatch& batch)
{
    if (!batch.slots)
        return;
    RemoveBatchFromRegistry(batch);
    if (batch.onWorkerStream) {
        g_BatchDeleteWorker->stream.SubmitWrite();
        --tOpenWorkerBatches;
        BatchWriterLock().Unlock();
    } else {
        DestroyBatchObjects(batch.slots, batch.capacity);
        FreeWithLabel(batch.slots, kMemGarbageCollector);
    }
    batch = DeleteBatch();
}

void DeleteObjectsInBatches(const int* instanceIDs, int count)
{
    if (!instanceIDs)
        return;
    for (int first = 0; first < count;) {
        const int batchCount = std::min(count - first, kDeleteBatchCapacity);
        DeleteBatch batch = BeginDeleteBatch(batchCount);
        for (int index = 0; index < batchCount && index < batch.capacity; ++index)
            batch.slots[batch.used++] = FindObjectInInstanceIDMap(instanceIDs[first + index]);
        SubmitDeleteBatch(batch);
        first += batchCount;
    }
}

bool IsBatchDeleteThread()
{
    return tIsBatchDeleteThread;
}

void CheckNotLinkedOnBatchDeleteThread([[maybe_unused]] bool linked, [[maybe_unused]] const char* what)
{
#ifndef NDEBUG
    if (linked && tIsBatchDeleteThread)
        ReportMessage(what, 0, "", __LINE__, kReportError);
#endif
}

void SetDeleteBatchObserver(DeleteBatchObserver observer, void* userData)
{
    g_DeleteBatchObserver = observer;
    g_DeleteBatchObserverData = userData;
}
