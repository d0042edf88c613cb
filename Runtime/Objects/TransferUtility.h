#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Serialize/TypeTree.h"

#include <cstdint>
#include <set>

class Object;

// The current layout of an object's class: the root "Base" typed by the class name, field offsets relative to
// the object (its class's registered instance size bounds the range).
void GenerateTypeTree(Object& object, TypeTree& tree, uint32_t flags = 0);

// An object's fields in the binary form, in memory. Reading back with the same flags restores them exactly;
// the swapped form reads data of the other byte order. Reading reports false when the data ran out.
bool WriteObjectToBuffer(Object& object, dynamic_array<uint8_t>& buffer, uint32_t flags = 0);
bool ReadObjectFromBuffer(Object& object, const dynamic_array<uint8_t>& buffer, uint32_t flags = 0);
bool ReadSwappedObjectFromBuffer(Object& object, const dynamic_array<uint8_t>& buffer, uint32_t flags = 0);

// The engine's in-memory serialized form. Writing empties the buffer first and reports "Error while writing
// serialized data." when it fails; reading reports "Error while reading serialized data." when the data ran
// out. Both run the binary modes with the given flags.
bool WriteObjectToMemory(dynamic_array<uint8_t>& buffer, Object& object, uint32_t flags);
bool ReadObjectFromMemory(Object& object, const dynamic_array<uint8_t>& buffer, uint32_t flags);
// Copies the source's serialized state onto an object of the same class (and, for game managers and script
// behaviours, the same layout), then wakes the destination as after a copy; otherwise reports "Source and
// Destination Types do not match" and leaves it unchanged.
bool CopySerialized(Object& source, Object& destination);

// Reads data laid out by a stored tree that may differ from the current layout; false when the data ran out.
bool ReadObjectWithTypeTree(Object& object, const TypeTree& storedTree, const dynamic_array<uint8_t>& buffer,
                            uint32_t flags = 0);

using InstanceIDSet = std::set<int, std::less<int>, stl_allocator<int, kMemSerialization>>;

// Adds the referenced object and, recursively, every object reachable through references whose meta flags
// carry 0x40; objects are loaded on demand, unresolvable references are skipped, cycles end.
void CollectDependencies(int instanceID, InstanceIDSet& dependencies);
