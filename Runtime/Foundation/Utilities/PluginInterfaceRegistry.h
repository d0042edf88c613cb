#pragma once

#include <cstdint>

// A 16-byte identifier as four 32-bit words. Identifiers order as two unsigned 64-bit numbers: first
// (w1 << 32 | w0), then (w3 << 32 | w2).
struct InterfaceGUID
{
    uint32_t w0 = 0;
    uint32_t w1 = 0;
    uint32_t w2 = 0;
    uint32_t w3 = 0;

    uint64_t First() const { return static_cast<uint64_t>(w1) << 32 | w0; }
    uint64_t Second() const { return static_cast<uint64_t>(w3) << 32 | w2; }

    bool operator==(const InterfaceGUID& other) const
    {
        return w0 == other.w0 && w1 == other.w1 && w2 == other.w2 && w3 == other.w3;
    }
    bool operator<(const InterfaceGUID& other) const
    {
        return First() != other.First() ? First() < other.First() : Second() < other.Second();
    }
};
static_assert(sizeof(InterfaceGUID) == 16, "identifiers are 16 bytes");

// The process-wide table through which native plug-ins and the engine find interfaces by identifier. It is a
// record of operations so that plug-ins call it without linking against the engine. Usable from static
// initialisation on and from any thread.
struct PluginInterfaceRegistry
{
    // The pointer registered under the identifier, or null.
    void* (*GetInterface)(InterfaceGUID guid);
    // Records the pointer under the identifier; an identifier already present keeps its first pointer. Null
    // takes the entry out.
    void (*RegisterInterface)(InterfaceGUID guid, void* pointer);
};

PluginInterfaceRegistry* GetPluginInterfaceRegistry();

// The same operations with the identifier as its four words w0 to w3.
void RegisterPluginInterface(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3, void* pointer);
void* GetPluginInterface(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3);
