#pragma once

class Object;

// Objects destroyed in bulk leave the instance-ID map at once, on the deleting thread and under the
// object-creation lock, while their destructors run and their memory is freed later on the
// "BatchDeleteObjects" thread. The worker reads batches from a ring buffer: an int32 count n (1 to 256) and
// n object pointers (null allowed); a count of 0 stops it. Destructors that run there must not touch other
// objects or shared engine state: everything that does happens on the deleting thread first.
//
// Without a running worker (before the engine starts it, in tools and most tests) a batch is destroyed on the
// deleting thread when it is submitted, in the same order.

constexpr int kDeleteBatchCapacity = 256;

struct DeleteBatch
{
    Object** slots = nullptr;
    int capacity = 0;
    int used = 0;
    bool onWorkerStream = false;
};

// Starts and stops the worker (one per process). Stopping destroys every batch queued before it.
void StartBatchDeleteWorker();
void StopBatchDeleteWorker();
bool IsBatchDeleteWorkerRunning();
// Returns once every batch submitted before the call is destroyed (at once without a worker, or on it). Callers
// hold neither the object-creation lock nor an open batch.
void FlushBatchDeleteWorker();

// Reserves min(count, 256) slots (at least one). Writers are serialised from here to SubmitDeleteBatch.
DeleteBatch BeginDeleteBatch(int count);
// Fills the next slot; a full batch is submitted and a new one of 256 slots begun.
void QueueObjectForDeletion(DeleteBatch& batch, Object* object);
// Removes the batch's objects from the instance-ID map, nulls the unused slots and publishes the batch.
void SubmitDeleteBatch(DeleteBatch& batch);

// Removes every loaded object of the list from the registry and queues it; IDs not loaded leave null slots.
void DeleteObjectsInBatches(const int* instanceIDs, int count);

// True on the worker thread; destructors use it to check that nothing is still linked when they run there.
bool IsBatchDeleteThread();
// Reports (debug builds) a link that a destructor finds on the worker thread.
void CheckNotLinkedOnBatchDeleteThread(bool linked, const char* what);

// Sees every batch right before its objects are destroyed, on the thread that destroys them.
using DeleteBatchObserver = void (*)(void* userData, Object* const* slots, int count);
void SetDeleteBatchObserver(DeleteBatchObserver observer, void* userData);
