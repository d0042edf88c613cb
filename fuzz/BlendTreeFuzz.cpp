// Blend trees come from controller data: build a tree from the bytes (bounded node, child and array counts, with
// child indices, array lengths, neighbour indices, clip IDs and kinds that may be wrong), validate it, and evaluate
// an accepted tree with parameter values from the bytes, checking what the output may hold.
#include "Runtime/Animation/Evaluation/Clip/ClipMuscle.h"
#include "fuzz/AnimationFuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace animationfuzz;

namespace {
// What any evaluation may report: used slots first, each naming a clip of the list at a positive weight and a
// later leaf than the slot before; a duration of 1 when no leaf has weight.
void CheckOutput(const BlendTreeOutput& output, uint32_t clipCount, uint32_t leafCount)
{
    int32_t previousLeaf = -1;
    uint32_t used = 0;
    for (; used < output.m_MaxBlendedClip && output.m_BlendingClipArray[used].m_ClipID != -1; ++used) {
        const BlendingClip& slot = output.m_BlendingClipArray[used];
        if (uint32_t(slot.m_ClipID) >= clipCount || !(slot.m_Weight > 0.0f) || slot.m_LeafIndex <= previousLeaf ||
            uint32_t(slot.m_LeafIndex) >= leafCount)
            Fail();
        previousLeaf = slot.m_LeafIndex;
    }
    for (uint32_t i = used; i < output.m_MaxBlendedClip; ++i)
        if (output.m_BlendingClipArray[i].m_ClipID != -1)
            Fail();
    if (used == 0 && output.m_MaxBlendedClip > 0 && output.m_Duration != 1.0f)
        Fail();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ByteReader reader(data, size);
    const uint32_t nodeCount = reader.Below(kMaxNodes + 1);
    const uint32_t clipCount = reader.Below(8);
    const uint8_t recordFlags = reader.Byte();
    std::vector<std::pair<uint32_t, float>> parameters;
    for (uint32_t p = 0; p < kParameterCount; ++p)
        parameters.push_back({kParameterIDs[p], reader.Float()});

    CountingBlobAllocator allocator;
    std::vector<ControllerClip> clips(clipCount);
    for (ControllerClip& clip : clips) {
        if (reader.Byte() & 1)
            continue; // a missing clip
        ClipMuscleConstant* constant = NewBlobElements<ClipMuscleConstant>(allocator, 1);
        if (!constant)
            return 0;
        constant->m_StartTime = reader.Float();
        constant->m_StopTime = reader.Float();
        clip.m_MuscleConstant = constant;
    }
    std::vector<NodeDescription> nodes;
    uint32_t leafCount = 0;
    for (uint32_t index = 0; index < nodeCount; ++index) {
        nodes.push_back(ReadNode(reader, index, nodeCount));
        leafCount += nodes.back().clipID != kBlendTreeNoID ? 1 : 0;
    }

    BlendTreeConstant* tree = BuildBlendTree(nodes, allocator);
    Parameters values = MakeParameters(parameters, allocator);
    if (tree && values.values && ValidateBlendTreeConstant(*tree, clipCount)) {
        // Records sized for the tree, or (flags 1 and 2) for fewer nodes or leaves than it has.
        const uint32_t workspaceNodes = (recordFlags & 1) && nodeCount > 0 ? nodeCount - 1 : nodeCount;
        const uint32_t slots = (recordFlags & 2) && leafCount > 0 ? leafCount - 1 : leafCount;
        BlendTreeWorkspace* workspace = CreateBlendTreeWorkspace(workspaceNodes, allocator);
        BlendTreeOutput* output = CreateBlendTreeOutput(slots, allocator);
        if (workspace && output) {
            const ControllerClipList list{clips.data(), clipCount};
            for (int pass = 0; pass < 3; ++pass) {
                EvaluateBlendTree(*tree, values.view, *output, *workspace, list);
                CheckOutput(*output, clipCount, leafCount);
                for (uint32_t p = 0; p < kParameterCount; ++p)
                    values.values->m_FloatValues[p] = reader.Float();
            }
        }
        DestroyBlendTreeOutput(output, allocator);
        DestroyBlendTreeWorkspace(workspace, allocator);
    }
    FreeParameters(values, allocator);
    DestroyBlendTreeConstant(tree, allocator);
    for (ControllerClip& clip : clips)
        allocator.Deallocate(const_cast<ClipMuscleConstant*>(clip.m_MuscleConstant));
    if (allocator.LiveBlocks() != 0)
        Fail();
    return 0;
}
