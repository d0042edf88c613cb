#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Foundation/Threads/EventRingBuffer.h"
#include "Runtime/Foundation/Utilities/PluginInterfaceRegistry.h"

#include <cstddef>
#include <cstdint>
#include <map>

// Short typed events from any thread, plug-in or script, handled on the thread that owns the queue (the main
// thread for the global queue), which dispatches them once per frame in the order their room was reserved.

using EventTypeId = InterfaceGUID;

// Built-in event types; their payload is one EventHandler pointer. They let other threads change the handler
// lists: the change happens on the owner thread, in event order.
constexpr EventTypeId kAddHandlerEventType = {0x0584B24B, 0x19D73640, 0x26D3F3C9, 0x98B9EFBE};
constexpr EventTypeId kRemoveHandlerEventType = {0x4F577F4A, 0x8D4A317C, 0x7566A905, 0x851D6E45};
// The identifier under which the global queue is registered in the plug-in interface registry.
constexpr InterfaceGUID kGlobalEventQueueInterfaceGUID = {0xF5AE374D, 0x9959C347, 0x8EF49E7F, 0x9BADE6FC};

// The largest payload an event may carry; the dispatch buffer holds one type identifier and this much.
constexpr uint32_t kMaxEventPayloadSize = 8196;
constexpr uint32_t kEventDispatchBufferSize = sizeof(EventTypeId) + kMaxEventPayloadSize;
// The global queue's ring.
constexpr uint32_t kGlobalEventRingSize = 4 * 1024 * 1024;

// Takes the events of one type. A handler sits in at most one list (the link is intrusive); the queue never
// owns or deletes it.
class EventHandler
{
public:
    virtual ~EventHandler() = default;
    // The payload pointer is valid during the call only.
    virtual void HandleEvent(const EventTypeId* type, const void* payload) = 0;
    virtual void GetEventType(EventTypeId* type) const = 0;
    // A handler that AddHandler installs as the final handler of the type, or null.
    virtual EventHandler* GetFinalHandler() { return nullptr; }

    EventHandler* m_Next = nullptr;
};

class EventQueue;

// Applies the handler pointer of a built-in add or remove event on the owner thread.
class HandlerListEventHandler : public EventHandler
{
public:
    HandlerListEventHandler(EventQueue* owner, const EventTypeId& type, bool adds)
        : m_Owner(owner), m_Type(type), m_Adds(adds)
    {
    }
    void HandleEvent(const EventTypeId* type, const void* payload) override;
    void GetEventType(EventTypeId* type) const override { *type = m_Type; }

private:
    EventQueue* m_Owner;
    EventTypeId m_Type;
    bool m_Adds;
};

class EventQueue
{
public:
    // The ring size is raised to a power of two; the calling thread becomes the owner.
    explicit EventQueue(uint32_t ringSize = kGlobalEventRingSize, int label = kMemPermanent);
    // Unlinks the built-in handlers and forgets every list; no handler is destroyed.
    virtual ~EventQueue();
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    // The operations below are what native plug-ins call, in this order.
    // Owner thread only; other threads send kAddHandlerEventType or kRemoveHandlerEventType instead.
    virtual void AddHandler(EventHandler* handler);
    virtual void RemoveHandler(EventHandler* handler);
    // Any thread. The payload is copied. A payload above kMaxEventPayloadSize (or one the ring can never hold)
    // is refused with an error. A full ring makes the owner dispatch first; other threads yield and retry.
    virtual void SendEvent(EventTypeId type, const void* payload, size_t payloadSize);
    virtual void SetFinalHandler(EventHandler* handler);

    // Owner thread: calls the handlers of every committed event, in reservation order. Not re-entrant.
    void DispatchEvents();

    ThreadID GetOwnerThreadID() const { return m_OwnerThreadID; }
    int GetLabel() const { return m_Label; }
    const EventRingBuffer& GetRingBuffer() const { return m_Ring; }

private:
    struct HandlerEntry
    {
        EventHandler* head = nullptr;
        EventHandler* finalHandler = nullptr;
    };
    using HandlerMap = std::map<EventTypeId, HandlerEntry, std::less<EventTypeId>,
                                stl_allocator<std::pair<const EventTypeId, HandlerEntry>, kMemManager>>;

    HandlerEntry& FindOrMakeEntry(const EventHandler& handler);
    void DispatchToEntry(const HandlerEntry& entry, const EventTypeId& type, const void* payload);
    void UnlinkFromList(EventHandler* handler);

    alignas(16) uint8_t m_DispatchBuffer[kEventDispatchBufferSize];
    EventRingBuffer m_Ring;
    HandlerMap m_Handlers;
    HandlerListEventHandler m_AddHandlerHandler;
    HandlerListEventHandler m_RemoveHandlerHandler;
    ThreadID m_OwnerThreadID;
    int m_Label;
    // The handler that the running dispatch calls next; a removal moves it on past the removed handler.
    EventHandler* m_DispatchNext = nullptr;
};

// The process-wide queue: null before creation and after destruction.
EventQueue* GetGlobalEventQueue();
// Creates the queue (4 MiB ring) with the label and registers it in the plug-in interface registry under
// kGlobalEventQueueInterfaceGUID; nothing when it exists already or cannot be allocated.
void CreateGlobalEventQueue(int label);
// Takes it out of the registry, destroys it and frees it with the label it was made with.
void DestroyGlobalEventQueue();
