#pragma once

#include "Runtime/Foundation/Math/BoneInfluence.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Vector4f.h"
#include "Runtime/Serialize/MathSerializeTraits.h"

// Stored forms of the math records a mesh keeps.

template <> struct SerializeTraits<Vector4f> : FloatComponentsSerializeTraits<4>
{
    static const char* GetTypeString() { return "Vector4f"; }
    template <typename TransferFunction> static void Transfer(Vector4f& data, TransferFunction& transfer)
    {
        TransferComponents({&data.x, &data.y, &data.z, &data.w}, transfer);
    }
};

// Stored row by row ("e<row><column>") from the column-major matrix.
template <> struct SerializeTraits<Matrix4x4f>
{
    static const char* GetTypeString() { return "Matrix4x4f"; }
    static constexpr bool kMayHoldReferences = false;
    template <typename TransferFunction> static void Transfer(Matrix4x4f& data, TransferFunction& transfer)
    {
        static constexpr const char* kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                                   "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(data.Get(row, column), kNames[row * 4 + column]);
    }
};

template <> struct SerializeTraits<BoneInfluence>
{
    static const char* GetTypeString() { return "BoneInfluence"; }
    static constexpr bool kMayHoldReferences = false;
    template <typename TransferFunction> static void Transfer(BoneInfluence& data, TransferFunction& transfer)
    {
        static constexpr const char* kWeights[4] = {"weight[0]", "weight[1]", "weight[2]", "weight[3]"};
        static constexpr const char* kBones[4] = {"boneIndex[0]", "boneIndex[1]", "boneIndex[2]", "boneIndex[3]"};
        for (int index = 0; index < 4; ++index)
            transfer.Transfer(data.weight[index], kWeights[index]);
        for (int index = 0; index < 4; ++index)
            transfer.Transfer(data.boneIndex[index], kBones[index]);
    }
};
