#pragma once

// The runtime's public embedding headers: types and declarations only. The engine never links the runtime; it
// reaches every entry point through MonoEntryPoints.
#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/class.h>
#include <mono/metadata/debug-helpers.h>
#include <mono/metadata/environment.h>
#include <mono/metadata/exception.h>
#include <mono/metadata/loader.h>
#include <mono/metadata/mono-config.h>
#include <mono/metadata/mono-debug.h>
#include <mono/metadata/mono-gc.h>
#include <mono/metadata/object.h>
#include <mono/metadata/reflection.h>
#include <mono/metadata/threads.h>
#include <mono/metadata/tokentype.h>
#include <mono/utils/mono-dl-fallback.h>
#include <mono/utils/mono-logger.h>

#include <cstdint>

// Shapes of the extension entry points that runtime builds shipped with games add.
using MonoFindPluginCallback = const char* (*)(const char* libraryName);
// Receives live managed objects of the filter class, in batches.
using MonoLivenessCallback = void (*)(MonoObject** objects, int count, void* userData);
using MonoLivenessWorldHook = void (*)();
struct MonoLivenessState;
