#pragma once

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

class AsyncOperation;
class MonoBehaviour;
class Object;

// One running coroutine of a behaviour: the enumerator it steps and who holds it. Every later step is a delayed
// call; the record lives while the starter, a pending step, a waiter or a waited-on operation holds a reference,
// and past that while a managed Coroutine object points to it. Main thread only.
struct Coroutine
{
    Coroutine* next = nullptr;
    Coroutine* previous = nullptr;
    MonoObject* enumerator = nullptr;
    uint32_t enumeratorHandle = 0;
    ScriptingMethod startMethod;
    ScriptingMethod moveNext;
    ScriptingMethod getCurrent;
    // getCurrent's direct entry point (null: called through the generic invoke).
    void* getCurrentThunk = nullptr;
    MonoBehaviour* behaviour = nullptr;
    int32_t refCount = 1;
    bool heldByScript = false;
    bool done = false;
    // The coroutine waiting for this one, and the one this one waits for.
    Coroutine* continueWhenFinished = nullptr;
    Coroutine* waitingFor = nullptr;
    AsyncOperation* asyncOperation = nullptr;

    bool IsInList() const { return next || previous || IsListHead(); }
    bool IsListHead() const;

    // One step: MoveNext, then what the yielded value asks for.
    void Run();
    // Drops one reference; the last one ends the record (freed unless a managed object still points to it).
    static void Release(void* record);
    // The delayed-call and completion callback: the next step when the record still belongs to the object.
    static void ContinueCoroutine(Object* object, void* record);
    // The managed Coroutine object was finalized; safe from any thread (the work is posted to the main thread).
    static void ReleaseFromScript(Coroutine* record);
    // What ReleaseFromScript runs on the main thread.
    static void ReleaseFromScriptOnMainThread(void* record);

private:
    void TakeCurrentValue();
    void ScheduleStep(float delay, int mode);
};

// The record a managed Coroutine or AsyncOperation object points to (its first field), null for none.
Coroutine* CoroutineFromManaged(MonoObject* coroutine);
// The number of live coroutine records, for leak checks in tests.
int GetLiveCoroutineCount();

// Waits for a download that a coroutine yields (the managed WWW's native object): calls completion(host, record)
// once the download is done, then release(record) when the wait ends. The download module installs it; without it a
// yielded download resumes on the next frame.
using YieldedDownloadWait = void (*)(void* download, Object* host, void (*completion)(Object*, void*), void* record,
                                     void (*release)(void*));
void SetYieldedDownloadWait(YieldedDownloadWait wait);
