#pragma once

#include "Runtime/Animation/Evaluation/Blob/BlobTransfer.h"
#include "Runtime/Animation/Evaluation/Math/float4Transfer.h"
#include "Runtime/Animation/Evaluation/Skeleton/Xform.h"

#include <cstddef>
#include <cstdint>

namespace animation {
struct Node
{
    static const char* GetTypeString() { return "Node"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ParentId, "m_ParentId");
        transfer.Transfer(m_AxesId, "m_AxesId");
    }

    int32_t m_ParentId = -1; // -1 for a root
    int32_t m_AxesId = -1;   // -1 when the node has no axes
};

// The default limit has its minimum above its maximum; stored data replaces it.
struct Limit
{
    static const char* GetTypeString() { return "Limit"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Min, "m_Min");
        transfer.Transfer(m_Max, "m_Max");
    }

    math::float4 m_Min{1.0f, 1.0f, 1.0f, 1.0f};
    math::float4 m_Max{-1.0f, -1.0f, -1.0f, -1.0f};
};

struct Axes
{
    static const char* GetTypeString() { return "Axes"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_PreQ, "m_PreQ");
        transfer.Transfer(m_PostQ, "m_PostQ");
        transfer.Transfer(m_Sgn, "m_Sgn");
        transfer.Transfer(m_Limit, "m_Limit");
        transfer.Transfer(m_Length, "m_Length");
        transfer.Transfer(m_Type, "m_Type");
    }

    math::float4 m_PreQ{0.0f, 0.0f, 0.0f, 1.0f};
    math::float4 m_PostQ{0.0f, 0.0f, 0.0f, 1.0f};
    math::float4 m_Sgn{1.0f, 1.0f, 1.0f, 1.0f};
    Limit m_Limit;
    float m_Length = 1.0f;
    uint32_t m_Type = 3;
};

// Nodes in hierarchy order: a parent before its children, node 0 the root. Read it only after ValidateSkeleton.
struct Skeleton
{
    static const char* GetTypeString() { return "Skeleton"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    uint32_t m_Count = 0;
    OffsetPtr<Node> m_Node;
    OffsetPtr<uint32_t> m_ID;
    uint32_t m_AxesCount = 0;
    OffsetPtr<Axes> m_AxesArray;
};

// One transform per node of the skeleton it belongs to.
struct SkeletonPose
{
    static const char* GetTypeString() { return "SkeletonPose"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferBlobCount(transfer, m_Count, "m_Count");
        TransferBlobArray(transfer, m_X, m_Count, "m_X");
    }

    uint32_t m_Count = 0;
    OffsetPtr<xform> m_X;
};

static_assert(sizeof(Node) == 8 && alignof(Node) == 4, "stored blobs keep the Node layout");
static_assert(sizeof(Limit) == 32 && alignof(Limit) == 16, "stored blobs keep the Limit layout");
static_assert(sizeof(Axes) == 96 && alignof(Axes) == 16, "stored blobs keep the Axes layout");
static_assert(offsetof(Axes, m_Limit) == 48 && offsetof(Axes, m_Length) == 80 && offsetof(Axes, m_Type) == 84,
              "stored blobs keep the Axes layout");
static_assert(sizeof(Skeleton) == 20 && alignof(Skeleton) == 4, "stored blobs keep the Skeleton layout");
static_assert(offsetof(Skeleton, m_Node) == 4 && offsetof(Skeleton, m_ID) == 8 &&
                  offsetof(Skeleton, m_AxesCount) == 12 && offsetof(Skeleton, m_AxesArray) == 16,
              "stored blobs keep the Skeleton layout");
static_assert(sizeof(SkeletonPose) == 8 && alignof(SkeletonPose) == 4, "stored blobs keep the SkeletonPose layout");

// The stored form keeps no counts: "m_Node" and "m_ID" each give their length and the later read wins. Stored
// skeletons carry equal lengths; an array whose length differs from the count (or that was not stored) is dropped,
// so ValidateSkeleton refuses the record instead of leaving one array shorter than the count.
template <typename TransferFunction> void Skeleton::Transfer(TransferFunction& transfer)
{
    TransferBlobCount(transfer, m_Count, "m_Count");
    if constexpr (TransferFunction::kIsReading) {
        uint32_t nodeCount = m_Count;
        uint32_t idCount = m_Count;
        TransferBlobArray(transfer, m_Node, nodeCount, "m_Node");
        const bool idsStored = TransferBlobArray(transfer, m_ID, idCount, "m_ID");
        m_Count = idsStored ? idCount : nodeCount;
        if (nodeCount != m_Count)
            m_Node.Reset();
        if (idCount != m_Count)
            m_ID.Reset();
    } else {
        TransferBlobArray(transfer, m_Node, m_Count, "m_Node");
        TransferBlobArray(transfer, m_ID, m_Count, "m_ID");
    }
    TransferBlobCount(transfer, m_AxesCount, "m_AxesCount");
    TransferBlobArray(transfer, m_AxesArray, m_AxesCount, "m_AxesArray");
}

// Whether a skeleton read from stored data can be walked: both node arrays hold m_Count entries, every parent
// index is -1 or below its node, and every axes index is -1 or inside the axes array.
bool ValidateSkeleton(const Skeleton& skeleton);
} // namespace animation
