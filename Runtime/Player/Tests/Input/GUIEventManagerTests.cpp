#include "Runtime/Player/Input/GUIEventManager.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
InputEvent MakeEvent(int type, int display = 0)
{
    InputEvent event(display);
    event.type = type;
    return event;
}
} // namespace

TEST(GUIEventManagerTest, QueueDropsNothingEventsAndKeepsOrder)
{
    GUIEventManager queue;
    queue.QueueEvent(InputEvent());
    queue.QueueEvent(MakeEvent(InputEvent::kNeverQueued));
    EXPECT_EQ(queue.GetEventCount(), 0);
    for (int type : {InputEvent::kMouseDown, InputEvent::kKeyDown, InputEvent::kMouseUp})
        queue.QueueEvent(MakeEvent(type));
    ASSERT_EQ(queue.GetEventCount(), 3);
    queue.RemoveEvent(1);
    InputEvent event;
    ASSERT_TRUE(queue.PopEvent(event));
    EXPECT_EQ(event.type, InputEvent::kMouseDown);
    ASSERT_TRUE(queue.PopEvent(event));
    EXPECT_EQ(event.type, InputEvent::kMouseUp);
    event.keyCode = 42;
    EXPECT_FALSE(queue.PopEvent(event));
    EXPECT_EQ(event.keyCode, 42); // untouched
}

TEST(GUIEventManagerTest, LastEventOfADisplayIsTheNewest)
{
    GUIEventManager queue;
    queue.QueueEvent(MakeEvent(InputEvent::kMouseDown, 0));
    queue.QueueEvent(MakeEvent(InputEvent::kMouseDown, 1));
    queue.QueueEvent(MakeEvent(InputEvent::kMouseUp, 0));
    ASSERT_NE(queue.FindLastEventForDisplay(0), nullptr);
    EXPECT_EQ(queue.FindLastEventForDisplay(0), &queue.GetEvent(2));
    EXPECT_EQ(queue.FindLastEventForDisplay(1), &queue.GetEvent(1));
    EXPECT_EQ(queue.FindLastEventForDisplay(2), nullptr);
    queue.Clear();
    EXPECT_EQ(queue.GetEventCount(), 0);
    EXPECT_EQ(queue.FindLastEventForDisplay(0), nullptr);
}

TEST(GUIEventManagerTest, CommandNamesAreOwnedCopies)
{
    GUIEventManager queue;
    InputEvent command = MakeEvent(InputEvent::kUsed);
    command.SetCommandName("Copy");
    queue.QueueEvent(command);
    queue.QueueEvent(command);
    command.SetCommandName("Paste");
    {
        InputEvent popped;
        ASSERT_TRUE(queue.PopEvent(popped));
        ASSERT_NE(popped.commandName, nullptr);
        EXPECT_STREQ(popped.commandName, "Copy");
        EXPECT_NE(popped.commandName, queue.GetEvent(0).commandName);
    }
    EXPECT_STREQ(queue.GetEvent(0).commandName, "Copy");

    // Assignment onto itself keeps the name; assignment from an event without one drops it.
    InputEvent& self = command;
    command = self;
    EXPECT_STREQ(command.commandName, "Paste");
    command = InputEvent();
    EXPECT_EQ(command.commandName, nullptr);
    EXPECT_EQ(command.type, InputEvent::kIgnore);
}
