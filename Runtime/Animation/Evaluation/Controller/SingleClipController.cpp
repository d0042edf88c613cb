#include "Runtime/Animation/Evaluation/Controller/SingleClipController.h"

#include "Runtime/Animation/Evaluation/Controller/BlendTree.h"
#include "Runtime/Animation/Evaluation/Controller/StateMachineMemory.h"
#include "Runtime/Animation/Evaluation/Values/ValueArrayOps.h"
#include "Runtime/Foundation/Hash/CRC32.h"

namespace animation {
namespace {

// What the builder has made so far, given back together when a later block is refused.
struct SingleClipPieces
{
    BlendTreeConstant* tree = nullptr;
    StateConstant* state = nullptr;
    StateMachineConstant* stateMachine = nullptr;
    LayerConstant* layer = nullptr;
    ValueArrayConstant* values = nullptr;
    ValueArray* defaults = nullptr;

    void Free(BlobAllocator& allocator)
    {
        DestroyValueArray(defaults, allocator);
        DestroyValueArrayConstant(values, allocator);
        allocator.Deallocate(layer);
        FreeStateOrMachineConstant(stateMachine, allocator);
        FreeStateOrMachineConstant(state, allocator);
        DestroyBlendTreeConstant(tree, allocator);
    }
};

StateConstant* NewSingleClipState(uint32_t nameHash, BlendTreeConstant* tree, BlobAllocator& allocator)
{
    StateDescription description;
    description.blendTrees = &tree;
    description.motionSetCount = 1;
    description.m_NameID = nameHash;
    description.m_PathID = nameHash;
    description.m_FullPathID = nameHash;
    description.m_Loop = true;
    return NewStateConstant(description, allocator);
}

ValueArrayConstant* CopyValueLayout(const ControllerConstant& source, BlobAllocator& allocator)
{
    const ValueArrayConstant* values = source.m_Values.Get();
    return values ? CloneValueArrayConstant(*values, values->m_Count, allocator)
                  : NewBlobElements<ValueArrayConstant>(allocator, 1);
}

} // namespace

ControllerConstant* BuildSingleClipController(const char* clipName, const ControllerConstant* source,
                                              BlobAllocator& allocator)
{
    if (!source)
        return nullptr;
    const uint32_t nameHash = ComputeStringCRC32(clipName ? clipName : "");
    SingleClipPieces pieces;
    pieces.tree = CreateSingleClipBlendTree(0, allocator);
    if (pieces.tree)
        pieces.state = NewSingleClipState(nameHash, pieces.tree, allocator);
    if (pieces.state)
        pieces.stateMachine = NewStateMachineConstant(&pieces.state, 1, 0, nullptr, 0, nullptr, 0, 1, allocator);
    if (pieces.stateMachine)
        pieces.layer = CreateLayerConstant(0, 0, allocator);
    if (pieces.layer) {
        pieces.layer->m_BodyMask = human::kFullHumanPoseMask;
        pieces.values = CopyValueLayout(*source, allocator);
    }
    if (pieces.values)
        pieces.defaults = CreateValueArray(*pieces.values, allocator);
    ControllerConstant* constant = nullptr;
    if (pieces.defaults) {
        if (const ValueArray* sourceDefaults = source->m_DefaultValues.Get())
            CopyValueArray(*sourceDefaults, *pieces.defaults);
        constant = CreateControllerConstant(1, &pieces.layer, 1, &pieces.stateMachine, pieces.values, pieces.defaults,
                                            allocator);
    }
    if (!constant)
        pieces.Free(allocator);
    return constant;
}

void DestroySingleClipController(ControllerConstant* constant, BlobAllocator& allocator)
{
    if (!constant)
        return;
    SingleClipPieces pieces;
    pieces.layer = constant->m_LayerCount > 0 ? constant->m_LayerArray[0].Get() : nullptr;
    pieces.stateMachine = constant->m_StateMachineCount > 0 ? constant->m_StateMachineArray[0].Get() : nullptr;
    if (pieces.stateMachine && pieces.stateMachine->m_StateConstantCount > 0)
        pieces.state = pieces.stateMachine->m_StateConstantArray[0].Get();
    if (pieces.state && pieces.state->m_BlendTreeConstantCount > 0)
        pieces.tree = pieces.state->m_BlendTreeConstantArray[0].Get();
    pieces.values = constant->m_Values.Get();
    pieces.defaults = constant->m_DefaultValues.Get();
    DestroyControllerConstant(constant, allocator);
    pieces.Free(allocator);
}

} // namespace animation
