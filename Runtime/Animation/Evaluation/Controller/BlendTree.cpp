#include "Runtime/Animation/Evaluation/Controller/BlendTree.h"
#include "Runtime/Animation/Evaluation/Blob/RefuseField.h"

#include "Runtime/Animation/Evaluation/Blob/BlobTransfer.h"
#include "Runtime/Animation/Evaluation/Clip/ClipMuscle.h"
#include "Runtime/Animation/Evaluation/Values/ValueArrayOps.h"

#include <algorithm>
#include <cmath>

namespace animation {
namespace {

constexpr float kInversePi = 0.31830987f;

bool IsOrigin(const Vector2f& v)
{
    return v.x == 0.0f && v.y == 0.0f;
}
float Cross(const Vector2f& a, const Vector2f& b)
{
    return a.x * b.y - a.y * b.x;
}
float Length(const Vector2f& v)
{
    return std::sqrt(Dot(v, v));
}

void ClearWeights(float* weights, uint32_t count)
{
    std::fill(weights, weights + count, 0.0f);
}

// Divides by the sum; a sum that is not positive gives every child the same share.
void NormalizeWeights(float* weights, uint32_t count)
{
    float sum = 0.0f;
    for (uint32_t i = 0; i < count; ++i)
        sum += weights[i];
    if (sum <= 0.0f) {
        std::fill(weights, weights + count, 1.0f / float(count));
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
        weights[i] /= sum;
}

// Each child rises from 0 at its neighbours' thresholds to 1 at its own; children at one threshold each get all of it.
void Blend1DWeights(const float* thresholds, uint32_t count, float x, float* weights)
{
    float v = x < thresholds[0] ? thresholds[0] : x;
    v = v > thresholds[count - 1] ? thresholds[count - 1] : v;
    for (uint32_t i = 0; i < count; ++i) {
        const float d = thresholds[i];
        float weight;
        if (v >= d) {
            if (i + 1 == count) {
                weight = 1.0f;
            } else {
                const float f = thresholds[i + 1];
                weight = v > f ? 0.0f : (d == f ? 1.0f : (v - f) / (d - f));
            }
        } else {
            if (i == 0) {
                weight = 1.0f;
            } else {
                const float f = thresholds[i - 1];
                weight = f > v ? 0.0f : (d == f ? 1.0f : (v - f) / (d - f));
            }
        }
        weights[i] = weight;
    }
}

// The two directions around the input share it by its coordinates in their basis; the centre child (or, without
// one, every child) takes what is left.
void SimpleDirectionalWeights(const Vector2f* positions, uint32_t count, const Vector2f& p, float* weights)
{
    ClearWeights(weights, count);
    if (count == 1) {
        weights[0] = 1.0f;
        return;
    }
    if (IsOrigin(p)) {
        for (uint32_t i = 0; i < count; ++i)
            if (IsOrigin(positions[i])) {
                weights[i] = 1.0f;
                return;
            }
        std::fill(weights, weights + count, 1.0f / float(count));
        return;
    }

    int32_t centre = -1, a = -1, b = -1;
    float bestA = -100000.0f, bestB = -100000.0f;
    for (uint32_t i = 0; i < count; ++i) {
        const Vector2f& position = positions[i];
        // A position so near the centre that its length is 0 in floats has no direction either.
        const float length = Length(position);
        if (IsOrigin(position) || length == 0.0f) {
            if (centre >= 0)
                return; // two centres: no blend
            centre = int32_t(i);
            continue;
        }
        const Vector2f u = position * (1.0f / length);
        const float dot = Dot(u, p);
        if (Cross(u, p) > 0.0f) {
            if (dot > bestA) {
                bestA = dot;
                a = int32_t(i);
            }
        } else if (dot > bestB) {
            bestB = dot;
            b = int32_t(i);
        }
    }

    float centreWeight = 1.0f;
    const float det = a >= 0 && b >= 0 ? positions[a].x * positions[b].y - positions[a].y * positions[b].x : 0.0f;
    // Two children in opposite directions span no triangle with the centre: no pair to blend between.
    if (det != 0.0f) {
        const Vector2f& pa = positions[a];
        const Vector2f& pb = positions[b];
        const float wa = (pb.y * p.x - pb.x * p.y) / det;
        const float wb = (pa.x * p.y - pa.y * p.x) / det;
        const float rest = 1.0f - wa - wb;
        if (rest < 0.0f) {
            weights[a] = wa / (wa + wb);
            weights[b] = wb / (wa + wb);
            centreWeight = 0.0f;
        } else if (rest <= 1.0f) {
            weights[a] = wa;
            weights[b] = wb;
            centreWeight = rest;
        }
    }
    if (centre >= 0) {
        weights[centre] = centreWeight;
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
        weights[i] += centreWeight / float(count);
}

struct PairData
{
    const Vector2f* vectors;
    const float* avgMagInv;
    const MotionNeighborList* neighbours;
    uint32_t count;
};

PairData PairDataOf(const Blend2dDataConstant& data, uint32_t count)
{
    return {data.m_ChildPairVectorArray.Get(), data.m_ChildPairAvgMagInvArray.Get(),
            data.m_ChildNeighborListArray.Get(), count};
}

// Gradient bands in polar space: d[i] is the input's (signed angle, magnitude) relative to child i.
float DirectionalInfluence(const PairData& pairs, const Vector2f* positions, const Vector2f* d, bool inputAtOrigin,
                           uint32_t i, uint32_t j)
{
    const size_t pair = i + size_t(j) * pairs.count;
    const Vector2f& v = pairs.vectors[pair];
    const float g = pairs.avgMagInv[pair];
    float a = v.x;
    float b = d[i].x;
    if (IsOrigin(positions[i]))
        a = d[j].x;
    else if (IsOrigin(positions[j]))
        a = d[i].x;
    else if (v.x == 0.0f || inputAtOrigin)
        b = v.x;
    // Two children at one place (stored so) have no band between them: the pair limits neither.
    const float span = a * a + v.y * v.y;
    if (span == 0.0f)
        return 1.0f;
    return 1.0f - (v.y * g * d[i].y + a * b) / span;
}

void FreeformDirectionalWeights(const Blend2dDataConstant& data, uint32_t count, const Vector2f& p, Vector2f* d,
                                float* weights)
{
    const Vector2f* positions = data.m_ChildPositionArray.Get();
    const float* magnitudes = data.m_ChildMagnitudeArray.Get();
    const PairData pairs = PairDataOf(data, count);
    const float r = Length(p);
    const bool inputAtOrigin = IsOrigin(p);
    for (uint32_t i = 0; i < count; ++i) {
        float angle = 0.0f;
        // Lengths whose product is 0 in floats leave the angle undefined, as at the centre.
        if (const float lengths = Length(positions[i]) * r; lengths != 0.0f) {
            const float cosine = Dot(positions[i], p) / lengths;
            angle = std::acos(std::clamp(cosine, -1.0f, 1.0f));
            if (Cross(positions[i], p) < 0.0f)
                angle = -angle;
        }
        d[i] = Vector2f(angle, r - magnitudes[i]);
    }
    for (uint32_t i = 0; i < count; ++i) {
        float weight = 1.0f - std::fabs(d[i].x) * kInversePi;
        const MotionNeighborList& list = pairs.neighbours[i];
        for (uint32_t n = 0; n < list.m_NeighborCount; ++n) {
            const float h = DirectionalInfluence(pairs, positions, d, inputAtOrigin, i, list.m_NeighborArray[n]);
            if (h <= 0.0f) {
                weight = 0.0f;
                break;
            }
            weight = std::min(weight, h);
        }
        weights[i] = weight;
    }
    NormalizeWeights(weights, count);
}

// Gradient bands in the plane: d[i] is the input relative to child i.
void FreeformCartesianWeights(const Blend2dDataConstant& data, uint32_t count, const Vector2f& p, Vector2f* d,
                              float* weights)
{
    const Vector2f* positions = data.m_ChildPositionArray.Get();
    const PairData pairs = PairDataOf(data, count);
    for (uint32_t i = 0; i < count; ++i)
        d[i] = p - positions[i];
    for (uint32_t i = 0; i < count; ++i) {
        float weight = 1.0f;
        const MotionNeighborList& list = pairs.neighbours[i];
        for (uint32_t n = 0; n < list.m_NeighborCount; ++n) {
            const uint32_t j = list.m_NeighborArray[n];
            if (j == i)
                continue;
            const size_t pair = i + size_t(j) * count;
            const float h = 1.0f - Dot(d[i], pairs.vectors[pair]) * pairs.avgMagInv[pair];
            if (h < 0.0f) {
                weight = 0.0f;
                break;
            }
            weight = std::min(weight, h);
        }
        weights[i] = weight;
    }
    // Valid neighbour data keeps the sum positive; a zero sum gets equal weights instead of a division by zero.
    NormalizeWeights(weights, count);
}

// The float at the parameter's index, whatever its type; false when the ID is not among the values or its index is
// outside the float values.
bool ReadParameter(const BlendTreeValues& values, uint32_t id, float& value)
{
    return ReadFloatValue(values.m_Constant, values.m_Values, id, value);
}

// A direct node's children take their own parameters (negative ones as 0); normalised when they add up above 1.
void DirectWeights(const BlendTreeNodeConstant& node, const BlendTreeValues& values, float* weights)
{
    const BlendDirectDataConstant* data = node.m_BlendDirectData.Get();
    if (!data) {
        ClearWeights(weights, node.m_ChildCount);
        return;
    }
    float total = 0.0f;
    for (uint32_t k = 0; k < node.m_ChildCount; ++k) {
        const uint32_t id = data->m_ChildBlendEventIDArray[k];
        float value = 0.0f;
        if (id != kBlendTreeNoID)
            ReadParameter(values, id, value);
        weights[k] = value >= 0.0f ? value : 0.0f;
        total += value;
    }
    if (data->m_NormalizedBlendValues && total > 1.0f && node.m_ChildCount > 0)
        for (uint32_t k = 0; k < node.m_ChildCount; ++k)
            weights[k] /= total;
}

void InnerNodeChildWeights(const BlendTreeNodeConstant& node, const BlendTreeValues& values,
                           BlendTreeWorkspace& workspace, float* weights)
{
    if (node.m_BlendType == BlendDirect) {
        DirectWeights(node, values, weights);
        return;
    }
    const bool twoD = node.m_BlendType >= Blend2DSimpleDirectional && node.m_BlendType <= Blend2DFreeformCartesian;
    float x = 0.0f, y = 0.0f;
    if (!ReadParameter(values, node.m_BlendEventID, x) || (twoD && !ReadParameter(values, node.m_BlendEventYID, y))) {
        ClearWeights(weights, node.m_ChildCount);
        return;
    }
    ComputeChildWeights(node, workspace, weights, x, y);
}

void FillSlot(BlendingClip& slot, const BlendTreeNodeConstant& leaf, float weight, uint32_t leafIndex)
{
    slot.m_Weight = weight;
    slot.m_ClipID = int32_t(leaf.m_ClipID);
    slot.m_ReciprocalDuration = leaf.m_Duration == 0.0f ? 1.0f : 1.0f / leaf.m_Duration;
    slot.m_Mirror = leaf.m_Mirror;
    slot.m_CycleOffset = leaf.m_CycleOffset;
    slot.m_LeafIndex = int32_t(leafIndex);
}

// Refusal reporting: the field at fault, when the caller asked for it.
// An array of count elements whose elements are present when there are any.
template <typename T> bool ArrayPresent(uint32_t count, const OffsetPtr<T>& elements)
{
    return count == 0 || !elements.IsNull();
}

// An array the node's kind reads holds exactly expected elements; one it does not read may also be empty.
template <typename T> bool ArrayMatches(uint32_t count, const OffsetPtr<T>& elements, uint64_t expected, bool read)
{
    if (!ArrayPresent(count, elements))
        return false;
    return count == expected || (!read && count == 0);
}

bool ValidateBlend2dData(const Blend2dDataConstant& data, uint32_t type, uint32_t children, const char** failedField)
{
    const uint64_t pairs = uint64_t(children) * children;
    const bool freeform = type != Blend2DSimpleDirectional;
    if (!ArrayMatches(data.m_ChildPositionCount, data.m_ChildPositionArray, children, true))
        return RefuseField(failedField, "m_ChildPositionArray");
    if (!ArrayMatches(data.m_ChildMagnitudeCount, data.m_ChildMagnitudeArray, children,
                      type == Blend2DFreeformDirectional))
        return RefuseField(failedField, "m_ChildMagnitudeArray");
    if (!ArrayMatches(data.m_ChildPairVectorCount, data.m_ChildPairVectorArray, pairs, freeform))
        return RefuseField(failedField, "m_ChildPairVectorArray");
    if (!ArrayMatches(data.m_ChildPairAvgMagInvCount, data.m_ChildPairAvgMagInvArray, pairs, freeform))
        return RefuseField(failedField, "m_ChildPairAvgMagInvArray");
    if (!ArrayMatches(data.m_ChildNeighborListCount, data.m_ChildNeighborListArray, children, freeform))
        return RefuseField(failedField, "m_ChildNeighborListArray");
    for (uint32_t i = 0; i < data.m_ChildNeighborListCount; ++i) {
        const MotionNeighborList& list = data.m_ChildNeighborListArray[i];
        if (!ArrayPresent(list.m_NeighborCount, list.m_NeighborArray))
            return RefuseField(failedField, "m_NeighborArray");
        for (uint32_t n = 0; n < list.m_NeighborCount; ++n)
            if (list.m_NeighborArray[n] >= children)
                return RefuseField(failedField, "m_NeighborArray");
    }
    return true;
}

// The data of the node's kind has an entry per child; a node without children needs none.
bool ValidateNodeData(const BlendTreeNodeConstant& node, const char** failedField)
{
    const uint32_t children = node.m_ChildCount;
    switch (node.m_BlendType) {
    case Blend1D: {
        const Blend1dDataConstant* data = node.m_Blend1dData.Get();
        if (!data)
            return children == 0 || RefuseField(failedField, "m_Blend1dData");
        if (!ArrayMatches(data->m_ChildThresholdCount, data->m_ChildThresholdArray, children, true))
            return RefuseField(failedField, "m_ChildThresholdArray");
        return true;
    }
    case Blend2DSimpleDirectional:
    case Blend2DFreeformDirectional:
    case Blend2DFreeformCartesian: {
        const Blend2dDataConstant* data = node.m_Blend2dData.Get();
        if (!data)
            return children == 0 || RefuseField(failedField, "m_Blend2dData");
        return ValidateBlend2dData(*data, node.m_BlendType, children, failedField);
    }
    case BlendDirect: {
        const BlendDirectDataConstant* data = node.m_BlendDirectData.Get();
        if (!data)
            return children == 0 || RefuseField(failedField, "m_BlendDirectData");
        if (!ArrayMatches(data->m_ChildBlendEventIDCount, data->m_ChildBlendEventIDArray, children, true))
            return RefuseField(failedField, "m_ChildBlendEventIDArray");
        return true;
    }
    default:
        return RefuseField(failedField, "m_BlendType");
    }
}

} // namespace

void ComputeChildWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* childWeights, float x,
                         float y)
{
    const uint32_t count = node.m_ChildCount;
    if (count == 0)
        return;
    const Vector2f p(x, y);
    const Blend2dDataConstant* data2d = node.m_Blend2dData.Get();
    switch (node.m_BlendType) {
    case Blend1D:
        if (const Blend1dDataConstant* data = node.m_Blend1dData.Get())
            return Blend1DWeights(data->m_ChildThresholdArray.Get(), count, x, childWeights);
        break;
    case Blend2DSimpleDirectional:
        if (data2d)
            return SimpleDirectionalWeights(data2d->m_ChildPositionArray.Get(), count, p, childWeights);
        break;
    case Blend2DFreeformDirectional:
        if (data2d)
            return FreeformDirectionalWeights(*data2d, count, p, workspace.m_ChildVectors.Get(), childWeights);
        break;
    case Blend2DFreeformCartesian:
        if (data2d)
            return FreeformCartesianWeights(*data2d, count, p, workspace.m_ChildVectors.Get(), childWeights);
        break;
    default:
        break;
    }
    ClearWeights(childWeights, count);
}

float ClipLengthOf(const ControllerClipList& clips, uint32_t clipID)
{
    if (!clips.m_Clips || clipID >= clips.m_Count)
        return 0.0f;
    const ClipMuscleConstant* constant = clips.m_Clips[clipID].m_MuscleConstant;
    return constant ? constant->m_StopTime - constant->m_StartTime : 0.0f;
}

void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeValues& values, BlendTreeOutput& output,
                       BlendTreeWorkspace& workspace, const ControllerClipList& clips)
{
    BlendingClip* slots = output.m_BlendingClipArray.Get();
    const uint32_t slotCount = slots ? output.m_MaxBlendedClip : 0;
    for (uint32_t i = 0; i < slotCount; ++i)
        slots[i].m_ClipID = -1;
    output.m_Duration = 1.0f;

    const uint32_t nodeCount = tree.m_NodeCount;
    float* nodeWeights = workspace.m_NodeWeights.Get();
    if (nodeCount == 0 || nodeCount > workspace.m_NodeCount || !nodeWeights)
        return;
    // Only the root starts weighted: a node no parent reaches keeps weight 0 instead of an earlier evaluation's.
    ClearWeights(nodeWeights, nodeCount);
    nodeWeights[0] = 1.0f;

    float* childWeights = workspace.m_ChildWeights.Get();
    uint32_t leafIndex = 0, usedSlots = 0;
    float weightSum = 0.0f, duration = 0.0f;
    for (uint32_t index = 0; index < nodeCount; ++index) {
        const BlendTreeNodeConstant& node = *tree.m_NodeArray[index];
        const float weight = nodeWeights[index];
        if (node.m_ClipID != kBlendTreeNoID) {
            if (weight > 0.0f) {
                if (usedSlots < slotCount)
                    FillSlot(slots[usedSlots++], node, weight, leafIndex);
                duration += std::fabs(ClipLengthOf(clips, node.m_ClipID) * node.m_Duration) * weight;
                weightSum += weight;
            }
            ++leafIndex;
            continue;
        }
        if (node.m_ChildCount == 0)
            continue;
        InnerNodeChildWeights(node, values, workspace, childWeights);
        for (uint32_t k = 0; k < node.m_ChildCount; ++k)
            nodeWeights[node.m_ChildIndices[k]] = childWeights[k] * weight;
    }
    if (weightSum == 0.0f)
        duration = 1.0f;
    else if (weightSum < 1.0f)
        duration /= weightSum;
    output.m_Duration = duration;
}

namespace {
// count default elements into field (left null for 0); false when the allocator refuses.
template <typename T> bool NewArray(OffsetPtr<T>& field, uint32_t count, BlobAllocator& allocator)
{
    if (count == 0)
        return true;
    T* elements = NewBlobElements<T>(allocator, count);
    field.Set(elements);
    return elements != nullptr;
}

template <typename T> void FreeArray(OffsetPtr<T>& field, BlobAllocator& allocator)
{
    allocator.Deallocate(field.Get());
    field.Reset();
}

void DestroyBlend2dData(Blend2dDataConstant* data, BlobAllocator& allocator)
{
    if (!data)
        return;
    for (uint32_t i = 0; i < data->m_ChildNeighborListCount && !data->m_ChildNeighborListArray.IsNull(); ++i)
        FreeArray(data->m_ChildNeighborListArray[i].m_NeighborArray, allocator);
    FreeArray(data->m_ChildPositionArray, allocator);
    FreeArray(data->m_ChildMagnitudeArray, allocator);
    FreeArray(data->m_ChildPairVectorArray, allocator);
    FreeArray(data->m_ChildPairAvgMagInvArray, allocator);
    FreeArray(data->m_ChildNeighborListArray, allocator);
    allocator.Deallocate(data);
}

void DestroyBlendTreeNode(BlendTreeNodeConstant* node, BlobAllocator& allocator)
{
    if (!node)
        return;
    FreeArray(node->m_ChildIndices, allocator);
    if (Blend1dDataConstant* data = node->m_Blend1dData.Get()) {
        FreeArray(data->m_ChildThresholdArray, allocator);
        allocator.Deallocate(data);
    }
    DestroyBlend2dData(node->m_Blend2dData.Get(), allocator);
    if (BlendDirectDataConstant* data = node->m_BlendDirectData.Get()) {
        FreeArray(data->m_ChildBlendEventIDArray, allocator);
        allocator.Deallocate(data);
    }
    allocator.Deallocate(node);
}
} // namespace

BlendTreeConstant* CreateSingleClipBlendTree(uint32_t clipID, BlobAllocator& allocator)
{
    BlendTreeConstant* tree = NewBlobElements<BlendTreeConstant>(allocator, 1);
    if (!tree)
        return nullptr;
    BlendTreeNodeConstant* node = NewBlobElements<BlendTreeNodeConstant>(allocator, 1);
    if (!node || !NewArray(tree->m_NodeArray, 1, allocator)) {
        allocator.Deallocate(node);
        DestroyBlendTreeConstant(tree, allocator);
        return nullptr;
    }
    tree->m_NodeCount = 1;
    tree->m_NodeArray[0].Set(node);
    node->m_ClipID = clipID;
    node->m_Duration = 1.0f;
    return tree;
}

void DestroyBlendTreeConstant(BlendTreeConstant* tree, BlobAllocator& allocator)
{
    if (!tree)
        return;
    for (uint32_t index = 0; index < tree->m_NodeCount && !tree->m_NodeArray.IsNull(); ++index)
        DestroyBlendTreeNode(tree->m_NodeArray[index].Get(), allocator);
    FreeArray(tree->m_NodeArray, allocator);
    allocator.Deallocate(tree);
}

BlendTreeValues* CreateBlendTreeValues(BlobAllocator& allocator)
{
    return NewBlobElements<BlendTreeValues>(allocator, 1);
}

void DestroyBlendTreeValues(BlendTreeValues* values, BlobAllocator& allocator)
{
    allocator.Deallocate(values);
}

BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t nodeCount, BlobAllocator& allocator)
{
    BlendTreeWorkspace* workspace = NewBlobElements<BlendTreeWorkspace>(allocator, 1);
    if (!workspace)
        return nullptr;
    if (!NewArray(workspace->m_NodeWeights, nodeCount, allocator) ||
        !NewArray(workspace->m_ChildWeights, nodeCount, allocator) ||
        !NewArray(workspace->m_ChildVectors, nodeCount, allocator)) {
        DestroyBlendTreeWorkspace(workspace, allocator);
        return nullptr;
    }
    workspace->m_NodeCount = nodeCount;
    return workspace;
}

void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, BlobAllocator& allocator)
{
    if (!workspace)
        return;
    FreeArray(workspace->m_NodeWeights, allocator);
    FreeArray(workspace->m_ChildWeights, allocator);
    FreeArray(workspace->m_ChildVectors, allocator);
    allocator.Deallocate(workspace);
}

BlendTreeOutput* CreateBlendTreeOutput(uint32_t leafCount, BlobAllocator& allocator)
{
    BlendTreeOutput* output = NewBlobElements<BlendTreeOutput>(allocator, 1);
    if (!output)
        return nullptr;
    if (!NewArray(output->m_BlendingClipArray, leafCount, allocator)) {
        DestroyBlendTreeOutput(output, allocator);
        return nullptr;
    }
    output->m_MaxBlendedClip = leafCount;
    return output;
}

void DestroyBlendTreeOutput(BlendTreeOutput* output, BlobAllocator& allocator)
{
    if (!output)
        return;
    FreeArray(output->m_BlendingClipArray, allocator);
    allocator.Deallocate(output);
}

bool ValidateBlendTreeConstant(const BlendTreeConstant& tree, uint32_t clipCount, const char** failedField)
{
    const uint32_t nodeCount = tree.m_NodeCount;
    if (!ArrayPresent(nodeCount, tree.m_NodeArray))
        return RefuseField(failedField, "m_NodeArray");
    for (uint32_t index = 0; index < nodeCount; ++index) {
        const BlendTreeNodeConstant* node = tree.m_NodeArray[index].Get();
        if (!node)
            return RefuseField(failedField, "m_NodeArray");
        // Children lie after their node, so at most the nodes after it: the workspace's child scratch holds them.
        if (!ArrayPresent(node->m_ChildCount, node->m_ChildIndices) || node->m_ChildCount > nodeCount - index - 1)
            return RefuseField(failedField, "m_ChildIndices");
        for (uint32_t k = 0; k < node->m_ChildCount; ++k) {
            const uint32_t child = node->m_ChildIndices[k];
            if (child <= index || child >= nodeCount)
                return RefuseField(failedField, "m_ChildIndices");
        }
        if (node->m_ClipID != kBlendTreeNoID && node->m_ClipID >= clipCount)
            return RefuseField(failedField, "m_ClipID");
        if (!ValidateNodeData(*node, failedField))
            return false;
    }
    return true;
}

float DampParameter(ValueDamper& damper, float target, float deltaTime)
{
    if (damper.m_DampTime > 0.0f) {
        const float step = std::fabs(deltaTime);
        damper.m_Value += (target - damper.m_Value) * step / (step + damper.m_DampTime);
    } else {
        damper.m_Value = target;
    }
    return damper.m_Value;
}

} // namespace animation
