#pragma once

#include "Runtime/Foundation/Math/Vector2f.h"

#include <cstddef>
#include <cstdint>
#include <deque>

// One discrete input event of a frame: a click, a keystroke, a typed character, a pointer move or a wheel turn.
struct InputEvent
{
    enum Type : int32_t
    {
        kMouseDown = 0,
        kMouseUp = 1,
        kMouseMove = 2,
        kMouseDrag = 3,
        kKeyDown = 4,
        kKeyUp = 5,
        kScrollWheel = 6,
        kRepaint = 7,
        kLayout = 8,
        kIgnore = 11,
        kUsed = 12,
        kNeverQueued = 16,
    };
    enum Modifier : int32_t
    {
        kShift = 1,
        kControl = 2,
        kAlt = 4,
        kCommand = 8,
        kCapsLock = 0x20,
        kFunctionKey = 0x40,
    };

    explicit InputEvent(int32_t display = 0) : displayIndex(display) {}
    InputEvent(const InputEvent& other);
    InputEvent& operator=(const InputEvent& other);
    ~InputEvent();

    // A copy of the text, or none for null.
    void SetCommandName(const char* name);

    int32_t type = kIgnore;
    // Pixels, origin at the top left of the window.
    Vector2f mousePosition;
    Vector2f delta;
    int32_t button = 0;
    int32_t modifiers = 0;
    float pressure = 0.0f;
    int32_t clickCount = 0;
    uint16_t character = 0;
    uint16_t keyCode = 0;
    int32_t displayIndex = 0;
    // Owned; null for input events.
    char* commandName = nullptr;
};

// The process's queue of the frame's input events, oldest first. Emptied at the end of every frame.
class GUIEventManager
{
public:
    // Events of type 11 and 16 are dropped.
    void QueueEvent(const InputEvent& event);
    // False, leaving the event untouched, when the queue is empty.
    bool PopEvent(InputEvent& event);
    int GetEventCount() const { return static_cast<int>(m_Events.size()); }
    // Index below the count; 0 is the oldest.
    InputEvent& GetEvent(int index) { return m_Events[static_cast<size_t>(index)]; }
    void RemoveEvent(int index);
    // The newest event of that display, or null.
    InputEvent* FindLastEventForDisplay(int displayIndex);
    void Clear();

private:
    std::deque<InputEvent> m_Events;
};

// Made by the start-up table; null before its create run and after its destroy run.
GUIEventManager* GetGUIEventManagerPtr();
GUIEventManager& GetGUIEventManager();
