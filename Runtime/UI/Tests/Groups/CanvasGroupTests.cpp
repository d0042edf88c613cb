#include "Runtime/UI/Tests/Support/UIFixture.h"

// Canvas groups: the alpha product between an element and its canvas, ignore-parent-groups, clamping and the
// "OnCanvasGroupChanged" broadcast.
namespace {
using CanvasGroupTest = UITest;

float ElementAlpha(GameObject& image, Canvas& canvas)
{
    canvas.RebuildRenderData();
    CanvasManager::SyncDirtyRenderers(canvas);
    return canvas.GetRenderData().ElementOf(FindComponentOf<CanvasRenderer>(image)->GetMainHandle())->inheritedAlpha;
}

TEST_F(CanvasGroupTest, ElementAlphasMultiplyTheEnabledGroupsBetweenElementAndCanvas)
{
    struct Case
    {
        const char* name;
        float outer;
        float inner;
        bool innerIgnoresParents;
        bool outerEnabled;
        float expected;
    };
    const Case cases[] = {
        {"two halves", 0.5f, 0.5f, false, true, 0.25f},
        {"outer disabled", 0.5f, 0.5f, false, false, 0.5f},
        {"inner ignores parents", 0.5f, 0.8f, true, true, 0.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject& top = MakeUI("Top", nullptr, "Canvas", "CanvasGroup");
        GameObject& outer = MakeUI("Outer", &top, "CanvasGroup");
        GameObject& inner = MakeUI("Inner", &outer, "CanvasGroup");
        GameObject& image = MakeUI("Image", &inner, "CanvasRenderer");
        GroupOf(top).SetAlpha(0.1f); // on the canvas's own object: not counted for its elements
        GroupOf(outer).SetAlpha(c.outer);
        GroupOf(outer).SetEnabled(c.outerEnabled);
        GroupOf(inner).SetAlpha(c.inner);
        GroupOf(inner).SetIgnoreParentGroups(c.innerIgnoresParents);
        EXPECT_FLOAT_EQ(ElementAlpha(image, CanvasOf(top)), c.expected);
        DestroyObjectWithChecks(&top);
    }
}

TEST_F(CanvasGroupTest, ANestedCanvasWhoseGroupIgnoresParentsDropsItsParentCanvasAlpha)
{
    GameObject& top = MakeUI("Top", nullptr, "Canvas", "CanvasGroup");
    GameObject& nested = MakeUI("Nested", &top, "Canvas", "CanvasGroup");
    GroupOf(top).SetAlpha(0.5f);
    GroupOf(nested).SetAlpha(0.8f);
    EXPECT_FLOAT_EQ(CanvasOf(top).GetInheritedAlpha(), 0.5f);
    EXPECT_FLOAT_EQ(CanvasOf(nested).GetInheritedAlpha(), 0.4f);
    GroupOf(nested).SetIgnoreParentGroups(true);
    EXPECT_FLOAT_EQ(CanvasOf(nested).GetInheritedAlpha(), 0.8f);
}

TEST_F(CanvasGroupTest, AlphaIsClampedAndOnlyARealChangeOfAnActiveGroupIsBroadcast)
{
    GameObject& top = MakeUI("Top", nullptr, "Canvas");
    GameObject& groupObject = MakeUI("Group", &top, "CanvasGroup");
    GameObject& image = MakeUI("Image", &groupObject, "CanvasRenderer");
    CanvasGroup& group = GroupOf(groupObject);
    CanvasRenderer& renderer = RendererOf(image);
    CanvasOf(top).RebuildRenderData();
    CanvasManager::SyncDirtyRenderers(CanvasOf(top));
    ASSERT_EQ(renderer.GetDirtyFlags(), 0);

    group.SetAlpha(-0.5f);
    EXPECT_EQ(group.GetAlpha(), 0);
    EXPECT_EQ(renderer.GetDirtyFlags(), kRendererGroupAlphaChange) << "the renderer heard of it";
    CanvasManager::SyncDirtyRenderers(CanvasOf(top));
    group.SetAlpha(0);
    EXPECT_EQ(renderer.GetDirtyFlags(), 0) << "the same stored value sends nothing";
    group.SetAlpha(5);
    EXPECT_EQ(group.GetAlpha(), 1);
    EXPECT_EQ(renderer.GetDirtyFlags(), kRendererGroupAlphaChange);
    CanvasManager::SyncDirtyRenderers(CanvasOf(top));

    groupObject.SetActive(false);
    CanvasManager::SyncDirtyRenderers(CanvasOf(top));
    const uint16_t before = renderer.GetDirtyFlags();
    group.SetAlpha(0.3f);
    group.SetInteractable(false);
    EXPECT_EQ(renderer.GetDirtyFlags(), before) << "an inactive group broadcasts nothing";
    EXPECT_FLOAT_EQ(group.GetAlpha(), 0.3f);
    EXPECT_FALSE(group.GetInteractable());
}

} // namespace
