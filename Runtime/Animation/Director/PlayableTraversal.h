#pragma once

#include "Runtime/Animation/Director/FrameData.h"

#include <cstdint>

class DirectorPlayer;
class Playable;

using PlayableVisitor = void (*)(void* context, Playable* node, Playable* parent, void* a, void* b, void* c);

// The state of one weighted walk, kept on the caller's stack.
struct PlayableTraversal
{
    PlayableVisitor visitor = nullptr;
    // True until a walked node cannot be prepared off the main thread.
    uint8_t allNative = 1;
    // Depends on the set of walked nodes and their versions, not on their order.
    uint64_t topologyHash = 0;
    // Walk playing inputs even at weight 0 (they count in the hash but are not visited).
    uint8_t visitPlaying = 0;
    // The accumulated weight of the node being visited, for visitors that weigh what they do.
    float visitWeight = 0.0f;
};

// Pre-order walk from the root at weight 1.0: a node of positive accumulated weight is visited before its inputs,
// inputs in port order; weights multiply along the path.
void TraversePlayables(PlayableTraversal& traversal, void* context, Playable* root, void* a, void* b, void* c);

// Calls PrepareFrame on every contributing node; returns the topology hash. allNative, when given, receives
// whether every walked node may be prepared off the main thread.
uint64_t ComputePreparePass(const FrameData& data, Playable* root, uint8_t* allNative = nullptr);
// Calls ProcessFrame (output port, frame data, player, null) on every contributing node.
void ComputeProcessPass(const FrameData& data, Playable* root, int32_t outputPort, DirectorPlayer* player);
