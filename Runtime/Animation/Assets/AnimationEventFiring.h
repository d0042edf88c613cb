#pragma once

#include "Runtime/Animation/Assets/AnimationEvent.h"
#include "Runtime/Mono/MonoTypes.h"

class Component;
class MonoBehaviour;

// Firing a clip's events as playback passes them, and delivering one event to the script components of the
// playing object. Main thread only: delivery runs script code.

// The events a step of playback from one clip time to another passes, in firing order: forward (from < to)
// those in (from, to]; forward past the end (from > to) those after from, then those strictly before to;
// backward (reverse, from > to) those in [to, from) descending; backward past the start (reverse, from < to) those
// before from, then those after to, descending. Equal times pass nothing. visit gets each passed event's index; it
// may change the list (a callback that edits the clip), so the walk reads the list again at every step and never
// leaves it. Events are expected in ascending time order, as clips keep them; another order passes fewer.
void VisitPassedEvents(const AnimationEvents& events, float from, float to, bool reverse,
                       void (*visit)(size_t index, void* data), void* data);

// The events the step passes, each delivered to the playing component's game object with no state sender and
// the given infos (null for none). Each is delivered as a copy, so a callback that edits the clip's events
// changes only what is fired later.
void FireEvents(const AnimationEvents& events, float from, float to, Component& playing, AnimatorStateInfo* stateInfo,
                AnimatorClipInfo* clipInfo, bool reverse);

// One event to every script component (class 114, enabled or not) of the playing component's game object, in
// component order; false, delivering nothing, when that game object is missing or not active in the hierarchy.
bool FireEventOnGameObject(AnimationEvent& event, Component& playing, AnimationState* stateSender,
                           AnimatorStateInfo* stateInfo, AnimatorClipInfo* clipInfo);

// One event to one script component: its instance's method of the event's name (the script's class or a base,
// instance methods only, any parameter count), called with the argument its one parameter asks for and with
// immediate destruction forbidden. False when the behaviour has no instance or no such method. A method it cannot
// call (more than one parameter, or a parameter the event cannot fill) is reported for the behaviour; an exception
// the method throws is logged for it. The transient pointers of the event are set only while it is delivered.
bool FireEventOnBehaviour(AnimationEvent& event, MonoBehaviour& behaviour, AnimationState* stateSender,
                          AnimatorStateInfo* stateInfo, AnimatorClipInfo* clipInfo);

// The managed "AnimationEvent" of an event (its source: 1 with a state sender, else 2 with a clip info, else 0),
// null when the managed class or one of its fields is missing; and a native event from a managed one (source,
// state sender and infos left out; an object reference without a live native object reads as 0).
MonoObject* AnimationEventToScript(const AnimationEvent& event);
AnimationEvent AnimationEventFromScript(MonoObject* managed);
