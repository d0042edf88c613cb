#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class AdvertisingIdentifierRequest;

// A native listener of the answer; it reads the identifier from the request.
class AdvertisingIdentifierListener
{
public:
    virtual ~AdvertisingIdentifierListener() = default;
    virtual void OnAdvertisingIdentifier(const AdvertisingIdentifierRequest& request, bool trackingEnabled,
                                         const EngineString& errorMessage) = 0;
};

// Requests for the device's advertising identifier, answered from a cached answer that stays valid for 120 s.
// Nothing on this machine supplies one, so requests stay queued until a source calls SetAnswer.
class AdvertisingIdentifierRequest
{
public:
    // A script asking every frame would otherwise pin a delegate per frame.
    static constexpr size_t kMaxQueued = 64;
    static constexpr float kAnswerLifetimeSeconds = 120.0f;

    ~AdvertisingIdentifierRequest();

    // Pins and queues the delegate, then answers every queued one when an answer is valid. False while no
    // answer came yet (and from then on, as before), and for a request refused because the queue is full.
    bool RequestManaged(MonoObject* delegate);
    // The same for a native listener; may come from any thread.
    bool RequestNative(AdvertisingIdentifierListener* listener);

    // A source's answer, arrived at answerTime (seconds since start-up); answers the queued requests while valid.
    void SetAnswer(const EngineString& advertisingId, bool trackingEnabled, const EngineString& errorMessage,
                   float answerTime);

    const EngineString& GetAdvertisingId() const { return m_AdvertisingId; }
    size_t GetQueuedManagedCount() const { return m_ManagedCallbacks.size(); }
    size_t GetQueuedNativeCount() const;

private:
    bool HasValidAnswer();
    void AnswerManaged();
    void AnswerNative();

    EngineString m_AdvertisingId;
    bool m_TrackingEnabled = false;
    EngineString m_ErrorMessage;
    float m_AnswerTime = 0.0f;
    bool m_HasAnswer = false;
    int32_t m_State = 0;
    std::vector<uint32_t> m_ManagedCallbacks;
    std::vector<AdvertisingIdentifierListener*> m_NativeCallbacks;
    mutable std::mutex m_Lock;
};

AdvertisingIdentifierRequest& GetAdvertisingIdentifierRequest();
