#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Threads/AtomicStack.h"

#include <atomic>
#include <cstdint>

class Playable;

// One input port: the child node (null when the port is empty) and its weight.
struct PlayableInput
{
    float weight = 1.0f;
    Playable* input = nullptr;
};

// One output port: the parent node, PlayerOutputSentinel when the node is a root bound to a player, or null when
// the port is free. The float is kept for the record's shape and never read.
struct PlayableOutput
{
    float unused = 0.0f;
    Playable* target = nullptr;
};

// The ports of one node, in a pooled block. A block of size class c starts with room for 4 << c entries in each
// array; the free-list link comes first so the block itself is the stack node.
struct PlayableConnections
{
    AtomicNode freeLink{nullptr};
    int32_t sizeClass = 0;
    dynamic_array<PlayableInput> inputs{kMemDynamicArray};
    dynamic_array<PlayableOutput> outputs{kMemDynamicArray};
};

constexpr int kPlayableConnectionSizeClasses = 5;

inline size_t PlayableConnectionCapacity(int sizeClass)
{
    return size_t{4} << sizeClass;
}

// The process's pool of connection blocks (memory label "Director"): one lock-free free list per size class.
// Acquiring and releasing are safe from any thread; blocks go back to memory only in FreePooledConnections.
struct PlayableConnectionPool
{
    float growthFactor = 1.0f;
    // Set when a block had to be made on demand since the last prewarm.
    std::atomic<int32_t> grew{0};
    std::atomic<int32_t> created[kPlayableConnectionSizeClasses] = {};
    std::atomic<int32_t> inUse[kPlayableConnectionSizeClasses] = {};
    AtomicStack freeLists[kPlayableConnectionSizeClasses];
};

PlayableConnectionPool& GetPlayableConnectionPool();

// A block of the size class with both port arrays empty; null when memory runs out or the class is not 0 to 4.
PlayableConnections* AcquireConnections(int sizeClass);
// Room for more inputs: a block of class 4 doubles its arrays in place and is returned; any other moves to a block of
// the next class (the old one goes back to the pool). Null, with the block left as it was, when memory runs out.
PlayableConnections* GrowConnections(PlayableConnections* block);
void ReleaseConnections(PlayableConnections* block);
// Once per frame: when a block was made on demand since the last call, every class that has blocks and whose free
// list ran dry gets floor(created x growth factor) new ones.
void PrewarmConnections();
// Frees every block on the free lists (blocks in use stay); the director manager's destruction.
void FreePooledConnections();
