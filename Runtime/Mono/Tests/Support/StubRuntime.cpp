// A runtime library in name only: every entry point as an empty export, except the two that the build renames away.
// It is opened and searched, never called.
#define MONO_ENTRY(name)                                                                                               \
    extern "C" __attribute__((visibility("default"))) void name()                                                      \
    {                                                                                                                  \
    }
#define MONO_TYPED_ENTRY(name, returnType, parameters) MONO_ENTRY(name)
#define MONO_SHIMMED_ENTRY(name, returnType, parameters)
#include "Runtime/Mono/MonoEntryPointList.h"

// Two extension names the library has itself.
MONO_ENTRY(g_free)
MONO_ENTRY(mono_class_is_generic)
