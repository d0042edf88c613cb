#pragma once

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectRegistry.h"

// The object model started as the engine starts it, for one benchmark run. A program's own classes are
// registered by the first hook (the engine's classes are registered again after it), its message handlers by
// the second, before message registration finishes.
class ObjectModelBenchScope
{
public:
    using Hook = void (*)();

    explicit ObjectModelBenchScope(Hook registerClasses = nullptr, Hook registerHandlers = nullptr)
    {
        InitializeObjectRegistry();
        EventManager::StaticInitialize();
        RegisterAllClassCallbacks();
        RegisterAllClasses();
        if (registerClasses) {
            registerClasses();
            RegisterAllClasses();
        }
        CreateMessageHandler();
        InitializeAllClasses();
        if (registerHandlers)
            registerHandlers();
        FinishMessageRegistration();
    }
    ~ObjectModelBenchScope()
    {
        DeleteAll();
        CleanupAllClasses();
        EventManager::StaticCleanup();
        CleanupObjectRegistry();
    }
    ObjectModelBenchScope(const ObjectModelBenchScope&) = delete;
    ObjectModelBenchScope& operator=(const ObjectModelBenchScope&) = delete;

    static void DeleteAll()
    {
        ObjectPtrArray remaining;
        FindObjectsOfClass(Object::kClassID, remaining, false);
        for (Object* object : remaining)
            DeleteObject(object);
    }
};
