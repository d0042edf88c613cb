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
// One display more uses the record as its current event; gives the record's display index. Checked and marked
// under one lock, so a finalizer cannot free the record in between; false (nothing changed) for a record not listed.
bool AcquireScriptEventUse(InputEvent* event, int& displayIndex);
// One display less uses it; freed when no owner and no display is left.
void ReleaseScriptEventUse(InputEvent* event);
// Module end: every record goes.
void ReleaseAllScriptEvents();
