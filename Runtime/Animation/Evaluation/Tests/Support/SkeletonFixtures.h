#pragma once

#include "Runtime/Animation/Evaluation/Skeleton/Skeleton.h"
#include "Runtime/Animation/Evaluation/Tests/Support/CountingBlobAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>

// A skeleton spread over separate region blocks (as a reader leaves it): one node per parent index, identifiers
// 100 + index, node i using axes i when there are that many, axes lengths 1, 2, ...
inline animation::Skeleton* MakeSkeleton(BlobAllocator& allocator, std::initializer_list<int32_t> parents,
                                         uint32_t axesCount)
{
    using namespace animation;
    Skeleton* skeleton = NewBlobElements<Skeleton>(allocator, 1);
    skeleton->m_Count = static_cast<uint32_t>(parents.size());
    if (skeleton->m_Count > 0) {
        skeleton->m_Node.Set(NewBlobElements<Node>(allocator, skeleton->m_Count));
        skeleton->m_ID.Set(NewBlobElements<uint32_t>(allocator, skeleton->m_Count));
    }
    uint32_t index = 0;
    for (int32_t parent : parents) {
        skeleton->m_Node[index].m_ParentId = parent;
        skeleton->m_Node[index].m_AxesId = index < axesCount ? static_cast<int32_t>(index) : -1;
        skeleton->m_ID[index] = 100 + index;
        ++index;
    }
    skeleton->m_AxesCount = axesCount;
    if (axesCount > 0)
        skeleton->m_AxesArray.Set(NewBlobElements<Axes>(allocator, axesCount));
    for (uint32_t axes = 0; axes < axesCount; ++axes) {
        skeleton->m_AxesArray[axes].m_Length = static_cast<float>(axes + 1);
        skeleton->m_AxesArray[axes].m_Limit.m_Min = math::float4(-0.5f, -0.25f, -0.125f, 0.0f);
    }
    return skeleton;
}

// Everything a reader of the skeleton sees, through its offsets.
inline void ExpectSameSkeleton(const animation::Skeleton& expected, const animation::Skeleton& actual)
{
    ASSERT_EQ(expected.m_Count, actual.m_Count);
    ASSERT_EQ(expected.m_AxesCount, actual.m_AxesCount);
    for (uint32_t index = 0; index < expected.m_Count; ++index) {
        EXPECT_EQ(expected.m_Node[index].m_ParentId, actual.m_Node[index].m_ParentId);
        EXPECT_EQ(expected.m_Node[index].m_AxesId, actual.m_Node[index].m_AxesId);
        EXPECT_EQ(expected.m_ID[index], actual.m_ID[index]);
    }
    for (uint32_t index = 0; index < expected.m_AxesCount; ++index) {
        EXPECT_EQ(0, std::memcmp(&expected.m_AxesArray[index], &actual.m_AxesArray[index], sizeof(animation::Axes)));
    }
    EXPECT_TRUE(animation::ValidateSkeleton(actual));
}
