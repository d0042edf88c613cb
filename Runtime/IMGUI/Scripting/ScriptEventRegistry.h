#pragma once

struct InputEvent;

// The GUI event records that scripts own (made by Event.Init and Event.InitCopy). Scripts hand native pointers
// back (Event.InitPtr, Event.Internal_SetNativeEvent); only records listed here are accepted. A record lives while
// a managed Event refers to it or a display uses it as its current event. Locked: the finalizer thread releases.

InputEvent* MakeScriptEvent(const InputEvent& initial);
bool IsLiveScriptEvent(const InputEvent* event);
// Another managed Event refers to the record; false (nothing changed) for a record not listed.
bool AddScriptEventOwner(InputEvent* event);
// One managed owner less; freed when none is left and no display uses it.
void ReleaseScriptEvent(InputEvent* event);
// Whether a display uses the record as its current event.
void SetScriptEventInUse(InputEvent* event, bool inUse);
// Module end: every record goes.
void ReleaseAllScriptEvents();
