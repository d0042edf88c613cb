#pragma once

#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingTypes.h"

// The audio module's managed methods and classes, looked up in "OrbelEngine.dll" on first use and again after every
// script domain load (freed before an unload, so the next use makes it again).
struct AudioScriptingCache
{
    ScriptingMethod invokePCMReaderCallback;
    ScriptingMethod invokePCMSetPositionCallback;
    ScriptingMethod invokeOnAudioConfigurationChanged;
    MonoClass* webCamDevice = nullptr;
};

// Main thread: makes the cache when there is none. Null without a runtime.
const AudioScriptingCache* GetAudioScriptingCache();
// Any thread: the cache as it stands (null before the first use on the main thread).
const AudioScriptingCache* PeekAudioScriptingCache();
