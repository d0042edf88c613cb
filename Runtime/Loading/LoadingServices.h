#pragma once

#include <atomic>
#include <cstdint>

class Object;

// What loading needs of the texture upload and procedural-texture systems, and of the scripting runtime.
// Until those systems exist no upload is ever pending, there is no procedural-texture system and the loading
// thread is not attached to a script domain.

// Two words; the second is non-zero while an upload is in flight.
struct AsyncUploadFence
{
    uint32_t words[2] = {0, 0};
    bool IsPending() const { return words[1] != 0; }
};

class AsyncUploadManager
{
public:
    // The graphics device's share of one frame's upload budget; installed with the device.
    using DeviceUploadSlice = void (*)(int timeSliceMs, int bufferSizeMB);
    void SetDeviceUploadSlice(DeviceUploadSlice slice) { m_DeviceUploadSlice = slice; }
    // Once per frame: hands the quality level's budget to the device.
    void Update(int timeSliceMs, int bufferSizeMB)
    {
        if (m_DeviceUploadSlice)
            m_DeviceUploadSlice(timeSliceMs, bufferSizeMB);
    }
    // The load queue's step: nothing is queued here yet.
    void Update() {}
    AsyncUploadFence GetPendingFence(const Object& /*object*/) const { return AsyncUploadFence(); }
    bool IsFenceDone(const AsyncUploadFence& /*fence*/) const { return true; }

private:
    DeviceUploadSlice m_DeviceUploadSlice = nullptr;
};
AsyncUploadManager& GetAsyncUploadManager();

class SubstanceSystem
{
public:
    virtual ~SubstanceSystem() = default;
    virtual bool IsBusy() const = 0;
    virtual void Process(bool stopping) = 0;
    // Loads that may still hand it procedural textures; raised on the loading thread.
    std::atomic<int> runningLoads{0};
};
// Null: the procedural-texture system is not built.
SubstanceSystem* GetSubstanceSystem();

// The scripting runtime installs these so the loading thread can run managed code; absent, nothing is attached.
struct LoadingThreadScripting
{
    void (*attach)(); // on the loading thread, when it starts
    void (*detach)(); // on the loading thread, before it ends
};
void SetLoadingThreadScripting(const LoadingThreadScripting* scripting);
const LoadingThreadScripting* GetLoadingThreadScripting();
