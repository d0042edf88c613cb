#pragma once

#include "Runtime/Mono/MonoTypes.h"

// A runtime method handle (null for none) and whether it takes an instance.
struct ScriptingMethod
{
    MonoMethod* method = nullptr;
    bool isInstance = false;

    explicit operator bool() const { return method != nullptr; }
};
