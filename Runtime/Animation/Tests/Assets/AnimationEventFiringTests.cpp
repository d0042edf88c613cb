// Which of a clip's events a step of playback passes: forward and backward, within the clip and past its ends.
#include "Runtime/Animation/Assets/AnimationEventFiring.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

AnimationEvents EventsAt(std::initializer_list<float> times)
{
    AnimationEvents events;
    for (float time : times) {
        AnimationEvent event;
        event.time = time;
        events.push_back(event);
    }
    return events;
}

std::vector<float> PassedTimes(const AnimationEvents& events, float from, float to, bool reverse)
{
    struct Walk
    {
        const AnimationEvents* events;
        std::vector<float> times;
    } walk{&events, {}};
    VisitPassedEvents(
        events, from, to, reverse,
        [](size_t index, void* data) {
            Walk& w = *static_cast<Walk*>(data);
            w.times.push_back((*w.events)[index].time);
        },
        &walk);
    return walk.times;
}

struct StepCase
{
    const char* name;
    float from;
    float to;
    bool reverse;
    std::vector<float> passed;
};

TEST(AnimationEventFiringTest, AStepPassesTheEventsOfItsRangeInPlaybackOrder)
{
    const AnimationEvents events = EventsAt({0.0f, 0.05f, 0.1f, 0.2f, 0.3f, 0.5f, 0.9f, 0.95f});
    const StepCase cases[] = {
        {"forward: the end of the step fires, its start does not", 0.2f, 0.5f, false, {0.3f, 0.5f}},
        {"past the end: after from, then strictly before to", 0.9f, 0.1f, false, {0.95f, 0.0f, 0.05f}},
        {"the step after a wrap that ended on an event", 0.1f, 0.15f, false, {}},
        {"backward: the end fires, the start does not, descending", 0.5f, 0.2f, true, {0.3f, 0.2f}},
        {"backward past the start: before from, then after to", 0.1f, 0.9f, true, {0.05f, 0.0f, 0.95f}},
        {"equal times fire nothing", 0.5f, 0.5f, false, {}},
        {"equal times fire nothing backward", 0.5f, 0.5f, true, {}},
        {"a first update from just below zero", -1e-6f, 0.01f, false, {0.0f}},
    };
    for (const StepCase& step : cases)
        EXPECT_EQ(PassedTimes(events, step.from, step.to, step.reverse), step.passed) << step.name;
}

// A callback that empties the clip's list (a script editing the clip) ends the walk: nothing past the list is read.
TEST(AnimationEventFiringTest, AVisitThatEmptiesTheListEndsTheWalk)
{
    for (bool reverse : {false, true}) {
        AnimationEvents events = EventsAt({0.1f, 0.2f, 0.3f, 0.4f});
        struct Walk
        {
            AnimationEvents* events;
            int visits;
        } walk{&events, 0};
        VisitPassedEvents(
            events, reverse ? 1.0f : 0.0f, reverse ? 0.0f : 1.0f, reverse,
            [](size_t index, void* data) {
                Walk& w = *static_cast<Walk*>(data);
                EXPECT_LT(index, w.events->size());
                ++w.visits;
                w.events->clear();
            },
            &walk);
        EXPECT_EQ(walk.visits, 1) << reverse;
    }
}

} // namespace
