#include "Runtime/Animation/Director/PlayableTraversal.h"

#include "Runtime/Animation/Director/Playable.h"

#include <cstring>

namespace {
constexpr uint64_t kVersionHashFactor = 0x106689D45497FDB5ull;

// Only the bit pattern counts: 0.0, -0.0 and every value with the sign bit set are not positive.
bool HasPositiveWeightBits(float weight)
{
    int32_t bits = 0;
    std::memcpy(&bits, &weight, sizeof(bits));
    return bits > 0;
}

uint64_t HashVersion(uint32_t version)
{
    const uint64_t product = static_cast<uint64_t>(version) * kVersionHashFactor;
    return (product << 1) | (product >> 63);
}

void Visit(PlayableTraversal& traversal, void* context, Playable* node, Playable* parent, float weight, void* a,
           void* b, void* c)
{
    if (!node)
        return;
    if (!parent) {
        traversal.topologyHash = 0;
        traversal.allNative = 1;
    }
    if (traversal.allNative && !node->CanPrepareOffMainThread())
        traversal.allNative = 0;
    if (weight > 0.0f) {
        traversal.visitWeight = weight;
        traversal.visitor(context, node, parent, a, b, c);
    }
    // The inputs' nodes are fetched together rather than one miss after another; only their addresses are used.
    for (const PlayableInput& entry : node->GetConnections().inputs)
        __builtin_prefetch(entry.input);
    // Read by index on every step: a visitor may change the inputs, which can move them to another block.
    for (uint32_t port = 0; port < node->GetInputCount(); ++port) {
        const PlayableInput entry = node->GetConnections().inputs[port];
        // The play state matters only for inputs of no positive weight; asking it of every input would touch each
        // input node once more.
        if (!HasPositiveWeightBits(entry.weight) &&
            !(traversal.visitPlaying && entry.input && entry.input->GetPlayState() == kPlayablePlaying))
            continue;
        const float inputWeight = static_cast<float>(static_cast<double>(entry.weight) * static_cast<double>(weight));
        Visit(traversal, context, entry.input, node, inputWeight, a, b, c);
    }
    traversal.topologyHash ^= HashVersion(node->GetVersion());
}

struct ProcessArguments
{
    int32_t outputPort;
    DirectorPlayer* player;
};

void PrepareVisitor(void* context, Playable* node, Playable* parent, void*, void*, void*)
{
    node->PrepareFrame(*static_cast<const FrameData*>(context), parent);
}

void ProcessVisitor(void* context, Playable* node, Playable*, void* arguments, void*, void*)
{
    const ProcessArguments& process = *static_cast<const ProcessArguments*>(arguments);
    node->ProcessFrame(process.outputPort, *static_cast<const FrameData*>(context), process.player, nullptr);
}
} // namespace

void TraversePlayables(PlayableTraversal& traversal, void* context, Playable* root, void* a, void* b, void* c)
{
    Visit(traversal, context, root, nullptr, 1.0f, a, b, c);
}

uint64_t ComputePreparePass(const FrameData& data, Playable* root, uint8_t* allNative)
{
    PlayableTraversal traversal;
    traversal.visitor = &PrepareVisitor;
    traversal.visitPlaying = 1;
    TraversePlayables(traversal, const_cast<FrameData*>(&data), root, nullptr, nullptr, nullptr);
    if (allNative)
        *allNative = traversal.allNative;
    return traversal.topologyHash;
}

void ComputeProcessPass(const FrameData& data, Playable* root, int32_t outputPort, DirectorPlayer* player)
{
    PlayableTraversal traversal;
    traversal.visitor = &ProcessVisitor;
    ProcessArguments arguments{outputPort, player};
    TraversePlayables(traversal, const_cast<FrameData*>(&data), root, &arguments, nullptr, nullptr);
}
