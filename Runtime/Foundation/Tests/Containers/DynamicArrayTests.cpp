#include "Runtime/Foundation/Containers/dynamic_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {
std::vector<int> Elements(const dynamic_array<int>& array)
{
    return std::vector<int>(array.begin(), array.end());
}
} // namespace

TEST(DynamicArray, GrowsToTwiceTheCapacityOrWhatIsNeeded)
{
    dynamic_array<int> array;
    std::vector<size_t> capacities;
    for (int i = 0; i < 9; ++i) {
        array.push_back(i);
        capacities.push_back(array.capacity());
    }
    EXPECT_EQ(capacities, (std::vector<size_t>{1, 2, 4, 4, 8, 8, 8, 8, 16}));
    EXPECT_EQ(Elements(array), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));

    array.resize_uninitialized(40); // more than twice the capacity: exactly what is needed
    EXPECT_EQ(array.capacity(), 40u);
    array.reserve(41); // reserve is exact
    EXPECT_EQ(array.capacity(), 41u);
    array.reserve(3);
    EXPECT_EQ(array.capacity(), 41u);
    array.resize_initialized(42, 7);
    EXPECT_EQ(array.capacity(), 82u);
    EXPECT_EQ(array[41], 7);

    array.resize_uninitialized(5);
    array.shrink_to_fit();
    EXPECT_EQ(array.capacity(), 5u);
    EXPECT_EQ(Elements(array), (std::vector<int>{0, 1, 2, 3, 4}));
    array.clear();
    EXPECT_EQ(array.capacity(), 5u);
    array.clear_dealloc();
    EXPECT_EQ(array.capacity(), 0u);
    EXPECT_EQ(array.data(), nullptr);
}

TEST(DynamicArray, CopiesABorrowedBufferOnFirstGrowthAndNeverFreesIt)
{
    // A stack buffer: freeing it, or writing past it, would stop the sanitizer builds.
    int external[3] = {1, 2, 3};
    {
        dynamic_array<int> array;
        array.assign_external(external, external + 3);
        EXPECT_FALSE(array.owns_data());
        EXPECT_EQ(array.data(), external);
        EXPECT_EQ(array.capacity(), 3u);
        array[0] = 10; // writes go to the borrowed buffer until it grows

        array.push_back(4);
        EXPECT_TRUE(array.owns_data());
        EXPECT_NE(array.data(), external);
        EXPECT_EQ(array.capacity(), 6u);
        EXPECT_EQ(Elements(array), (std::vector<int>{10, 2, 3, 4}));
        array[1] = 20;
    }
    EXPECT_EQ(external[0], 10);
    EXPECT_EQ(external[1], 2);

    dynamic_array<int> borrowed;
    borrowed.assign_external(external, external + 3);
    dynamic_array<int> copy(borrowed);
    EXPECT_TRUE(copy.owns_data());
    EXPECT_NE(copy.data(), external);
    dynamic_array<int> moved(std::move(borrowed));
    EXPECT_FALSE(moved.owns_data());
    EXPECT_EQ(moved.data(), external);
    moved.shrink_to_fit(); // an owned block even when the size is unchanged
    EXPECT_TRUE(moved.owns_data());
    EXPECT_EQ(Elements(moved), Elements(copy));

    dynamic_array<int> relabelled;
    relabelled.assign_external(external, external + 3);
    relabelled.set_memory_label(kMemString);
    EXPECT_EQ(relabelled.get_memory_label(), kMemString);
    EXPECT_EQ(relabelled.data(), external);
}

TEST(DynamicArray, InsertsAndErasesIncludingFromItself)
{
    const int start[] = {1, 2, 3};
    dynamic_array<int> array;
    array.assign(start, start + 3);
    array.insert(array.begin() + 1, 9);
    EXPECT_EQ(Elements(array), (std::vector<int>{1, 9, 2, 3}));

    // The source lies inside the array and growth moves the block.
    array.shrink_to_fit();
    array.insert(array.begin(), array.begin() + 1, array.end());
    EXPECT_EQ(Elements(array), (std::vector<int>{9, 2, 3, 1, 9, 2, 3}));

    // The source lies in the tail that the insertion shifts.
    array.reserve(32);
    array.insert(array.begin() + 1, array.begin() + 5, array.end());
    EXPECT_EQ(Elements(array), (std::vector<int>{9, 2, 3, 2, 3, 1, 9, 2, 3}));

    array.push_back(array[0]);
    array.erase(array.begin(), array.begin() + 5);
    EXPECT_EQ(Elements(array), (std::vector<int>{1, 9, 2, 3, 9}));
    array.erase(array.end() - 1);
    array.pop_back();
    EXPECT_EQ(Elements(array), (std::vector<int>{1, 9, 2}));

    dynamic_array<int> other(kMemString);
    other = array;
    EXPECT_EQ(Elements(other), Elements(array));
    EXPECT_NE(other.data(), array.data());
    other.assign(nullptr, nullptr);
    EXPECT_TRUE(other.empty());
}

TEST(DynamicArray, PushingAnElementOfItselfSurvivesGrowth)
{
    dynamic_array<int> array(1, 5);
    for (int i = 0; i < 6; ++i)
        array.push_back(array.back());
    EXPECT_EQ(Elements(array), (std::vector<int>(7, 5)));
}

TEST(DynamicArray, AppendsOfEightByteElementsDoubleAndLeaveABorrowedBufferAlone)
{
    struct Pair
    {
        int32_t first;
        int32_t second;
    };
    static_assert(sizeof(Pair) == 8);
    dynamic_array<Pair> array;
    EXPECT_EQ(array.capacity(), 0u);
    std::vector<size_t> capacities;
    for (int i = 0; i < 5; ++i) {
        array.push_back(Pair{i, -i});
        capacities.push_back(array.capacity());
    }
    EXPECT_EQ(capacities, (std::vector<size_t>{1, 2, 4, 4, 8}));
    EXPECT_EQ(array[4].second, -4);

    Pair external[2] = {{1, 2}, {3, 4}};
    dynamic_array<Pair> borrowed;
    borrowed.assign_external(external, external + 2);
    borrowed.push_back(Pair{5, 6});
    EXPECT_TRUE(borrowed.owns_data());
    EXPECT_EQ(borrowed.capacity(), 4u);
    EXPECT_EQ(borrowed[1].second, 4);
    EXPECT_EQ(borrowed[2].first, 5);
    borrowed[0].first = 99;
    EXPECT_EQ(external[0].first, 1);
    EXPECT_EQ(external[1].second, 4);
}
