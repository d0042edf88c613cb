#include "Runtime/Network/Web/DownloadHandlerScript.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Network/Web/WebRequestSystem.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr size_t kRecordHeader = 4;

size_t PaddedToFour(size_t count)
{
    return (count + 3) & ~size_t(3);
}

MonoObject* HandleTarget(uint32_t handle)
{
    return handle ? Mono().mono_gchandle_get_target(handle) : nullptr;
}
} // namespace

DownloadHandlerScript::DownloadHandlerScript() : m_Ring(kRingSize)
{
}

bool DownloadHandlerScript::WriteRecord(const uint8_t* data, size_t count)
{
    const size_t needed = kRecordHeader + PaddedToFour(count);
    std::unique_lock<std::mutex> lock(m_RingLock);
    m_RingSignal.wait(lock, [&] { return m_Stopped.load() != 0 || kRingSize - UsedBytes() >= needed; });
    if (m_Stopped.load() != 0)
        return false;
    const uint32_t length = static_cast<uint32_t>(count);
    uint8_t header[kRecordHeader];
    std::memcpy(header, &length, sizeof(length));
    auto put = [&](const uint8_t* bytes, size_t size) {
        for (size_t index = 0; index < size; ++index)
            m_Ring[(m_WritePosition + index) % kRingSize] = bytes ? bytes[index] : 0;
        m_WritePosition += size;
    };
    put(header, kRecordHeader);
    put(data, count);
    put(nullptr, PaddedToFour(count) - count);
    m_RingSignal.notify_all();
    return true;
}

bool DownloadHandlerScript::ReadRecord(std::vector<uint8_t>& bytes)
{
    std::lock_guard<std::mutex> lock(m_RingLock);
    if (UsedBytes() < kRecordHeader)
        return false;
    uint8_t header[kRecordHeader];
    for (size_t index = 0; index < kRecordHeader; ++index)
        header[index] = m_Ring[(m_ReadPosition + index) % kRingSize];
    uint32_t length = 0;
    std::memcpy(&length, header, sizeof(length));
    bytes.resize(length);
    for (size_t index = 0; index < length; ++index)
        bytes[index] = m_Ring[(m_ReadPosition + kRecordHeader + index) % kRingSize];
    m_ReadPosition += kRecordHeader + PaddedToFour(length);
    m_RingSignal.notify_all();
    return true;
}

size_t DownloadHandlerScript::ReceiveData(const uint8_t* data, size_t count)
{
    // Stopped stays set: the main thread no longer reads, so a write could wait for ever.
    if (m_Stopped.load() != 0)
        return 0;
    for (size_t offset = 0; offset < count;) {
        const size_t piece = std::min(kMaxRecordBytes, count - offset);
        if (!WriteRecord(data + offset, piece))
            return 0;
        offset += piece;
    }
    return count;
}

void DownloadHandlerScript::ReceiveContentLength(uint64_t length)
{
    m_PendingContentLength.exchange(static_cast<int32_t>(std::min<uint64_t>(length, INT32_MAX)));
}

void DownloadHandlerScript::Stop()
{
    m_Stopped.store(1);
    std::lock_guard<std::mutex> lock(m_RingLock);
    m_RingSignal.notify_all();
}

namespace {
// The last records, then the managed completion, on the main thread while the worker waits.
void CompleteScriptContentOnMainThread(void* record)
{
    static_cast<DownloadHandlerScript*>(record)->DeliverAndComplete();
}
} // namespace

void DownloadHandlerScript::DeliverAndComplete()
{
    Deliver();
    if (MonoObject* target = GetBoundTarget()) {
        ManagedCall complete(target, "CompleteContent");
        MonoObject* exception = nullptr;
        complete.Invoke(&exception);
    }
    m_Completed.exchange(1);
}

void DownloadHandlerScript::CompleteContent()
{
    SetDone();
    RunOnMainThreadAndWait(&CompleteScriptContentOnMainThread, this);
    std::lock_guard<std::mutex> lock(m_RingLock);
    m_RingSignal.notify_all();
}

MonoObject* DownloadHandlerScript::GetBoundTarget() const
{
    return m_Bound ? HandleTarget(GetManagedHandle()) : nullptr;
}

float DownloadHandlerScript::GetProgress() const
{
    MonoObject* target = GetBoundTarget();
    if (!target)
        return 0.0f;
    ManagedCall call(target, "GetProgress");
    MonoObject* exception = nullptr;
    MonoObject* result = call.Invoke(&exception);
    if (exception || !result)
        return 0.0f;
    const float progress = *static_cast<float*>(Mono().mono_object_unbox(result));
    return std::clamp(progress, 0.0f, 1.0f);
}

void DownloadHandlerScript::OnBindScriptingObject(MonoObject* object)
{
    if (!object) {
        ORBEL_WARNING("DownloadHandlerScript::OnBindScriptingObject - bound to NULL scripting object");
        OnUnbindScriptingObject();
        return;
    }
    m_Bound = true;
    AddScriptDownloadHandler(this);
}

void DownloadHandlerScript::OnUnbindScriptingObject()
{
    m_Bound = false;
    Stop();
    RemoveScriptDownloadHandler(this);
}

void DownloadHandlerScript::SetPreallocatedBuffer(uint32_t handle, size_t length)
{
    m_BufferHandle = handle;
    m_BufferLength = handle ? length : 0;
}

void DownloadHandlerScript::CallContentLength(MonoObject* target, uint32_t length)
{
    ManagedCall call(target, "ReceiveContentLength");
    call.AddInt(static_cast<int32_t>(length));
    MonoObject* exception = nullptr;
    call.Invoke(&exception);
    if (exception)
        Stop();
}

bool DownloadHandlerScript::Deliver()
{
    int32_t completed = 1;
    if (m_Stopped.load() != 0 || m_Completed.compare_exchange_strong(completed, 0))
        return true;
    MonoObject* target = GetBoundTarget();
    if (!target)
        return false;
    if (const int32_t length = m_PendingContentLength.exchange(0)) {
        CallContentLength(target, static_cast<uint32_t>(length));
        if (m_Stopped.load() != 0)
            return true;
    }
    std::vector<uint8_t> record;
    while (ReadRecord(record)) {
        size_t offset = 0;
        while (offset < record.size()) {
            MonoArray* buffer = m_BufferHandle ? reinterpret_cast<MonoArray*>(HandleTarget(m_BufferHandle)) : nullptr;
            const size_t piece =
                buffer && m_BufferLength ? std::min(record.size() - offset, m_BufferLength) : record.size() - offset;
            if (!buffer)
                buffer = NewScriptingArray(GetScriptingManager()->GetCorlibClassCache().byte, piece);
            if (!buffer) {
                Stop();
                return true;
            }
            std::memcpy(ScriptingArrayElements(buffer), record.data() + offset, piece);
            ManagedCall call(target, "ReceiveData");
            call.AddArray(buffer);
            call.AddInt(static_cast<int32_t>(piece));
            MonoObject* exception = nullptr;
            const bool accepted = call.InvokeBool(&exception);
            if (!accepted || exception) {
                Stop();
                return true;
            }
            AddBytesReceived(piece);
            offset += piece;
        }
    }
    return false;
}
