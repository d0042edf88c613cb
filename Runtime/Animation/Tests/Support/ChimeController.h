#pragma once

// A controller of one looping state, "Base.Chime", that plays clip 0: what Animators made in memory play when a
// test needs a state machine without caring for its shape.
#include "Runtime/Animation/Evaluation/Blob/OffsetPtr.h"
#include "Runtime/Animation/Evaluation/Controller/BlendTree.h"
#include "Runtime/Animation/Evaluation/Controller/ControllerConstant.h"
#include "Runtime/Animation/Evaluation/Controller/StateMachineMemory.h"
#include "Runtime/Animation/Evaluation/Tests/Support/ControllerFixtures.h"
#include "Runtime/Foundation/Hash/CRC32.h"

#include <cstdint>

inline uint32_t ChimeStateHash()
{
    return ComputeStringCRC32("Base.Chime");
}

inline animation::ControllerConstant* BuildChimeController(BlobAllocator& allocator, void*)
{
    using namespace controllerfixtures;
    const ParameterLayout parameters = NewParameterLayout({}, allocator);
    StateDescription description;
    description.m_NameID = ComputeStringCRC32("Chime");
    description.m_PathID = ChimeStateHash();
    description.m_FullPathID = ChimeStateHash();
    description.m_Loop = true;
    animation::StateConstant* state =
        NewState({}, {animation::CreateSingleClipBlendTree(0, allocator)}, allocator, description);
    if (!state)
        return nullptr;
    animation::StateMachineConstant* machine =
        animation::NewStateMachineConstant(&state, 1, 0, nullptr, 0, nullptr, 0, 1, allocator);
    animation::LayerConstant* layer = animation::CreateLayerConstant(0, 0, allocator);
    if (!machine || !layer)
        return nullptr;
    return animation::CreateControllerConstant(1, &layer, 1, &machine, parameters.constant, parameters.defaults,
                                               allocator);
}
