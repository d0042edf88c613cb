#include "Runtime/Mono/AdvertisingIdentifierRequest.h"

#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Startup/RuntimeStatic.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Utilities/TimeSinceStartup.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace {
constinit RuntimeStatic<AdvertisingIdentifierRequest> g_Request(kMemManager, 16, "", "AdvertisingIdentifierRequest");
StartupRegistrar g_RequestEntry(RuntimeStatic<AdvertisingIdentifierRequest>::Create,
                                RuntimeStatic<AdvertisingIdentifierRequest>::Destroy, 0, &g_Request);
} // namespace

AdvertisingIdentifierRequest& GetAdvertisingIdentifierRequest()
{
    if (!g_Request.Get())
        RuntimeStatic<AdvertisingIdentifierRequest>::Create(&g_Request);
    return *g_Request.Get();
}

// The pinned handles stay: the managed runtime is gone by the final clean-up.
AdvertisingIdentifierRequest::~AdvertisingIdentifierRequest() = default;

bool AdvertisingIdentifierRequest::HasValidAnswer()
{
    const float now = static_cast<float>(GetTimeSinceStartup());
    if (m_HasAnswer && now - m_AnswerTime > kAnswerLifetimeSeconds)
        m_HasAnswer = false;
    return m_HasAnswer;
}

void AdvertisingIdentifierRequest::AnswerManaged()
{
    // A delegate may ask again from its call: it joins a fresh queue.
    std::vector<uint32_t> queued;
    queued.swap(m_ManagedCallbacks);
    for (uint32_t handle : queued) {
        if (MonoObject* delegate = GetGCHandleTarget(handle)) {
            ManagedCall call(delegate, "Invoke");
            call.AddString(m_AdvertisingId);
            call.AddBoolean(m_TrackingEnabled);
            call.AddString(m_ErrorMessage);
            MonoObject* exception = nullptr;
            call.Invoke(&exception);
        }
        FreeGCHandle(handle);
    }
}

void AdvertisingIdentifierRequest::AnswerNative()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    for (AdvertisingIdentifierListener* listener : m_NativeCallbacks)
        listener->OnAdvertisingIdentifier(*this, m_TrackingEnabled, m_ErrorMessage);
    m_NativeCallbacks.clear();
}

bool AdvertisingIdentifierRequest::RequestManaged(MonoObject* delegate)
{
    if (!delegate || m_ManagedCallbacks.size() >= kMaxQueued)
        return false;
    m_ManagedCallbacks.push_back(NewPinnedGCHandle(delegate));
    if (!HasValidAnswer()) {
        m_State = 1;
        return false;
    }
    AnswerManaged();
    return m_State != 1;
}

bool AdvertisingIdentifierRequest::RequestNative(AdvertisingIdentifierListener* listener)
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (!listener || m_NativeCallbacks.size() >= kMaxQueued)
            return false;
        m_NativeCallbacks.push_back(listener);
    }
    if (!HasValidAnswer()) {
        m_State = 1;
        return false;
    }
    AnswerNative();
    return m_State != 1;
}

void AdvertisingIdentifierRequest::SetAnswer(const EngineString& advertisingId, bool trackingEnabled,
                                             const EngineString& errorMessage, float answerTime)
{
    m_AdvertisingId = advertisingId;
    m_TrackingEnabled = trackingEnabled;
    m_ErrorMessage = errorMessage;
    m_AnswerTime = answerTime;
    m_HasAnswer = true;
    if (!HasValidAnswer())
        return;
    AnswerManaged();
    AnswerNative();
}

size_t AdvertisingIdentifierRequest::GetQueuedNativeCount() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_NativeCallbacks.size();
}
