#pragma once

#include "Runtime/Animation/Director/FrameData.h"
#include "Runtime/Animation/Director/Playable.h"

#include <cstdint>
#include <cstring>

class DirectorPlayer;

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

namespace playabletraversal {
// Only the bit pattern counts: 0.0, -0.0 and every value with the sign bit set are not positive.
inline bool HasPositiveWeightBits(float weight)
{
    int32_t bits = 0;
    std::memcpy(&bits, &weight, sizeof(bits));
    return bits > 0;
}

inline uint64_t HashVersion(uint32_t version)
{
    const uint64_t product = static_cast<uint64_t>(version) * 0x106689D45497FDB5ull;
    return (product << 1) | (product >> 63);
}

// Whether the walk goes down the input: of positive weight, or playing when the walk asks for that. The play state
// matters only for inputs of no positive weight; asking it of every input would touch each input node once more.
inline bool WalksInput(const PlayableTraversal& traversal, const PlayableInput& entry)
{
    return HasPositiveWeightBits(entry.weight) ||
           (traversal.visitPlaying && entry.input && entry.input->GetPlayState() == kPlayablePlaying);
}

// The accumulated weight of an input walked from a node of the given weight.
inline float InputWeight(const PlayableInput& entry, float weight)
{
    return static_cast<float>(static_cast<double>(entry.weight) * static_cast<double>(weight));
}

template <typename Visit>
void Walk(PlayableTraversal& traversal, Visit& visit, Playable* node, Playable* parent, float weight);

// The rest of a node's walk once it was visited: its inputs from firstPort on, then its version into the hash.
template <typename Visit>
void WalkInputsFrom(PlayableTraversal& traversal, Visit& visit, Playable* node, float weight, uint32_t firstPort)
{
    // The inputs' nodes are fetched together rather than one miss after another; only their addresses are used.
    for (const PlayableInput& entry : node->GetConnections().inputs)
        __builtin_prefetch(entry.input);
    // Read by index on every step: a visitor may change the inputs, which can move them to another block.
    for (uint32_t port = firstPort; port < node->GetInputCount(); ++port) {
        const PlayableInput entry = node->GetConnections().inputs[port];
        if (WalksInput(traversal, entry))
            Walk(traversal, visit, entry.input, node, InputWeight(entry, weight));
    }
    traversal.topologyHash ^= HashVersion(node->GetVersion());
}

template <typename Visit>
void Walk(PlayableTraversal& traversal, Visit& visit, Playable* node, Playable* parent, float weight)
{
    if (!node)
        return;
    if (traversal.allNative && !node->CanPrepareOffMainThread())
        traversal.allNative = 0;
    if (weight > 0.0f) {
        traversal.visitWeight = weight;
        visit(node, parent);
    }
    WalkInputsFrom(traversal, visit, node, weight, 0);
}
} // namespace playabletraversal

// The walk below with a visitor called as visit(node, parent), inlined where the walk runs every frame.
template <typename Visit> void TraversePlayablesWith(PlayableTraversal& traversal, Visit& visit, Playable* root)
{
    traversal.topologyHash = 0;
    traversal.allNative = 1;
    playabletraversal::Walk(traversal, visit, root, nullptr, 1.0f);
}

// Pre-order walk from the root at weight 1.0: a node of positive accumulated weight is visited before its inputs,
// inputs in port order; weights multiply along the path.
void TraversePlayables(PlayableTraversal& traversal, void* context, Playable* root, void* a, void* b, void* c);

// Calls PrepareFrame on every contributing node; returns the topology hash. allNative, when given, receives
// whether every walked node may be prepared off the main thread.
uint64_t ComputePreparePass(const FrameData& data, Playable* root, uint8_t* allNative = nullptr);
// Calls ProcessFrame (output port, frame data, player, null) on every contributing node.
void ComputeProcessPass(const FrameData& data, Playable* root, int32_t outputPort, DirectorPlayer* player);
