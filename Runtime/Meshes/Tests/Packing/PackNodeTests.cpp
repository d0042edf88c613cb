#include "Runtime/Meshes/PackNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <pthread.h>
#include <set>
#include <utility>
#include <vector>

namespace pack_node_tests {

TEST(PackNodeTest, RequestOfTheRootsSizeTakesTheRootOnce)
{
    PackNode root(0, 0, 64, 32);
    EXPECT_EQ(root.Insert(64, 32, 0, false), &root);
    EXPECT_TRUE(root.used);
    EXPECT_EQ(root.child[0], nullptr);
    EXPECT_EQ(root.Insert(64, 32, 0, false), nullptr);
    EXPECT_EQ(root.Insert(1, 1, 0, false), nullptr);
}

TEST(PackNodeTest, HalfAPixelOverAFreeLeafStillFits)
{
    const struct
    {
        float width, height, padding;
        bool fits;
    } cases[] = {
        {10.4f, 10.0f, 0, true},  {10.0f, 10.4f, 0, true}, {10.6f, 10.0f, 0, false},
        {10.0f, 10.6f, 0, false}, {8.4f, 8.0f, 2, true},   {8.6f, 8.0f, 2, false},
    };
    for (const auto& c : cases) {
        PackNode root(0, 0, 10, 10);
        PackNode* node = root.Insert(c.width, c.height, c.padding, false);
        EXPECT_EQ(node != nullptr, c.fits) << c.width << " x " << c.height << " padding " << c.padding;
    }
}

TEST(PackNodeTest, PaddingAndAlignToFourCutWhereTheStepsSay)
{
    PackNode root(0, 0, 64, 64);
    PackNode* node = root.Insert(10, 10, 2, true);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->x, 0.0f);
    EXPECT_EQ(node->y, 0.0f);
    // Horizontal cut at 12: a 64 x 12 strip over the rest from y = 12.
    ASSERT_NE(root.child[0], nullptr);
    const PackNode& strip = *root.child[0];
    const PackNode& below = *root.child[1];
    EXPECT_EQ(std::make_pair(strip.width, strip.height), std::make_pair(64.0f, 12.0f));
    EXPECT_EQ(std::make_pair(below.y, below.height), std::make_pair(12.0f, 52.0f));
    EXPECT_EQ(below.width, 64.0f);
    // The strip is cut vertically at 12 and its 12 x 12 first child is taken.
    ASSERT_NE(strip.child[0], nullptr);
    EXPECT_EQ(strip.child[0], node);
    EXPECT_EQ(std::make_pair(node->width, node->height), std::make_pair(12.0f, 12.0f));
    EXPECT_TRUE(node->used);
    EXPECT_EQ(std::make_pair(strip.child[1]->x, strip.child[1]->width), std::make_pair(12.0f, 52.0f));
    // A cut rounds up to four while the first child keeps the request plus padding: 5 + 2 leaves a gap to 8.
    PackNode aligned(0, 0, 64, 64);
    aligned.Insert(5, 5, 2, true);
    EXPECT_EQ(aligned.child[0]->height, 7.0f);
    EXPECT_EQ(aligned.child[1]->y, 8.0f);
}

TEST(PackNodeTest, PlacementsNeverOverlapAndUsedLeavesNeverReturn)
{
    PackNode root(0, 0, 32, 32);
    std::set<PackNode*> seen;
    std::set<std::pair<int, int>> covered;
    int placed = 0;
    for (int i = 0; i < 200; ++i) {
        const float side = float(1 + i % 5);
        PackNode* node = root.Insert(side, side, 0, false);
        if (!node)
            continue;
        ++placed;
        EXPECT_TRUE(seen.insert(node).second) << "leaf returned twice";
        for (int py = 0; py < int(side); ++py)
            for (int px = 0; px < int(side); ++px)
                EXPECT_TRUE(covered.insert({int(node->x) + px, int(node->y) + py}).second);
        EXPECT_LE(node->x + side, 32.0f);
        EXPECT_LE(node->y + side, 32.0f);
    }
    EXPECT_GT(placed, 40);
}

TEST(PackNodeTest, CutsFallOnWholePixelsSoAFractionReachesIntoTheNeighbour)
{
    PackNode root(0, 0, 4, 1);
    PackNode* wide = root.Insert(1.0625f, 1, 0, false);
    ASSERT_EQ(wide, root.child[0]);
    EXPECT_EQ(wide->width, 1.0625f);
    PackNode* next = root.Insert(1, 1, 0, false);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(std::make_pair(next->x, next->y), std::make_pair(1.0f, 0.0f));
}

TEST(PackNodeTest, ACutThatWouldNotShrinkTheLeafTakesItInstead)
{
    // Found by fuzzing: at x = 2 the first child's width (2 + w) - 2 rounds back to the leaf's 1.00000048, so
    // cutting again would never end.
    PackNode root(0, 0, 4, 4);
    ASSERT_NE(root.Insert(2, 2, 0, false), nullptr);
    PackNode* node = root.Insert(1.0000003576278687f, 1, 0, false);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(std::make_pair(node->x, node->y), std::make_pair(2.0f, 0.0f));
    EXPECT_EQ(node->child[0], nullptr);
    EXPECT_TRUE(node->used);
    EXPECT_NE(root.Insert(1, 1, 0, false), nullptr);
}

TEST(PackNodeTest, UnusableSizesGetNull)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        float width, height, padding;
    } cases[] = {{nan, 1, 0}, {1, nan, 0}, {-1, 1, 0}, {1, -0.5f, 0}, {inf, 1, 0}, {1, 1, nan}, {1, 1, -1}};
    for (const auto& c : cases) {
        PackNode root(0, 0, 16, 16);
        EXPECT_EQ(root.Insert(c.width, c.height, c.padding, false), nullptr) << c.width << " " << c.height;
        EXPECT_EQ(root.child[0], nullptr);
        EXPECT_FALSE(root.used);
    }
}

// Thousands of 1 x 1 requests make a tree thousands of levels deep; on a 16 KB stack recursion would overflow.
void* InsertAndReleaseManyRequests(void* result)
{
    int& placed = *static_cast<int*>(result);
    auto* root = new PackNode(0, 0, 4096, 4096);
    std::vector<bool> taken(size_t(4096) * 4096);
    for (int i = 0; i < 10000; ++i) {
        PackNode* node = root->Insert(1, 1, 0, false);
        if (!node)
            continue;
        const size_t pixel = size_t(node->y) * 4096 + size_t(node->x);
        if (!taken[pixel])
            ++placed;
        taken[pixel] = true;
    }
    delete root;
    return nullptr;
}

TEST(PackNodeTest, DeepTreesInsertAndReleaseOnASmallStack)
{
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 16 * 1024), 0);
    int placed = 0;
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, &InsertAndReleaseManyRequests, &placed), 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attributes);
    EXPECT_EQ(placed, 10000);
}

} // namespace pack_node_tests
