#pragma once

class GUIStyle;
struct GUIStyleState;
struct RectOffset;

// The style records scripts reach and the state records GUIStyleState.Init made. Scripts hand native pointers
// back through managed wrappers; only a state inside a listed style, or a listed state, is accepted. Locked: the
// finalizer thread releases.
void AddLiveGUIStyle(GUIStyle* style);
void RemoveLiveGUIStyle(GUIStyle* style);
// A style a script made: listed and owned until its finalizer releases it, or the module's clean-up releases every
// one left (the runtime may never run the finalizers of objects alive at its end); a second release does nothing.
void AdoptScriptGUIStyle(GUIStyle* style);
void ReleaseScriptGUIStyle(GUIStyle* style);
void ReleaseAllScriptGUIStyles();
GUIStyleState* MakeScriptGUIStyleState();
void ReleaseScriptGUIStyleState(GUIStyleState* state);
bool IsLiveGUIStyleState(const GUIStyleState* state);
bool IsLiveGUIStyle(const GUIStyle* style);
// An offset of a listed style or one RectOffset.Init made.
bool IsLiveGUIStyleRectOffset(const RectOffset* offset);

// The GUIContent field lookups the bindings keep go with the script domain.
void ForgetGUIContentFields();
