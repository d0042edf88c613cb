#include "Runtime/Foundation/Threads/EventQueue.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"

#include <cstring>

namespace {
EventQueue* g_GlobalEventQueue = nullptr;
int g_GlobalEventQueueLabel = kMemPermanent;

void CreateGlobalEventQueueEntry(void*)
{
    CreateGlobalEventQueue(kMemPermanent);
}

void DestroyGlobalEventQueueEntry(void*)
{
    DestroyGlobalEventQueue();
}

// After the plug-in interface registry, which exists from static initialisation on.
StartupRegistrar g_GlobalEventQueueRegistrar(CreateGlobalEventQueueEntry, DestroyGlobalEventQueueEntry, 0, nullptr);

EventTypeId EventTypeOf(const EventHandler& handler)
{
    EventTypeId type;
    handler.GetEventType(&type);
    return type;
}
} // namespace

void HandlerListEventHandler::HandleEvent(const EventTypeId*, const void* payload)
{
    EventHandler* handler;
    std::memcpy(&handler, payload, sizeof(handler));
    if (m_Adds)
        m_Owner->AddHandler(handler);
    else
        m_Owner->RemoveHandler(handler);
}

EventQueue::EventQueue(uint32_t ringSize, int label)
    : m_Ring(ringSize), m_Handlers(), m_AddHandlerHandler(this, kAddHandlerEventType, true),
      m_RemoveHandlerHandler(this, kRemoveHandlerEventType, false), m_OwnerThreadID(GetCurrentThreadID()),
      m_Label(label)
{
    // The dispatch buffer is not cleared: a dispatch reads only the bytes the ring copied into it.
    AddHandler(&m_AddHandlerHandler);
    AddHandler(&m_RemoveHandlerHandler);
}

EventQueue::~EventQueue()
{
    UnlinkFromList(&m_AddHandlerHandler);
    UnlinkFromList(&m_RemoveHandlerHandler);
    m_Handlers.clear();
}

EventQueue::HandlerEntry& EventQueue::FindOrMakeEntry(const EventHandler& handler)
{
    return m_Handlers[EventTypeOf(handler)];
}

void EventQueue::AddHandler(EventHandler* handler)
{
    if (!handler)
        return;
    HandlerEntry& entry = FindOrMakeEntry(*handler);
    handler->m_Next = entry.head;
    entry.head = handler;
    if (EventHandler* finalHandler = handler->GetFinalHandler())
        SetFinalHandler(finalHandler);
}

void EventQueue::UnlinkFromList(EventHandler* handler)
{
    auto found = m_Handlers.find(EventTypeOf(*handler));
    if (found == m_Handlers.end())
        return;
    for (EventHandler** link = &found->second.head; *link; link = &(*link)->m_Next) {
        if (*link != handler)
            continue;
        // The running dispatch goes on with the handler after the removed one.
        if (m_DispatchNext == handler)
            m_DispatchNext = handler->m_Next;
        *link = handler->m_Next;
        handler->m_Next = nullptr;
        return;
    }
}

void EventQueue::RemoveHandler(EventHandler* handler)
{
    if (handler)
        UnlinkFromList(handler);
}

void EventQueue::SetFinalHandler(EventHandler* handler)
{
    if (handler)
        FindOrMakeEntry(*handler).finalHandler = handler;
}

void EventQueue::SendEvent(EventTypeId type, const void* payload, size_t payloadSize)
{
    const uint32_t largestRecord = m_Ring.GetLargestRecord();
    const uint32_t ringLimit = largestRecord > sizeof(EventTypeId) ? largestRecord - sizeof(EventTypeId) : 0;
    const uint32_t limit = ringLimit < kMaxEventPayloadSize ? ringLimit : kMaxEventPayloadSize;
    if (payloadSize > limit) {
        EngineString message = FormatString("EventQueue::SendEvent: an event payload of %zu bytes is above the limit "
                                            "of %u bytes; the event is dropped.",
                                            payloadSize, limit);
        ReportMessage(message.c_str(), 0, "", __LINE__, kReportError);
        return;
    }
    const uint32_t recordSize = static_cast<uint32_t>(sizeof(EventTypeId) + payloadSize);
    uint8_t* record = m_Ring.Reserve(recordSize);
    while (!record) {
        // The ring's buffer, taken by the first event, could not be allocated: no retry can succeed.
        if (m_Ring.GetLargestRecord() == 0) {
            ReportMessage("EventQueue::SendEvent: the event ring could not be allocated; the event is dropped.", 0, "",
                          __LINE__, kReportError);
            return;
        }
        if (GetCurrentThreadID() == m_OwnerThreadID)
            DispatchEvents();
        else
            Thread::Sleep(0);
        record = m_Ring.Reserve(recordSize);
    }
    m_Ring.Write(record, &type, 0, sizeof(type));
    m_Ring.Commit(record, payload, sizeof(type), static_cast<uint32_t>(payloadSize));
}

void EventQueue::DispatchToEntry(const HandlerEntry& entry, const EventTypeId& type, const void* payload)
{
    EventHandler* const previousNext = m_DispatchNext;
    for (EventHandler* handler = entry.head; handler; handler = m_DispatchNext) {
        m_DispatchNext = handler->m_Next;
        handler->HandleEvent(&type, payload);
    }
    m_DispatchNext = previousNext;
    if (entry.finalHandler)
        entry.finalHandler->HandleEvent(&type, payload);
}

void EventQueue::DispatchEvents()
{
    while (m_Ring.Read(m_DispatchBuffer)) {
        EventTypeId type;
        std::memcpy(&type, m_DispatchBuffer, sizeof(type));
        auto found = m_Handlers.find(type);
        if (found != m_Handlers.end())
            DispatchToEntry(found->second, type, m_DispatchBuffer + sizeof(type));
    }
}

EventQueue* GetGlobalEventQueue()
{
    return g_GlobalEventQueue;
}

void CreateGlobalEventQueue(int label)
{
    if (g_GlobalEventQueue)
        return;
    EventQueue* queue = NewWithLabel<EventQueue>(label, kGlobalEventRingSize, label);
    if (!queue)
        return;
    GetPluginInterfaceRegistry()->RegisterInterface(kGlobalEventQueueInterfaceGUID, queue);
    g_GlobalEventQueue = queue;
    g_GlobalEventQueueLabel = label;
}

void DestroyGlobalEventQueue()
{
    if (!g_GlobalEventQueue)
        return;
    // Plug-ins must not find a queue that is gone.
    GetPluginInterfaceRegistry()->RegisterInterface(kGlobalEventQueueInterfaceGUID, nullptr);
    DeleteWithLabel(g_GlobalEventQueue, g_GlobalEventQueueLabel);
    g_GlobalEventQueue = nullptr;
}
