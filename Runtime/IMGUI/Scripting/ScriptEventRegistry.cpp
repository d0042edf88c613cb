#include "Runtime/IMGUI/Scripting/ScriptEventRegistry.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Player/Input/GUIEventManager.h"

#include <mutex>
#include <unordered_map>

namespace {
struct ScriptEventRecord
{
    int owners = 1;
    // Displays using the record as their current event: one record can be current on several.
    int displays = 0;
};
using ScriptEventMap = std::unordered_map<const InputEvent*, ScriptEventRecord>;

std::mutex g_ScriptEventLock;
ScriptEventMap* g_ScriptEvents = nullptr;

// Under the lock; null when the record is not listed.
ScriptEventRecord* FindRecord(const InputEvent* event)
{
    if (!event || !g_ScriptEvents)
        return nullptr;
    auto it = g_ScriptEvents->find(event);
    return it == g_ScriptEvents->end() ? nullptr : &it->second;
}

// Under the lock.
void FreeIfUnused(InputEvent* event, const ScriptEventRecord& record)
{
    if (record.owners > 0 || record.displays > 0)
        return;
    g_ScriptEvents->erase(event);
    DeleteWithLabel(event, kMemEditorGui);
}
} // namespace

InputEvent* MakeScriptEvent(const InputEvent& initial)
{
    InputEvent* event = NewWithLabel<InputEvent>(kMemEditorGui, initial);
    std::lock_guard<std::mutex> guard(g_ScriptEventLock);
    if (!g_ScriptEvents)
        g_ScriptEvents = NewWithLabel<ScriptEventMap>(kMemEditorGui);
    (*g_ScriptEvents)[event] = ScriptEventRecord();
    return event;
}

bool IsLiveScriptEvent(const InputEvent* event)
{
    std::lock_guard<std::mutex> guard(g_ScriptEventLock);
    return FindRecord(event) != nullptr;
}

bool AddScriptEventOwner(InputEvent* event)
{
    std::lock_guard<std::mutex> guard(g_ScriptEventLock);
    ScriptEventRecord* record = FindRecord(event);
    if (record)
        ++record->owners;
    return record != nullptr;
}

void ReleaseScriptEvent(InputEvent* event)
{
    std::lock_guard<std::mutex> guard(g_ScriptEventLock);
    if (ScriptEventRecord* record = FindRecord(event)) {
        if (record->owners > 0)
            --record->owners;
        FreeIfUnused(event, *record);
    }
}

bool AcquireScriptEventUse(InputEvent* event, int& displayIndex)
{
    std::lock_guard<std::mutex> guard(g_ScriptEventLock);
    ScriptEventRecord* record = FindRecord(event);
    if (!record)
        return false;
    ++record->displays;
    displayIndex = event->displayIndex;
    return true;
}

void ReleaseScriptEventUse(InputEvent* event)
{
    std::lock_guard<std::mutex> guard(g_ScriptEventLock);
    if (ScriptEventRecord* record = FindRecord(event)) {
        if (record->displays > 0)
            --record->displays;
        FreeIfUnused(event, *record);
    }
}

void ReleaseAllScriptEvents()
{
    std::lock_guard<std::mutex> guard(g_ScriptEventLock);
    if (!g_ScriptEvents)
        return;
    for (auto& [event, record] : *g_ScriptEvents)
        DeleteWithLabel(const_cast<InputEvent*>(event), kMemEditorGui);
    DeleteWithLabel(g_ScriptEvents, kMemEditorGui);
    g_ScriptEvents = nullptr;
}
