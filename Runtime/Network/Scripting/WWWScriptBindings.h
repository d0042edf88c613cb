#pragma once

#include "Runtime/Mono/MonoTypes.h"

class WWW;

// Enters the older download API's internal calls ("OrbelEngine.WWW::...") into the scripting runtime.
void RegisterWWWScriptBindings();

// The native download a managed WWW holds; raises NullReferenceException "WWW class has already been disposed."
// when it holds none. For the download calls that other areas bind (textures from downloads).
WWW& ScriptingDownload(MonoObject* self);
