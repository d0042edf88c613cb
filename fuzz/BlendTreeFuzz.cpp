// Blend trees come from controller data: build a tree from the bytes (bounded node, child and array counts, with
// child indices, array lengths, neighbour indices, clip IDs and kinds that may be wrong), validate it, and evaluate
// an accepted tree with parameter values from the bytes, checking what the output may hold.
#include "Runtime/Animation/Evaluation/Clip/ClipMuscle.h"
#include "Runtime/Animation/Evaluation/Tests/Support/BlendTreeFixtures.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace blendtreefixtures;

namespace {
constexpr uint32_t kMaxNodes = 16;
constexpr uint32_t kMaxChildren = 6;
constexpr uint32_t kParameterCount = 4;
constexpr uint32_t kParameterIDs[kParameterCount + 1] = {0x100, 0x200, 0x300, 0x400, kBlendTreeNoID};

// Reads the bytes in order; zeros once they run out.
class ByteReader
{
public:
    ByteReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    uint8_t Byte() { return m_Position < m_Size ? m_Data[m_Position++] : 0; }
    uint32_t Below(uint32_t bound) { return bound == 0 ? 0 : Byte() % bound; }
    // Mostly small values in steps of 1/16; a byte from 0xF0 up takes the next four bytes as they are (NaN,
    // infinities, denormals).
    float Float()
    {
        const uint8_t selector = Byte();
        if (selector < 0xF0)
            return (float(selector) - 120.0f) / 16.0f;
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits = bits << 8 | Byte();
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }
    uint32_t Parameter() { return kParameterIDs[Below(kParameterCount + 1)]; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
};

template <typename T, typename Read> std::vector<T> ReadArray(size_t count, Read read)
{
    std::vector<T> values(count);
    for (T& value : values)
        value = read();
    return values;
}

// flags: 1 mirror, 2 normalised, 4 no data record, 8 array lengths from the bytes, 16 raw child indices, 32 pair
// data computed from the positions.
NodeDescription ReadNode(ByteReader& reader, uint32_t index, uint32_t nodeCount)
{
    NodeDescription node;
    node.type = reader.Below(6);
    const uint8_t flags = reader.Byte();
    const uint8_t clip = reader.Byte();
    node.clipID = clip == 0xFF ? kBlendTreeNoID : clip % 10;
    node.eventX = reader.Parameter();
    node.eventY = reader.Parameter();
    node.mirror = flags & 1;
    node.normalized = flags & 2;
    node.withoutData = flags & 4;
    const uint32_t children = reader.Below(kMaxChildren + 1);
    const uint32_t after = nodeCount - index - 1;
    for (uint32_t k = 0; k < children; ++k)
        node.children.push_back((flags & 16) || after == 0 ? reader.Below(nodeCount + 1)
                                                           : index + 1 + reader.Below(after));

    const size_t n = children;
    auto length = [&](size_t expected) { return (flags & 8) ? reader.Below(uint32_t(n * n + 2)) : expected; };
    auto readFloat = [&] { return reader.Float(); };
    auto readVector = [&] {
        const float x = reader.Float();
        return Vector2f(x, reader.Float());
    };
    node.thresholds = ReadArray<float>(length(n), readFloat);
    node.positions = ReadArray<Vector2f>(length(n), readVector);
    if ((flags & 32) && node.type == Blend2DFreeformCartesian) {
        PrecomputeCartesian(node);
    } else if (flags & 32) {
        PrecomputeDirectional(node);
    } else {
        node.magnitudes = ReadArray<float>(length(n), readFloat);
        node.pairVectors = ReadArray<Vector2f>(length(n * n), readVector);
        node.pairAvgMagInv = ReadArray<float>(length(n * n), readFloat);
        node.neighbours.resize(length(n));
        for (std::vector<uint32_t>& list : node.neighbours)
            list = ReadArray<uint32_t>(reader.Below(4), [&] { return reader.Below(uint32_t(n + 1)); });
    }
    node.directIDs = ReadArray<uint32_t>(length(n), [&] { return reader.Parameter(); });
    node.duration = reader.Float();
    node.cycleOffset = reader.Float();
    return node;
}

[[noreturn]] void Fail()
{
    __builtin_trap();
}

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
