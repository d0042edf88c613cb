#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/UI/Tests/Support/UIFixture.h"

#include <cstring>
#include <string>

// The stored forms of Canvas and CanvasGroup in both byte orders, the type-tree node sizes, and the repairs of
// stored values on load.
namespace {
using CanvasStoredFormTest = UITest;

dynamic_array<uint8_t> Write(Object& object, uint32_t flags = 0)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    EXPECT_TRUE(WriteObjectToBuffer(object, buffer, flags));
    return buffer;
}

bool ReadBack(Object& object, const dynamic_array<uint8_t>& stored, uint32_t flags)
{
    return flags ? ReadSwappedObjectFromBuffer(object, stored, flags) : ReadObjectFromBuffer(object, stored);
}

// A canvas with every stored field away from its default (on a game object that is off, so nothing reacts).
Canvas& MakeDescribedCanvas(GameObject& gameObject)
{
    Canvas& canvas = *FindComponentOf<Canvas>(gameObject);
    canvas.SetRenderMode(kCanvasScreenSpaceOverlay);
    canvas.SetSortingOrder(-300);
    canvas.SetTargetDisplay(5);
    canvas.SetPlaneDistance(12.5f);
    canvas.SetPixelPerfect(true);
    canvas.SetOverridePixelPerfect(true);
    canvas.SetSortingGridNormalizedSize(0.25f);
    return canvas;
}

TEST_F(CanvasStoredFormTest, CanvasesAndGroupsReadBackInBothByteOrders)
{
    GameObject& source = MakeUI("Source", nullptr, "Canvas", "CanvasGroup");
    source.SetActive(false);
    Canvas& canvas = MakeDescribedCanvas(source);
    CanvasGroup& group = *FindComponentOf<CanvasGroup>(source);
    group.SetAlpha(0.25f);
    group.SetBlocksRaycasts(false);
    group.SetIgnoreParentGroups(true);
    for (uint32_t flags : {0u, uint32_t(kSwapByteOrder)}) {
        SCOPED_TRACE(flags);
        auto* copy = Produce<Canvas>();
        ASSERT_TRUE(ReadBack(*copy, Write(canvas, flags), flags));
        EXPECT_EQ(copy->GetStoredRenderMode(), kCanvasScreenSpaceOverlay);
        EXPECT_EQ(copy->GetSortingOrder(), -300);
        EXPECT_EQ(copy->GetTargetDisplay(), 5);
        EXPECT_EQ(copy->GetPlaneDistance(), 12.5f);
        EXPECT_TRUE(copy->GetPixelPerfect());
        EXPECT_TRUE(copy->GetOverridePixelPerfect());
        EXPECT_FLOAT_EQ(copy->GetSortingGridNormalizedSize(), 0.25f);

        auto* groupCopy = Produce<CanvasGroup>();
        ASSERT_TRUE(ReadBack(*groupCopy, Write(group, flags), flags));
        EXPECT_EQ(groupCopy->GetAlpha(), 0.25f);
        EXPECT_TRUE(groupCopy->GetInteractable());
        EXPECT_FALSE(groupCopy->GetBlocksRaycasts());
        EXPECT_TRUE(groupCopy->GetIgnoreParentGroups());
    }
}

TEST_F(CanvasStoredFormTest, TypeTreeNodesHaveTheStoredSizes)
{
    Canvas& canvas = *Produce<Canvas>();
    TypeTree tree;
    GenerateTypeTree(canvas, tree);
    struct Expected
    {
        const char* name;
        int size;
    };
    for (const Expected& field : {Expected{"m_RenderMode", 4},
                                  {"m_PlaneDistance", 4},
                                  {"m_PixelPerfect", 1},
                                  {"m_SortingBucketNormalizedSize", 4},
                                  {"m_SortingLayerID", 4},
                                  {"m_SortingOrder", 2},
                                  {"m_TargetDisplay", 1}}) {
        const TypeTreeIterator node = TypeTreeIterator(&tree, 0).FindChildByPath(field.name);
        ASSERT_FALSE(node.IsNull()) << field.name;
        EXPECT_EQ(node.Node().m_ByteSize, field.size) << field.name;
    }
}

TEST_F(CanvasStoredFormTest, TheConsistencyCheckRepairsStoredGroupAlphas)
{
    GameObject& source = MakeUI("Source", nullptr, "CanvasGroup");
    source.SetActive(false);
    CanvasGroup& group = *FindComponentOf<CanvasGroup>(source);
    group.SetAlpha(0.5f);
    dynamic_array<uint8_t> stored = Write(group);
    // m_Alpha is the float after Behaviour's fields: find the 0.5 and replace it.
    const float half = 0.5f;
    for (const auto& [storedAlpha, expected] : {std::pair{7.0f, 1.0f}, {-2.0f, 0.0f}, {0.25f, 0.25f}}) {
        dynamic_array<uint8_t> changed = stored;
        bool replaced = false;
        for (size_t i = 0; i + sizeof(float) <= changed.size() && !replaced; i += 4)
            if (std::memcmp(&changed[i], &half, sizeof(float)) == 0) {
                std::memcpy(&changed[i], &storedAlpha, sizeof(float));
                replaced = true;
            }
        ASSERT_TRUE(replaced);
        auto* copy = Produce<CanvasGroup>();
        ASSERT_TRUE(ReadObjectFromBuffer(*copy, changed));
        EXPECT_EQ(copy->GetAlpha(), storedAlpha) << "read as stored";
        copy->CheckConsistency();
        EXPECT_EQ(copy->GetAlpha(), expected);
    }
}

TEST_F(CanvasStoredFormTest, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "set ORBEL_WRITE_FUZZ_SEEDS to a folder to write the seeds";
    GameObject& source = MakeUI("Source", nullptr, "Canvas", "CanvasGroup", "CanvasRenderer");
    source.SetActive(false);
    Canvas& canvas = MakeDescribedCanvas(source);
    FindComponentOf<CanvasGroup>(source)->SetAlpha(0.5f);
    // The first byte picks the class in the fuzz program: 0 canvas, 1 group, 2 renderer.
    const std::pair<const char*, Object*> objects[] = {
        {"canvas", &canvas}, {"group", FindComponentOf<CanvasGroup>(source)}, {"renderer", &RendererOf(source)}};
    for (uint8_t pick = 0; pick < 3; ++pick)
        for (uint32_t flags : {0u, uint32_t(kSwapByteOrder)}) {
            dynamic_array<uint8_t> seed(kMemTempAlloc);
            seed.push_back(pick);
            const dynamic_array<uint8_t> stored = Write(*objects[pick].second, flags);
            seed.insert(seed.end(), stored.begin(), stored.end());
            WriteFuzzSeed(folder, (std::string(objects[pick].first) + (flags ? "-big" : "")).c_str(), seed);
        }
}
} // namespace
