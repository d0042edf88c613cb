#pragma once

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/Rectf.h"
#include "Runtime/Foundation/Math/SphericalHarmonicsL2.h"
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Serialize/SerializeTraits.h"

// The small math values: one "float" child per component, named "x", "y", "z", "w" in memory order. Their
// nodes carry kSmallValueMetaFlag, which the children inherit.
template <int kCount> struct FloatComponentsSerializeTraits
{
    static constexpr bool kMayHoldReferences = false;

    template <typename TransferFunction>
    static void TransferComponents(float* const (&components)[kCount], TransferFunction& transfer)
    {
        static constexpr const char* kNames[] = {"x", "y", "z", "w"};
        transfer.AddMetaFlag(kSmallValueMetaFlag);
        for (int index = 0; index < kCount; ++index)
            transfer.Transfer(*components[index], kNames[index]);
    }
};

template <> struct SerializeTraits<Vector2f> : FloatComponentsSerializeTraits<2>
{
    static const char* GetTypeString() { return "Vector2f"; }
    template <typename TransferFunction> static void Transfer(Vector2f& data, TransferFunction& transfer)
    {
        TransferComponents({&data.x, &data.y}, transfer);
    }
};

template <> struct SerializeTraits<Vector3f> : FloatComponentsSerializeTraits<3>
{
    static const char* GetTypeString() { return "Vector3f"; }
    template <typename TransferFunction> static void Transfer(Vector3f& data, TransferFunction& transfer)
    {
        TransferComponents({&data.x, &data.y, &data.z}, transfer);
    }
};

template <> struct SerializeTraits<Quaternionf> : FloatComponentsSerializeTraits<4>
{
    static const char* GetTypeString() { return "Quaternionf"; }
    template <typename TransferFunction> static void Transfer(Quaternionf& data, TransferFunction& transfer)
    {
        TransferComponents({&data.x, &data.y, &data.z, &data.w}, transfer);
    }
};

template <> struct SerializeTraits<Rectf>
{
    static constexpr bool kMayHoldReferences = false;
    static const char* GetTypeString() { return "Rectf"; }
    template <typename TransferFunction> static void Transfer(Rectf& data, TransferFunction& transfer)
    {
        transfer.AddMetaFlag(kSmallValueMetaFlag);
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.width, "width");
        transfer.Transfer(data.height, "height");
    }
};

// Centre and extent, as meshes, height meshes and bounds of every kind store them.
template <> struct SerializeTraits<AABB>
{
    static const char* GetTypeString() { return "AABB"; }
    static constexpr bool kMayHoldReferences = false;
    template <typename TransferFunction> static void Transfer(AABB& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Center, "m_Center");
        transfer.Transfer(data.m_Extent, "m_Extent");
    }
};

// 27 floats named "sh[ 0]" to "sh[26]" in memory order.
template <> struct SerializeTraits<SphericalHarmonicsL2>
{
    static const char* GetTypeString() { return "SphericalHarmonicsL2"; }
    static constexpr bool kMayHoldReferences = false;
    template <typename TransferFunction> static void Transfer(SphericalHarmonicsL2& data, TransferFunction& transfer)
    {
        static constexpr const char* kNames[SphericalHarmonicsL2::kCoefficientCount] = {
            "sh[ 0]", "sh[ 1]", "sh[ 2]", "sh[ 3]", "sh[ 4]", "sh[ 5]", "sh[ 6]", "sh[ 7]", "sh[ 8]",
            "sh[ 9]", "sh[10]", "sh[11]", "sh[12]", "sh[13]", "sh[14]", "sh[15]", "sh[16]", "sh[17]",
            "sh[18]", "sh[19]", "sh[20]", "sh[21]", "sh[22]", "sh[23]", "sh[24]", "sh[25]", "sh[26]"};
        for (int index = 0; index < SphericalHarmonicsL2::kCoefficientCount; ++index)
            transfer.Transfer(data.sh[index], kNames[index]);
    }
};
