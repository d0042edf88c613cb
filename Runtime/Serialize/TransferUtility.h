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

// Reads data laid out by a stored tree that may differ from the current layout; false when the data ran out.
bool ReadObjectWithTypeTree(Object& object, const TypeTree& storedTree, const dynamic_array<uint8_t>& buffer,
                            uint32_t flags = 0);

using InstanceIDSet = std::set<int, std::less<int>, stl_allocator<int, kMemSerialization>>;

// Adds the referenced object and, recursively, every object reachable through references whose meta flags
// carry 0x40; objects are loaded on demand, unresolvable references are skipped, cycles end.
void CollectDependencies(int instanceID, InstanceIDSet& dependencies);
