#pragma once

#include "Runtime/Foundation/Startup/StartupRegistration.h"

// The object model's entries in the start-up table, in the order they must be created. Every entry of the list
// registers from one static initialiser, in this order; a subsystem that owns one of the later steps adds its
// row to the list in ObjectModelStartup.cpp under its step.
enum ObjectModelStartupStep : int
{
    kStartupObjectRegistry = 0,
    kStartupEventEntryPool,
    kStartupBuiltinMessages,
    kStartupSceneManager,
    kStartupComponentRequirementTables,
    kObjectModelStartupStepCount
};

struct ObjectModelStartupEntry
{
    ObjectModelStartupStep step;
    StartupCallback create;
    StartupCallback destroy;
    // Table order value; every entry of the object model uses 0, so the order of this one list decides.
    int order;
};

// The entry of the step, or null while the step has none.
const ObjectModelStartupEntry* FindObjectModelStartupEntry(ObjectModelStartupStep step);
