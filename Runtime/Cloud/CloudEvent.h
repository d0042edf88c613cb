#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <atomic>
#include <cstdint>
#include <string_view>

class CloudEventHandler;

// One queued event: its text (normally one JSON object, sent unchanged) and its flags. Counted: created with one
// reference, freed when the last is released, from any thread.
class CloudEvent
{
public:
    enum Flags : uint32_t
    {
        kCloudEventSendNow = 1, // closes the event's block right after it
        kCloudEventSaveNow = 2, // writes the event's block to disk at once
    };

    static CloudEvent* Create(std::string_view text, uint32_t flags);

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    const EngineString& GetText() const { return m_Text; }
    uint32_t GetFlags() const { return m_Flags; }
    // The event handler whose add job carries the event.
    CloudEventHandler* GetOwner() const { return m_Owner; }
    void SetOwner(CloudEventHandler* owner) { m_Owner = owner; }

private:
    CloudEvent(std::string_view text, uint32_t flags);
    ~CloudEvent() = default;
    template <typename T> friend void DeleteWithLabel(T* object, int label);
    template <typename T, typename... Args> friend T* NewWithLabel(int label, Args&&... args);

    EngineString m_Text;
    uint32_t m_Flags;
    std::atomic<int32_t> m_RefCount{1};
    CloudEventHandler* m_Owner = nullptr;
};
