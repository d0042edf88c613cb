#include "Runtime/Objects/Tests/Support/ObjectModelFixture.h"

#include <string>
#include <vector>

namespace {
struct EventProbe
{
    std::vector<std::string>* calls;
    std::string name;
    // What this callback does to the list while it is being walked.
    ObjectEventCallback removeCallback = nullptr;
    void* removeUserData = nullptr;
    bool invokeAgain = false;
};

void Probe(void* userData, Object* object, ObjectEventKind kind)
{
    EventProbe& probe = *static_cast<EventProbe*>(userData);
    probe.calls->push_back(probe.name + ":" + std::to_string(kind));
    if (probe.removeCallback)
        object->RemoveEvent(probe.removeCallback, probe.removeUserData);
    if (probe.invokeAgain) {
        probe.invokeAgain = false;
        object->InvokeEvent(kObjectBecameInvisible);
    }
}

std::vector<std::string> Walk(Object& object, ObjectEventKind kind, std::vector<std::string>& calls)
{
    calls.clear();
    object.InvokeEvent(kind);
    return calls;
}
} // namespace

using ObjectEvents = ObjectModelTest;

TEST_F(ObjectEvents, NewestEntryFirstAndDuplicatesCountSeparately)
{
    std::vector<std::string> calls;
    EventProbe a{&calls, "a"}, b{&calls, "b"};
    Object* object = Produce<TestGameObject>();

    object->AddEvent(&Probe, &a);
    object->AddEvent(&Probe, &b);
    object->AddEvent(&Probe, &a);
    EXPECT_EQ(Walk(*object, kObjectBecameVisible, calls), (std::vector<std::string>{"a:0", "b:0", "a:0"}));

    object->RemoveEvent(&Probe, &a);
    EXPECT_TRUE(object->HasEvent(&Probe, &a));
    EXPECT_EQ(Walk(*object, kObjectBecameInvisible, calls), (std::vector<std::string>{"b:1", "a:1"}));

    object->RemoveEvent(&Probe, &a);
    object->RemoveEvent(&Probe, &a);
    EXPECT_FALSE(object->HasEvent(&Probe, &a));
    EXPECT_TRUE(object->HasEvent(&Probe, &b));
    DeleteObject(object);
}

TEST_F(ObjectEvents, CallbacksMayRemoveEntriesOfTheListBeingWalked)
{
    std::vector<std::string> calls;
    EventProbe last{&calls, "last"}, middle{&calls, "middle"}, first{&calls, "first"};
    Object* object = Produce<TestGameObject>();
    object->AddEvent(&Probe, &last);
    object->AddEvent(&Probe, &middle);
    object->AddEvent(&Probe, &first);

    // "first" removes the entry that comes right after it and "middle" never runs; "last" removes itself.
    first.removeCallback = &Probe;
    first.removeUserData = &middle;
    last.removeCallback = &Probe;
    last.removeUserData = &last;
    EXPECT_EQ(Walk(*object, kObjectBecameVisible, calls), (std::vector<std::string>{"first:0", "last:0"}));
    EXPECT_FALSE(object->HasEvent(&Probe, &middle));
    EXPECT_FALSE(object->HasEvent(&Probe, &last));

    first.removeCallback = nullptr;
    EXPECT_EQ(Walk(*object, kObjectBecameVisible, calls), (std::vector<std::string>{"first:0"}));
    DeleteObject(object);
}

TEST_F(ObjectEvents, RemovalInsideANestedWalkWaitsForTheOuterOne)
{
    std::vector<std::string> calls;
    EventProbe second{&calls, "second"}, first{&calls, "first"};
    Object* object = Produce<TestGameObject>();
    object->AddEvent(&Probe, &second);
    object->AddEvent(&Probe, &first);

    first.invokeAgain = true;
    second.removeCallback = &Probe;
    second.removeUserData = &second;
    // The nested walk removes "second"; the outer walk must not step onto a freed entry.
    EXPECT_EQ(Walk(*object, kObjectBecameVisible, calls), (std::vector<std::string>{"first:0", "first:1", "second:1"}));
    EXPECT_FALSE(object->HasEvent(&Probe, &second));
    EXPECT_EQ(Walk(*object, kObjectBecameVisible, calls), (std::vector<std::string>{"first:0"}));
    DeleteObject(object);
}

TEST_F(ObjectEvents, RemovalDuringTheLeaveEventIsSafe)
{
    std::vector<std::string> calls;
    EventProbe second{&calls, "second"}, first{&calls, "first"};
    Object* object = Produce<TestGameObject>();
    object->AddEvent(&Probe, &second);
    object->AddEvent(&Probe, &first);
    first.removeCallback = &Probe;
    first.removeUserData = &second;

    DeleteObject(object);
    EXPECT_EQ(calls, (std::vector<std::string>{"first:2"}));
}
