#include "Runtime/Objects/Object.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/EventManager.h"

namespace {
const ManagedWrapperCallbacks* g_ManagedWrapperCallbacks = nullptr;

// An event-list walk in progress. While one runs for an object, removals from that object's list only
// clear the entry's callback, so the walk never steps onto a freed entry; the outermost walk of the object
// frees those entries when it ends.
struct EventInvocation
{
    const Object* object;
    EventInvocation* outer;
    bool removalPending;
};

thread_local EventInvocation* tInnermostInvocation = nullptr;

EventInvocation* FindInvocation(const Object* object, EventInvocation* from)
{
    for (EventInvocation* invocation = from; invocation; invocation = invocation->outer)
        if (invocation->object == object)
            return invocation;
    return nullptr;
}

void FreeRemovedEntries(ObjectEventEntry*& list)
{
    ObjectEventEntry** link = &list;
    while (ObjectEventEntry* entry = *link) {
        if (entry->callback) {
            link = &entry->next;
            continue;
        }
        *link = entry->next;
        EventManager::FreeEntry(entry);
    }
}
} // namespace

Object::Object(int label, ObjectCreationMode)
    : m_InstanceID(0), m_Flags(static_cast<uint32_t>(label) & kMemoryLabelMask), m_EventList(nullptr),
      m_ManagedHandle(0), m_ManagedObject(nullptr)
{
}

Object::~Object() = default;

void Object::RegisterClass()
{
    RegisterObjectClass(kClassID, -1, "Object", sizeof(Object), nullptr, true, false);
}

void Object::SetHideFlags(int flags)
{
    m_Flags = (m_Flags & ~kHideFlagsMask) | ((static_cast<uint32_t>(flags) & 0x3Fu) << kHideFlagsShift);
}

void Object::SetPersistent(bool persistent)
{
    if (persistent)
        m_Flags |= kPersistentBit;
    else
        m_Flags &= ~kPersistentBit;
}

void Object::SetClassIDFromVirtual()
{
    const uint32_t classID = static_cast<uint32_t>(GetClassIDVirtual()) & (kClassIDMask >> kClassIDShift);
    m_Flags = (m_Flags & ~kClassIDMask) | (classID << kClassIDShift);
}

void Object::SetManagedObject(ManagedObjectPtr managedObject)
{
    const ManagedWrapperCallbacks* callbacks = g_ManagedWrapperCallbacks;
    if (managedObject) {
        m_ManagedHandle = callbacks && callbacks->createPinnedHandle ? callbacks->createPinnedHandle(managedObject) : 0;
        m_ManagedObject = managedObject;
        return;
    }
    if (!m_ManagedObject)
        return;
    if (callbacks && callbacks->clearCachedNativePointer)
        callbacks->clearCachedNativePointer(m_ManagedObject);
    if (callbacks && callbacks->freeHandle && m_ManagedHandle != 0)
        callbacks->freeHandle(m_ManagedHandle);
    m_ManagedHandle = 0;
    m_ManagedObject = nullptr;
}

void Object::AddEvent(ObjectEventCallback callback, void* userData)
{
    ObjectEventEntry* entry = EventManager::AllocateEntry();
    if (!entry) {
        ORBEL_ERROR("Could not allocate an object event entry");
        return;
    }
    entry->userData = userData;
    entry->callback = callback;
    entry->next = m_EventList;
    m_EventList = entry;
}

void Object::RemoveEvent(ObjectEventCallback callback, void* userData)
{
    for (ObjectEventEntry** link = &m_EventList; *link; link = &(*link)->next) {
        ObjectEventEntry* entry = *link;
        if (entry->callback != callback || entry->userData != userData)
            continue;
        if (EventInvocation* invocation = FindInvocation(this, tInnermostInvocation)) {
            entry->callback = nullptr;
            invocation->removalPending = true;
            return;
        }
        *link = entry->next;
        EventManager::FreeEntry(entry);
        return;
    }
}

bool Object::HasEvent(ObjectEventCallback callback, void* userData) const
{
    for (const ObjectEventEntry* entry = m_EventList; entry; entry = entry->next)
        if (entry->callback == callback && entry->userData == userData)
            return true;
    return false;
}

void Object::InvokeEvent(ObjectEventKind kind)
{
    EventInvocation invocation{this, tInnermostInvocation, false};
    tInnermostInvocation = &invocation;
    for (ObjectEventEntry* entry = m_EventList; entry;) {
        ObjectEventEntry* next = entry->next;
        if (entry->callback)
            entry->callback(entry->userData, this, kind);
        entry = next;
    }
    tInnermostInvocation = invocation.outer;
    if (!invocation.removalPending)
        return;
    if (EventInvocation* outer = FindInvocation(this, tInnermostInvocation))
        outer->removalPending = true;
    else
        FreeRemovedEntries(m_EventList);
}

void Object::ReleaseEventList()
{
    while (ObjectEventEntry* entry = m_EventList) {
        m_EventList = entry->next;
        EventManager::FreeEntry(entry);
    }
}

void SetManagedWrapperCallbacks(const ManagedWrapperCallbacks* callbacks)
{
    g_ManagedWrapperCallbacks = callbacks;
}

const ManagedWrapperCallbacks* GetManagedWrapperCallbacks()
{
    return g_ManagedWrapperCallbacks;
}
