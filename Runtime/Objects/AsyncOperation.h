#pragma once

#include <atomic>
#include <cstdint>

class Object;

// Base of every operation that finishes after the call that started it and that scripts can poll or wait on.
// Shared by the engine, the managed wrapper, a waiting coroutine and queues through an atomic reference
// count; one completion hook resumes the single coroutine that waits on it.
class AsyncOperation
{
public:
    using CompletionCallback = void (*)(Object* owner, void* userData);
    using ReleaseCallback = void (*)(void* userData);

    AsyncOperation() = default;
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    // Slot order matters to the script bindings: destructor, done, progress, priority, activation.
    virtual ~AsyncOperation() = default;
    virtual bool IsDone() const = 0;
    virtual float GetProgress() const = 0;
    virtual int32_t GetPriority() const { return 0; }
    virtual void SetPriority(int32_t /*priority*/) {}
    virtual bool GetAllowSceneActivation() const { return true; }
    virtual void SetAllowSceneActivation(bool /*allow*/) {}

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The release that brings the count to zero destroys the operation.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    // Main thread only. Replaces the hook; all four null clears it without calling anything.
    void SetCompletionCallback(CompletionCallback completion, Object* owner, void* userData, ReleaseCallback release);
    bool HasCompletionCallback() const { return m_CompletionCallback != nullptr; }
    // Calls the completion unless its owner was destroyed meanwhile, then the release; clears the hook.
    void InvokeCompletionCallback();
    // For an abandoned operation: only the release runs.
    void CancelCompletionCallback();

private:
    void ClearHook();

    std::atomic<int32_t> m_RefCount{1};
    CompletionCallback m_CompletionCallback = nullptr;
    ReleaseCallback m_ReleaseCallback = nullptr;
    void* m_UserData = nullptr;
    int32_t m_OwnerInstanceID = 0;
};
