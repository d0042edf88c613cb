#include "Runtime/Animation/Director/PlayableTraversal.h"

#include "Runtime/Animation/Director/Playable.h"

namespace {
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
    auto visit = [&](Playable* node, Playable* parent) { traversal.visitor(context, node, parent, a, b, c); };
    TraversePlayablesWith(traversal, visit, root);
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
