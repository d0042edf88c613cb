#pragma once

#include "Runtime/Foundation/Utilities/CallbackArray.h"

// The registry of module callback arrays. Each module enters one registration routine (from a static
// initialiser, `ModuleCallbackRegistrar`); `RunInitialize` calls those routines once per process, so that every
// module appends its functions to the arrays, then runs the once-only array. Engine start-up runs the
// module-initialise array, engine clean-up the clean-up array. Constant-initialised.
struct ModuleCallbacks
{
    using Callback = void (*)();

    CallbackArray<Callback> initialize; // the first array: run at engine start
    CallbackArray<Callback> cleanup;
    CallbackArray<Callback> initializeOnce;
    CallbackArray<Callback> registrations;

    static ModuleCallbacks& Get();
    // Once per process; later calls do nothing.
    static void RunInitialize();
};

struct ModuleCallbackRegistrar
{
    explicit ModuleCallbackRegistrar(ModuleCallbacks::Callback registration)
    {
        ModuleCallbacks::Get().registrations.Register(registration);
    }
};
