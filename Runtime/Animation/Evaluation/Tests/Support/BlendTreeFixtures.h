#pragma once

#include "Runtime/Animation/Evaluation/Blob/BlobTransfer.h"
#include "Runtime/Animation/Evaluation/Controller/BlendTree.h"
#include "Runtime/Animation/Evaluation/Tests/Support/CountingBlobAllocator.h"

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

// Blend trees written out node by node, each array and record a block of its own (as a reader leaves them), so
// DestroyBlendTreeConstant frees them. Array lengths are taken as given: a description may be inconsistent on
// purpose.
namespace blendtreefixtures {

using namespace animation;

struct NodeDescription
{
    uint32_t type = Blend1D;
    uint32_t eventX = kBlendTreeNoID;
    uint32_t eventY = kBlendTreeNoID;
    std::vector<uint32_t> children;
    std::vector<float> thresholds;
    std::vector<Vector2f> positions;
    std::vector<float> magnitudes;
    std::vector<Vector2f> pairVectors;
    std::vector<float> pairAvgMagInv;
    std::vector<std::vector<uint32_t>> neighbours;
    std::vector<uint32_t> directIDs;
    bool normalized = false;
    bool withoutData = false; // no data record for the node's kind
    uint32_t clipID = kBlendTreeNoID;
    float duration = 1.0f;
    float cycleOffset = 0.0f;
    bool mirror = false;
};

inline NodeDescription Leaf(uint32_t clipID, float duration = 1.0f)
{
    NodeDescription leaf;
    leaf.clipID = clipID;
    leaf.duration = duration;
    return leaf;
}

inline NodeDescription Node1D(uint32_t parameter, std::vector<uint32_t> children, std::vector<float> thresholds)
{
    NodeDescription node;
    node.eventX = parameter;
    node.children = std::move(children);
    node.thresholds = std::move(thresholds);
    return node;
}

inline NodeDescription Node2D(uint32_t type, uint32_t x, uint32_t y, std::vector<uint32_t> children,
                              std::vector<Vector2f> positions)
{
    NodeDescription node;
    node.type = type;
    node.eventX = x;
    node.eventY = y;
    node.children = std::move(children);
    node.positions = std::move(positions);
    return node;
}

inline std::vector<std::vector<uint32_t>> AllOtherChildren(size_t count)
{
    std::vector<std::vector<uint32_t>> lists(count);
    for (size_t i = 0; i < count; ++i)
        for (size_t j = 0; j < count; ++j)
            if (j != i)
                lists[i].push_back(uint32_t(j));
    return lists;
}

// The pair data of gradient bands in polar space: for the pair (i, j) the signed angle from child i to child j
// and their magnitude difference over the average magnitude, and the inverse of that average.
inline void PrecomputeDirectional(NodeDescription& node)
{
    const size_t n = node.positions.size();
    node.magnitudes.assign(n, 0.0f);
    node.pairVectors.assign(n * n, Vector2f());
    node.pairAvgMagInv.assign(n * n, 0.0f);
    for (size_t i = 0; i < n; ++i)
        node.magnitudes[i] = std::hypot(node.positions[i].x, node.positions[i].y);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) {
            const Vector2f& a = node.positions[i];
            const Vector2f& b = node.positions[j];
            const float sum = node.magnitudes[i] + node.magnitudes[j];
            const float g = sum > 0.0f ? 2.0f / sum : 0.0f;
            float angle = 0.0f;
            if (node.magnitudes[i] > 0.0f && node.magnitudes[j] > 0.0f)
                angle = std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y);
            node.pairVectors[i + j * n] = Vector2f(angle, (node.magnitudes[j] - node.magnitudes[i]) * g);
            node.pairAvgMagInv[i + j * n] = g;
        }
    node.neighbours = AllOtherChildren(n);
}

// Gradient bands in the plane: for the pair (i, j) the vector from child i to child j and its inverse squared
// length.
inline void PrecomputeCartesian(NodeDescription& node)
{
    const size_t n = node.positions.size();
    node.pairVectors.assign(n * n, Vector2f());
    node.pairAvgMagInv.assign(n * n, 0.0f);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) {
            const Vector2f v = node.positions[j] - node.positions[i];
            const float squared = v.x * v.x + v.y * v.y;
            node.pairVectors[i + j * n] = v;
            node.pairAvgMagInv[i + j * n] = squared > 0.0f ? 1.0f / squared : 0.0f;
        }
    node.neighbours = AllOtherChildren(n);
}

// size default elements at field (null for 0); false when the allocator refuses.
template <typename T> bool NewArray(OffsetPtr<T>& field, uint32_t& count, size_t size, BlobAllocator& allocator)
{
    count = uint32_t(size);
    if (size == 0)
        return true;
    field.Set(NewBlobElements<T>(allocator, size));
    return !field.IsNull();
}

template <typename T>
bool FillArray(OffsetPtr<T>& field, uint32_t& count, const std::vector<T>& values, BlobAllocator& allocator)
{
    if (!NewArray(field, count, values.size(), allocator))
        return false;
    for (size_t i = 0; i < values.size(); ++i)
        field[i] = values[i];
    return true;
}

inline bool FillNodeData(BlendTreeNodeConstant& node, const NodeDescription& description, BlobAllocator& allocator)
{
    if (description.withoutData)
        return true;
    switch (description.type) {
    case Blend1D: {
        Blend1dDataConstant* data = NewBlobElements<Blend1dDataConstant>(allocator, 1);
        node.m_Blend1dData.Set(data);
        return data &&
               FillArray(data->m_ChildThresholdArray, data->m_ChildThresholdCount, description.thresholds, allocator);
    }
    case Blend2DSimpleDirectional:
    case Blend2DFreeformDirectional:
    case Blend2DFreeformCartesian: {
        Blend2dDataConstant* data = NewBlobElements<Blend2dDataConstant>(allocator, 1);
        node.m_Blend2dData.Set(data);
        if (!data ||
            !FillArray(data->m_ChildPositionArray, data->m_ChildPositionCount, description.positions, allocator) ||
            !FillArray(data->m_ChildMagnitudeArray, data->m_ChildMagnitudeCount, description.magnitudes, allocator) ||
            !FillArray(data->m_ChildPairVectorArray, data->m_ChildPairVectorCount, description.pairVectors,
                       allocator) ||
            !FillArray(data->m_ChildPairAvgMagInvArray, data->m_ChildPairAvgMagInvCount, description.pairAvgMagInv,
                       allocator))
            return false;
        if (!NewArray(data->m_ChildNeighborListArray, data->m_ChildNeighborListCount, description.neighbours.size(),
                      allocator))
            return false;
        for (size_t i = 0; i < description.neighbours.size(); ++i) {
            MotionNeighborList& list = data->m_ChildNeighborListArray[i];
            if (!FillArray(list.m_NeighborArray, list.m_NeighborCount, description.neighbours[i], allocator))
                return false;
        }
        return true;
    }
    case BlendDirect: {
        BlendDirectDataConstant* data = NewBlobElements<BlendDirectDataConstant>(allocator, 1);
        node.m_BlendDirectData.Set(data);
        if (!data)
            return false;
        data->m_NormalizedBlendValues = description.normalized;
        return FillArray(data->m_ChildBlendEventIDArray, data->m_ChildBlendEventIDCount, description.directIDs,
                         allocator);
    }
    default:
        return true;
    }
}

// Null (keeping nothing) when the allocator refuses.
inline BlendTreeConstant* BuildBlendTree(const std::vector<NodeDescription>& nodes, BlobAllocator& allocator)
{
    BlendTreeConstant* tree = NewBlobElements<BlendTreeConstant>(allocator, 1);
    if (!tree)
        return nullptr;
    if (!nodes.empty()) {
        tree->m_NodeArray.Set(NewBlobElements<OffsetPtr<BlendTreeNodeConstant>>(allocator, nodes.size()));
        if (tree->m_NodeArray.IsNull()) {
            DestroyBlendTreeConstant(tree, allocator);
            return nullptr;
        }
        tree->m_NodeCount = uint32_t(nodes.size());
    }
    for (size_t index = 0; index < nodes.size(); ++index) {
        const NodeDescription& description = nodes[index];
        BlendTreeNodeConstant* node = NewBlobElements<BlendTreeNodeConstant>(allocator, 1);
        tree->m_NodeArray[index].Set(node);
        if (!node || !FillArray(node->m_ChildIndices, node->m_ChildCount, description.children, allocator) ||
            !FillNodeData(*node, description, allocator)) {
            DestroyBlendTreeConstant(tree, allocator);
            return nullptr;
        }
        node->m_BlendType = description.type;
        node->m_BlendEventID = description.eventX;
        node->m_BlendEventYID = description.eventY;
        node->m_ClipID = description.clipID;
        node->m_Duration = description.duration;
        node->m_CycleOffset = description.cycleOffset;
        node->m_Mirror = description.mirror;
    }
    return tree;
}

// Float parameters, entry i at float index i, as a controller lays them out.
struct Parameters
{
    ValueArrayConstant* constant = nullptr;
    ValueArray* values = nullptr;
    BlendTreeValues view;
};

inline Parameters MakeParameters(const std::vector<std::pair<uint32_t, float>>& parameters, BlobAllocator& allocator)
{
    Parameters result;
    result.constant = NewBlobElements<ValueArrayConstant>(allocator, 1);
    result.values = NewBlobElements<ValueArray>(allocator, 1);
    if (!result.constant || !result.values)
        return result;
    result.view.m_Constant = result.constant;
    result.view.m_Values = result.values;
    if (parameters.empty())
        return result;
    ValueConstant* entries = NewBlobElements<ValueConstant>(allocator, parameters.size());
    float* floats = NewBlobElements<float>(allocator, parameters.size());
    if (!entries || !floats)
        return result;
    for (size_t i = 0; i < parameters.size(); ++i) {
        entries[i].m_ID = parameters[i].first;
        entries[i].m_Type = kFloatValue;
        entries[i].m_Index = uint32_t(i);
        floats[i] = parameters[i].second;
    }
    result.constant->m_Count = uint32_t(parameters.size());
    result.constant->m_ValueArray.Set(entries);
    result.values->m_FloatCount = uint32_t(parameters.size());
    result.values->m_FloatValues.Set(floats);
    return result;
}

inline void FreeParameters(Parameters& parameters, BlobAllocator& allocator)
{
    if (parameters.constant)
        allocator.Deallocate(parameters.constant->m_ValueArray.Get());
    if (parameters.values)
        allocator.Deallocate(parameters.values->m_FloatValues.Get());
    allocator.Deallocate(parameters.constant);
    allocator.Deallocate(parameters.values);
    parameters = {};
}

} // namespace blendtreefixtures
