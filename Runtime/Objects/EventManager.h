#pragma once

struct ObjectEventEntry;

// Owner of the pool that every object's event entries come from.
class EventManager
{
public:
    // Creates the pool (start-up) and destroys it with every entry still taken (shutdown).
    static void StaticInitialize();
    static void StaticCleanup();

    // An uninitialised entry, or null when memory ran out; the pool is created on first use when start-up
    // has not made it yet.
    static ObjectEventEntry* AllocateEntry();
    static void FreeEntry(ObjectEventEntry* entry);
};
