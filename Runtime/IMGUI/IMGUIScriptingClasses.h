#pragma once

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

// The engine assembly's GUI classes and the static methods the GUI calls, looked up once per script domain and
// forgotten when it unloads. Every call below does nothing (and answers neutrally) without the runtime or the
// method.
struct IMGUIScriptingClasses
{
    ScriptingMethod makeMasterEventCurrent;
    ScriptingMethod callWindowDelegate;
    ScriptingMethod getGUITargetAttrValue;
    ScriptingMethod beginGUI;
    ScriptingMethod endGUI;
    ScriptingMethod endGUIFromException;
    MonoClass* guiSkin = nullptr;
    MonoClass* guiStyle = nullptr;
    // What a style's backgrounds and font answer as: a stored reference to another class answers null.
    MonoClass* texture2D = nullptr;
    MonoClass* font = nullptr;
    MonoClass* sliderState = nullptr;
    MonoClass* event = nullptr;
    MonoClassField* eventPointer = nullptr;
    // Direct entry points of the per-call methods.
    void* makeMasterEventCurrentThunk = nullptr;
    void* beginGUIThunk = nullptr;
    void* endGUIThunk = nullptr;
    void* endGUIFromExceptionThunk = nullptr;
    void* callWindowDelegateThunk = nullptr;
};

// Null while no script domain is loaded.
const IMGUIScriptingClasses* GetIMGUIScriptingClasses();
void FillIMGUIScriptingClasses();
void ClearIMGUIScriptingClasses();

void MakeManagedMasterEventCurrent(int display);
// Exceptions of the begin and end calls are logged.
void CallBeginGUI(int skinMode, int instanceID, int layoutFlag);
void CallEndGUI(int layoutFlag);
// GUI.CallWindowDelegate(function, id, skin, force rectangle, width, height, style); the exception comes back,
// never logged here.
MonoObject* CallWindowDelegate(MonoObject* function, int id, MonoObject* skin, bool forceRect, float width,
                               float height, MonoObject* style);
// Whether the exception is the GUI's own way of leaving OnGUI.
bool CallEndGUIFromException(MonoObject* exception);
// The GUITargetAttribute display mask of a script class's OnGUI; -1 for none, 1 when the lookup fails.
int CallGetGUITargetAttrValue(MonoClass* type, bool* failed);
void CallSetMouseMoved();
