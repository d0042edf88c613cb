#include "Runtime/Player/Input/GUIEventManager.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"

#include <cstring>

namespace {
GUIEventManager* g_GUIEventManager = nullptr;

char* DuplicateName(const char* name)
{
    if (!name)
        return nullptr;
    const size_t length = std::strlen(name);
    char* copy = new char[length + 1];
    std::memcpy(copy, name, length + 1);
    return copy;
}

void CreateGUIEventManager(void*)
{
    if (!g_GUIEventManager)
        g_GUIEventManager = NewWithLabel<GUIEventManager>(kMemInput);
}

void DestroyGUIEventManager(void*)
{
    if (!g_GUIEventManager)
        return;
    g_GUIEventManager->Clear();
    DeleteWithLabel(g_GUIEventManager, kMemInput);
    g_GUIEventManager = nullptr;
}

StartupRegistrar g_GUIEventManagerEntry(&CreateGUIEventManager, &DestroyGUIEventManager);
} // namespace

InputEvent::InputEvent(const InputEvent& other)
    : type(other.type), mousePosition(other.mousePosition), delta(other.delta), button(other.button),
      modifiers(other.modifiers), pressure(other.pressure), clickCount(other.clickCount), character(other.character),
      keyCode(other.keyCode), displayIndex(other.displayIndex), commandName(DuplicateName(other.commandName))
{
}

InputEvent& InputEvent::operator=(const InputEvent& other)
{
    // Onto itself nothing changes: freeing the name first would lose it.
    if (this == &other)
        return *this;
    char* name = DuplicateName(other.commandName);
    delete[] commandName;
    type = other.type;
    mousePosition = other.mousePosition;
    delta = other.delta;
    button = other.button;
    modifiers = other.modifiers;
    pressure = other.pressure;
    clickCount = other.clickCount;
    character = other.character;
    keyCode = other.keyCode;
    displayIndex = other.displayIndex;
    commandName = name;
    return *this;
}

InputEvent::~InputEvent()
{
    delete[] commandName;
}

void InputEvent::SetCommandName(const char* name)
{
    char* copy = DuplicateName(name);
    delete[] commandName;
    commandName = copy;
}

void GUIEventManager::QueueEvent(const InputEvent& event)
{
    if (event.type == InputEvent::kIgnore || event.type == InputEvent::kNeverQueued)
        return;
    m_Events.push_back(event);
}

bool GUIEventManager::PopEvent(InputEvent& event)
{
    if (m_Events.empty())
        return false;
    event = m_Events.front();
    m_Events.pop_front();
    return true;
}

void GUIEventManager::RemoveEvent(int index)
{
    m_Events.erase(m_Events.begin() + index);
}

InputEvent* GUIEventManager::FindLastEventForDisplay(int displayIndex)
{
    for (auto event = m_Events.rbegin(); event != m_Events.rend(); ++event)
        if (event->displayIndex == displayIndex)
            return &*event;
    return nullptr;
}

void GUIEventManager::Clear()
{
    std::deque<InputEvent>().swap(m_Events);
}

GUIEventManager* GetGUIEventManagerPtr()
{
    return g_GUIEventManager;
}

GUIEventManager& GetGUIEventManager()
{
    CreateGUIEventManager(nullptr);
    return *g_GUIEventManager;
}
