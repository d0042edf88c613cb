#pragma once

#include "Runtime/Animation/Evaluation/Blob/BlobTransfer.h"
#include "Runtime/Animation/Evaluation/Blob/OffsetPtr.h"
#include "Runtime/Animation/Evaluation/Values/ValueArray.h"
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Serialize/MathSerializeTraits.h"

#include <cstddef>
#include <cstdint>

class AnimationClip;

// Blend trees: the motion of a controller state. The constant records below lie in the controller's blob with
// their fields in stored order; nodes come in evaluation order (node 0 the root, every child after its parent) and
// leaves name clips by their index in the controller's clip list. Evaluating a tree turns parameter values into a
// flat list of weighted clips and the blended duration, writing into caller-owned records without allocating.
namespace animation {

constexpr uint32_t kBlendTreeNoID = 0xFFFFFFFF; // no parameter, no clip (an inner node)

enum BlendTreeType : uint32_t
{
    Blend1D = 0,
    Blend2DSimpleDirectional = 1,
    Blend2DFreeformDirectional = 2,
    Blend2DFreeformCartesian = 3,
    BlendDirect = 4,
};

struct Blend1dDataConstant
{
    static const char* GetTypeString() { return "Blend1dDataConstant"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferBlobCount(transfer, m_ChildThresholdCount, "m_ChildThresholdCount");
        TransferBlobArray(transfer, m_ChildThresholdArray, m_ChildThresholdCount, "m_ChildThresholdArray");
    }

    uint32_t m_ChildThresholdCount = 0;
    OffsetPtr<float> m_ChildThresholdArray; // one per child, ascending
};

struct MotionNeighborList
{
    static const char* GetTypeString() { return "MotionNeighborList"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferBlobCount(transfer, m_NeighborCount, "m_NeighborCount");
        TransferBlobArray(transfer, m_NeighborArray, m_NeighborCount, "m_NeighborArray");
    }

    uint32_t m_NeighborCount = 0;
    OffsetPtr<uint32_t> m_NeighborArray; // child indices
};

// Pair arrays hold n × n entries for n children, the pair (i, j) at i + j·n.
struct Blend2dDataConstant
{
    static const char* GetTypeString() { return "Blend2dDataConstant"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferBlobCount(transfer, m_ChildPositionCount, "m_ChildPositionCount");
        TransferBlobArray(transfer, m_ChildPositionArray, m_ChildPositionCount, "m_ChildPositionArray");
        TransferBlobCount(transfer, m_ChildMagnitudeCount, "m_ChildMagnitudeCount");
        TransferBlobArray(transfer, m_ChildMagnitudeArray, m_ChildMagnitudeCount, "m_ChildMagnitudeArray");
        TransferBlobCount(transfer, m_ChildPairVectorCount, "m_ChildPairVectorCount");
        TransferBlobArray(transfer, m_ChildPairVectorArray, m_ChildPairVectorCount, "m_ChildPairVectorArray");
        TransferBlobCount(transfer, m_ChildPairAvgMagInvCount, "m_ChildPairAvgMagInvCount");
        TransferBlobArray(transfer, m_ChildPairAvgMagInvArray, m_ChildPairAvgMagInvCount, "m_ChildPairAvgMagInvArray");
        TransferBlobCount(transfer, m_ChildNeighborListCount, "m_ChildNeighborListCount");
        TransferBlobArray(transfer, m_ChildNeighborListArray, m_ChildNeighborListCount, "m_ChildNeighborListArray");
    }

    uint32_t m_ChildPositionCount = 0;
    OffsetPtr<Vector2f> m_ChildPositionArray;
    uint32_t m_ChildMagnitudeCount = 0;
    OffsetPtr<float> m_ChildMagnitudeArray;
    uint32_t m_ChildPairVectorCount = 0;
    OffsetPtr<Vector2f> m_ChildPairVectorArray;
    uint32_t m_ChildPairAvgMagInvCount = 0;
    OffsetPtr<float> m_ChildPairAvgMagInvArray;
    uint32_t m_ChildNeighborListCount = 0;
    OffsetPtr<MotionNeighborList> m_ChildNeighborListArray;
};

struct BlendDirectDataConstant
{
    static const char* GetTypeString() { return "BlendDirectDataConstant"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferBlobCount(transfer, m_ChildBlendEventIDCount, "m_ChildBlendEventIDCount");
        TransferBlobArray(transfer, m_ChildBlendEventIDArray, m_ChildBlendEventIDCount, "m_ChildBlendEventIDArray");
        transfer.Transfer(m_NormalizedBlendValues, "m_NormalizedBlendValues");
        transfer.Align();
    }

    uint32_t m_ChildBlendEventIDCount = 0;
    OffsetPtr<uint32_t> m_ChildBlendEventIDArray; // a parameter ID per child, kBlendTreeNoID for none
    bool m_NormalizedBlendValues = false;
};

struct BlendTreeNodeConstant
{
    static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
    static constexpr int kLayoutVersion = 2;
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    uint32_t m_BlendType = Blend1D;
    uint32_t m_BlendEventID = kBlendTreeNoID;  // the X parameter
    uint32_t m_BlendEventYID = kBlendTreeNoID; // the Y parameter of the 2D kinds
    uint32_t m_ChildCount = 0;
    OffsetPtr<uint32_t> m_ChildIndices;
    OffsetPtr<Blend1dDataConstant> m_Blend1dData;
    OffsetPtr<Blend2dDataConstant> m_Blend2dData;
    OffsetPtr<BlendDirectDataConstant> m_BlendDirectData;
    uint32_t m_ClipID = kBlendTreeNoID;
    float m_Duration = 0.0f; // divides the leaf's time scale
    float m_CycleOffset = 0.0f;
    bool m_Mirror = false;
};

struct BlendTreeConstant
{
    static const char* GetTypeString() { return "BlendTreeConstant"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferBlobCount(transfer, m_NodeCount, "m_NodeCount");
        TransferBlobArray(transfer, m_NodeArray, m_NodeCount, "m_NodeArray");
    }

    uint32_t m_NodeCount = 0;
    OffsetPtr<OffsetPtr<BlendTreeNodeConstant>> m_NodeArray;
};

static_assert(sizeof(Vector2f) == 8 && alignof(Vector2f) == 4, "stored blobs keep two-float positions");
static_assert(sizeof(Blend1dDataConstant) == 8 && alignof(Blend1dDataConstant) == 4,
              "stored blobs keep the Blend1dDataConstant layout");
static_assert(sizeof(MotionNeighborList) == 8 && alignof(MotionNeighborList) == 4,
              "stored blobs keep the MotionNeighborList layout");
static_assert(sizeof(Blend2dDataConstant) == 40 && offsetof(Blend2dDataConstant, m_ChildMagnitudeArray) == 12 &&
                  offsetof(Blend2dDataConstant, m_ChildPairAvgMagInvArray) == 28 &&
                  offsetof(Blend2dDataConstant, m_ChildNeighborListArray) == 36,
              "stored blobs keep the Blend2dDataConstant layout");
static_assert(sizeof(BlendDirectDataConstant) == 12 && offsetof(BlendDirectDataConstant, m_NormalizedBlendValues) == 8,
              "stored blobs keep the BlendDirectDataConstant layout");
static_assert(sizeof(BlendTreeNodeConstant) == 48 && alignof(BlendTreeNodeConstant) == 4 &&
                  offsetof(BlendTreeNodeConstant, m_ChildIndices) == 16 &&
                  offsetof(BlendTreeNodeConstant, m_BlendDirectData) == 28 &&
                  offsetof(BlendTreeNodeConstant, m_ClipID) == 32 && offsetof(BlendTreeNodeConstant, m_Mirror) == 44,
              "stored blobs keep the BlendTreeNodeConstant layout");
static_assert(sizeof(BlendTreeConstant) == 8 && alignof(BlendTreeConstant) == 4,
              "stored blobs keep the BlendTreeConstant layout");

// Version 1 kept a node's 1D thresholds in the node itself; readers of that layout move them into m_Blend1dData.
// A null data pointer is written as an empty record of its kind.
template <typename TransferFunction> void BlendTreeNodeConstant::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kLayoutVersion);
    transfer.Transfer(m_BlendType, "m_BlendType");
    transfer.Transfer(m_BlendEventID, "m_BlendEventID");
    transfer.Transfer(m_BlendEventYID, "m_BlendEventYID");
    TransferBlobCount(transfer, m_ChildCount, "m_ChildCount");
    TransferBlobArray(transfer, m_ChildIndices, m_ChildCount, "m_ChildIndices");
    transfer.Transfer(m_Blend1dData, "m_Blend1dData");
    transfer.Transfer(m_Blend2dData, "m_Blend2dData");
    transfer.Transfer(m_BlendDirectData, "m_BlendDirectData");
    transfer.Transfer(m_ClipID, "m_ClipID");
    transfer.Transfer(m_Duration, "m_Duration");
    transfer.Transfer(m_CycleOffset, "m_CycleOffset");
    transfer.Transfer(m_Mirror, "m_Mirror");
    transfer.Align();
    if constexpr (TransferFunction::kIsReading) {
        if (transfer.IsStoredVersion(1)) {
            EnsureBlobTarget(transfer, m_Blend1dData);
            if (Blend1dDataConstant* data = m_Blend1dData.Get())
                TransferBlobArray(transfer, data->m_ChildThresholdArray, data->m_ChildThresholdCount,
                                  "m_ChildThresholdArray");
        }
    }
}

// Whether a tree from stored data can be evaluated with a clip list of clipCount entries: every node is present and
// of a known kind; child indices lie after their node and inside the tree, with no more children than the nodes
// after it (the scratch of a workspace holds that many); clip IDs are kBlendTreeNoID or below clipCount; the data
// of the node's kind has one entry per child (n × n for the pair arrays; a 2D array the kind does not read may be
// empty) and neighbour indices name children; every array with a count has its elements. On refusal, failedField
// (when given) names the field at fault.
bool ValidateBlendTreeConstant(const BlendTreeConstant& tree, uint32_t clipCount, const char** failedField = nullptr);

// The one-leaf tree of a state that plays a single clip: kind Blend1D, no parameters, no children, duration 1.
// Null when the allocator refuses. DestroyBlendTreeConstant frees it, or any tree whose every array and record is
// a block of its own; null is ignored.
BlendTreeConstant* CreateSingleClipBlendTree(uint32_t clipID, BlobAllocator& allocator);
void DestroyBlendTreeConstant(BlendTreeConstant* tree, BlobAllocator& allocator);

// Where parameters are read: the controller's value descriptions and its live values. Set by the state machine
// before each evaluation.
struct BlendTreeValues
{
    const ValueArrayConstant* m_Constant = nullptr;
    const ValueArray* m_Values = nullptr;
};

// Scratch of one evaluation, for trees of up to m_NodeCount nodes.
struct BlendTreeWorkspace
{
    uint32_t m_NodeCount = 0;
    OffsetPtr<float> m_NodeWeights;
    OffsetPtr<float> m_ChildWeights;    // one node's children at a time
    OffsetPtr<Vector2f> m_ChildVectors; // the input relative to each child of a 2D node
};

// One weighted leaf of an evaluated tree.
struct BlendingClip
{
    float m_Weight = 0.0f;
    int32_t m_ClipID = 0; // -1 marks the first unused slot
    float m_ReciprocalDuration = 1.0f;
    bool m_Mirror = false;
    float m_CycleOffset = 0.0f;
    int32_t m_LeafIndex = 0; // the leaf's position among all leaves of the tree, weighted or not
};

struct BlendTreeOutput
{
    OffsetPtr<BlendingClip> m_BlendingClipArray;
    uint32_t m_MaxBlendedClip = 0; // slots in the array
    float m_Duration = 0.0f;       // the blended duration of the weighted leaves
};

static_assert(sizeof(BlendTreeWorkspace) == 16 && alignof(BlendTreeWorkspace) == 4, "blob records keep 32-bit fields");
static_assert(sizeof(BlendingClip) == 24 && offsetof(BlendingClip, m_LeafIndex) == 20, "plain 32-bit fields");
static_assert(sizeof(BlendTreeOutput) == 12 && alignof(BlendTreeOutput) == 4, "blob records keep 32-bit fields");

// Every Create routine returns null, keeping nothing, when the allocator refuses a block; Destroy ignores null.
BlendTreeValues* CreateBlendTreeValues(BlobAllocator& allocator);
void DestroyBlendTreeValues(BlendTreeValues* values, BlobAllocator& allocator);
BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t nodeCount, BlobAllocator& allocator);
void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, BlobAllocator& allocator);
// leafCount slots, each weight 0, clip 0, reciprocal duration 1, not mirrored, cycle offset 0.
BlendTreeOutput* CreateBlendTreeOutput(uint32_t leafCount, BlobAllocator& allocator);
void DestroyBlendTreeOutput(BlendTreeOutput* output, BlobAllocator& allocator);

struct ClipMuscleConstant;

// One entry of a controller's clip list: the clip and its muscle constant, either null when the clip is missing.
struct ControllerClip
{
    const AnimationClip* m_Clip = nullptr;
    const ClipMuscleConstant* m_MuscleConstant = nullptr;
};

struct ControllerClipList
{
    const ControllerClip* m_Clips = nullptr;
    uint32_t m_Count = 0;
};

// The length in seconds of the clip at clipID: 0 past the list or without a muscle constant.
float ClipLengthOf(const ControllerClipList& clips, uint32_t clipID);

// Fills output from a tree that passed ValidateBlendTreeConstant: the weighted leaves in node order, then a slot
// with clip -1 when there is room, and the blended duration (1 when no leaf has weight). Leaves beyond the output's
// slots still count in the duration, and a workspace made for fewer nodes than the tree has evaluates nothing.
void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeValues& values, BlendTreeOutput& output,
                       BlendTreeWorkspace& workspace, const ControllerClipList& clips);

// The weights of the children of a node of kind Blend1D to Blend2DFreeformCartesian at input (x, y) into
// childWeights (one per child); other kinds clear them. workspace supplies the 2D scratch.
void ComputeChildWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* childWeights, float x,
                         float y);

// A float parameter moving toward its target over time instead of jumping.
struct ValueDamper
{
    float m_DampTime = 0.0f;
    float m_Value = 0.0f;
};

// Moves damper.m_Value toward target by |deltaTime| / (|deltaTime| + damp time), or onto it without a damp time,
// and returns it.
float DampParameter(ValueDamper& damper, float target, float deltaTime);

} // namespace animation
