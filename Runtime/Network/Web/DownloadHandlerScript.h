#pragma once

#include "Runtime/Network/Web/WebRequestHandlers.h"

#include <condition_variable>
#include <mutex>

// Hands the body to managed code on the main thread, in order, through a ring of 64 KiB: the worker writes
// records (a uint32 byte count, then the bytes padded to 4) and blocks while the ring is full; the main thread
// delivers the records each frame. Stopping releases a blocked worker.
class DownloadHandlerScript : public DownloadHandler
{
public:
    static constexpr size_t kRingSize = 65536;
    // One record carries at most half the ring minus its count.
    static constexpr size_t kMaxRecordBytes = kRingSize / 2 - 4;

    DownloadHandlerScript();

    // Worker side.
    size_t ReceiveData(const uint8_t* data, size_t count) override;
    void ReceiveContentLength(uint64_t length) override;
    void CompleteContent() override;
    uint32_t GetContentLength() const override { return 0; }
    uint32_t GetDataSize() const override { return 0; }
    float GetProgress() const override;

    void OnBindScriptingObject(MonoObject* object) override;
    void OnUnbindScriptingObject() override;

    // Main thread: delivers what the ring holds; true when the handler is finished and leaves the list.
    bool Deliver();
    // Main thread: the next record's bytes; false when the ring holds none.
    bool ReadRecord(std::vector<uint8_t>& bytes);

    // A managed byte array that pieces are copied into instead of new arrays (null clears it); the bindings own
    // the handle.
    void SetPreallocatedBuffer(uint32_t handle, size_t length);
    uint32_t GetPreallocatedBufferHandle() const { return m_BufferHandle; }

    // Main thread: the last records and the managed completion.
    void DeliverAndComplete();

    bool IsStopped() const { return m_Stopped.load() != 0; }
    void Stop();

private:
    bool WriteRecord(const uint8_t* data, size_t count);
    size_t UsedBytes() const { return static_cast<size_t>(m_WritePosition - m_ReadPosition); }
    void CallContentLength(MonoObject* target, uint32_t length);
    MonoObject* GetBoundTarget() const;

    std::vector<uint8_t> m_Ring;
    uint64_t m_WritePosition = 0;
    uint64_t m_ReadPosition = 0;
    mutable std::mutex m_RingLock;
    std::condition_variable m_RingSignal;

    bool m_Bound = false;
    uint32_t m_BufferHandle = 0;
    size_t m_BufferLength = 0;
    std::atomic<int32_t> m_PendingContentLength{0};
    std::atomic<int32_t> m_Completed{0};
    std::atomic<int32_t> m_Stopped{0};
};
