#pragma once

#include "Runtime/Animation/Evaluation/Blob/BlobTransfer.h"
#include "Runtime/Animation/Evaluation/Math/float4Transfer.h"

#include <cstddef>
#include <cstdint>

// Every animated value that is not a humanoid muscle: transform positions, rotations and scales, float and integer
// properties and controller parameters. A ValueArrayConstant lays the values out; a ValueArray holds them, one
// typed part per kind, each value at the m_Index its constant entry gives.
namespace animation {

enum ValueType : uint32_t
{
    kFloatValue = 1,
    kIntValue = 3,
    kBoolValue = 4,
    kPositionValue = 6,
    kQuaternionValue = 7,
    kScaleValue = 8,
    kTriggerValue = 9, // lives in the bool part
};

struct ValueConstant
{
    static const char* GetTypeString() { return "ValueConstant"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ID, "m_ID");
        transfer.Transfer(m_TypeID, "m_TypeID");
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_Index, "m_Index");
    }

    uint32_t m_ID = 0;     // CRC-32 of the value's path or attribute
    uint32_t m_TypeID = 0; // CRC-32 of a built-in value name
    uint32_t m_Type = 10;  // a ValueType; other codes are ignored by every operation
    uint32_t m_Index = 0;  // position within the part of its type
};

struct ValueArrayConstant
{
    static const char* GetTypeString() { return "ValueArrayConstant"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferBlobCount(transfer, m_Count, "m_Count");
        TransferBlobArray(transfer, m_ValueArray, m_Count, "m_ValueArray");
    }

    uint32_t m_Count = 0;
    OffsetPtr<ValueConstant> m_ValueArray;
};

struct ValueArray
{
    static const char* GetTypeString() { return "ValueArray"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferBlobCount(transfer, m_BoolCount, "m_BoolCount");
        TransferBlobArray(transfer, m_BoolValues, m_BoolCount, "m_BoolValues");
        transfer.Align();
        TransferBlobCount(transfer, m_IntCount, "m_IntCount");
        TransferBlobArray(transfer, m_IntValues, m_IntCount, "m_IntValues");
        TransferBlobCount(transfer, m_FloatCount, "m_FloatCount");
        TransferBlobArray(transfer, m_FloatValues, m_FloatCount, "m_FloatValues");
        TransferBlobCount(transfer, m_PositionCount, "m_PositionCount");
        TransferBlobArray(transfer, m_PositionValues, m_PositionCount, "m_PositionValues");
        TransferBlobCount(transfer, m_QuaternionCount, "m_QuaternionCount");
        TransferBlobArray(transfer, m_QuaternionValues, m_QuaternionCount, "m_QuaternionValues");
        TransferBlobCount(transfer, m_ScaleCount, "m_ScaleCount");
        TransferBlobArray(transfer, m_ScaleValues, m_ScaleCount, "m_ScaleValues");
    }

    uint32_t m_BoolCount = 0;
    OffsetPtr<bool> m_BoolValues;
    uint32_t m_IntCount = 0;
    OffsetPtr<int32_t> m_IntValues;
    uint32_t m_FloatCount = 0;
    OffsetPtr<float> m_FloatValues;
    uint32_t m_PositionCount = 0;
    OffsetPtr<math::float4> m_PositionValues;
    uint32_t m_QuaternionCount = 0;
    OffsetPtr<math::float4> m_QuaternionValues;
    uint32_t m_ScaleCount = 0;
    OffsetPtr<math::float4> m_ScaleValues;
};

static_assert(sizeof(ValueConstant) == 16 && alignof(ValueConstant) == 4, "stored blobs keep the ValueConstant layout");
static_assert(sizeof(ValueArrayConstant) == 8 && alignof(ValueArrayConstant) == 4,
              "stored blobs keep the ValueArrayConstant layout");
static_assert(sizeof(ValueArray) == 48 && alignof(ValueArray) == 4, "stored blobs keep the ValueArray layout");
static_assert(offsetof(ValueArray, m_FloatValues) == 20 && offsetof(ValueArray, m_ScaleValues) == 44,
              "stored blobs keep the ValueArray layout");

} // namespace animation
