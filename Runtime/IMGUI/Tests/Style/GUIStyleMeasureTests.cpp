#include "Runtime/IMGUI/Tests/Support/GUIStyleFixture.h"

#include <gtest/gtest.h>

namespace {
using GUIStyleMeasure = GUIStyleTest;

TEST_F(GUIStyleMeasure, CalcSizeCoversFixedSizesEmptyContentAndImageFitting)
{
    style.m_Padding = RectOffset{1, 2, 3, 5};
    renderer.textures[7] = Vector2f(100.0f, 100.0f);
    // Both fixed sizes answer without laying anything out.
    style.m_FixedWidth = 33.0f;
    style.m_FixedHeight = 44.0f;
    const Vector2f fixed = style.CalcSize(*state, Text(u"abc"));
    EXPECT_EQ(fixed.x, 33.0f);
    EXPECT_EQ(fixed.y, 44.0f);
    EXPECT_EQ(module.requests, 0);
    style.m_FixedWidth = style.m_FixedHeight = 0.0f;

    // An empty content is one line high (the font's 16) plus the vertical padding.
    const Vector2f empty = style.CalcSize(*state, GUIContent());
    EXPECT_EQ(empty.x, 3.0f);
    EXPECT_EQ(empty.y, 24.0f);

    // Image left: 100 x 100 beside 50-wide text under (120, 0) is fitted by width to 70 x 70.
    const Vector2f left = style.CalcSizeWithConstraints(*state, Text(u"abcde", 7), Vector2f(120.0f, 0.0f));
    EXPECT_EQ(left.x, 123.0f);
    EXPECT_EQ(left.y, 78.0f);
    // Image above: the text's 150 does not shrink the image, which is not itself wider than 120.
    style.m_ImagePosition = 1;
    const Vector2f above = style.CalcSizeWithConstraints(*state, Text(u"abcdefghijklmno", 7), Vector2f(120.0f, 0.0f));
    EXPECT_EQ(above.x, 153.0f);
    EXPECT_EQ(above.y, 8.0f + 16.0f + 100.0f);
    // Unconstrained sizes stay whole.
    style.m_ImagePosition = 0;
    const Vector2f free = style.CalcSize(*state, Text(u"abcde", 7));
    EXPECT_EQ(free.x, 153.0f);
    EXPECT_EQ(free.y, 108.0f);
}

TEST_F(GUIStyleMeasure, HeightAndMinMaxWidthFollowTheImagePosition)
{
    renderer.textures[7] = Vector2f(40.0f, 30.0f);
    style.m_Padding = RectOffset{2, 3, 4, 6};
    style.m_ImagePosition = 1;
    EXPECT_EQ(style.CalcHeight(*state, Text(u"abc", 7), 200.0f), 10.0f + 30.0f + 16.0f);
    style.m_ImagePosition = 2;
    EXPECT_EQ(style.CalcHeight(*state, Text(u"abc", 7), 200.0f), 40.0f);

    style.m_ImagePosition = 3;
    style.m_WordWrap = true;
    float minWidth = -1.0f, maxWidth = -1.0f;
    style.CalcMinMaxWidth(*state, Text(u"abcdefghijklmnopqrst"), minWidth, maxWidth);
    EXPECT_EQ(minWidth, 32.0f + 5.0f);
    EXPECT_EQ(maxWidth, 200.0f + 5.0f);
    style.m_ImagePosition = 0;
    style.CalcMinMaxWidth(*state, Text(u"abcdefghijklmnopqrst", 7), minWidth, maxWidth);
    EXPECT_EQ(minWidth, 32.0f + 40.0f + 5.0f);
    EXPECT_EQ(maxWidth, 200.0f + 40.0f + 5.0f);
}

TEST_F(GUIStyleMeasure, WithoutTheTextModuleTextMeasuresNothing)
{
    SetTextRenderingInterface(nullptr);
    const Vector2f size = style.CalcSize(*state, Text(u"abc"));
    EXPECT_EQ(size.x, 0.0f);
    float minWidth = -1.0f, maxWidth = -1.0f;
    style.CalcMinMaxWidth(*state, Text(u"abc"), minWidth, maxWidth);
    EXPECT_EQ(minWidth, -1.0f);
    EXPECT_EQ(style.GetCursorStringIndex(*state, Rectf(0, 0, 100, 20), Text(u"abc"), Vector2f(25, 5)), 0);
    EXPECT_EQ(style.GetNumCharactersThatFitWithinWidth(u"abc", 100.0f), 0);
    SetTextRenderingInterface(&module);
    style.m_Padding = RectOffset{10, 10, 0, 0};
    EXPECT_EQ(style.GetNumCharactersThatFitWithinWidth(u"abcdefgh", 60.0f), 4);
}

TEST_F(GUIStyleMeasure, LineHeightScalesWithTheStyleFontSize)
{
    EXPECT_EQ(style.GetLineHeight(), 16.0f);
    style.m_FontSize = 24;
    EXPECT_EQ(style.GetLineHeight(), 24.0f);
    style.m_FontSize = 5000;
    EXPECT_EQ(style.GetLineHeight(), 500.0f);
}

TEST_F(GUIStyleMeasure, CursorQueriesAddTheOffsets)
{
    style.m_Padding = RectOffset{5, 0, 2, 0};
    style.m_ContentOffset = Vector2f(3.0f, 0.0f);
    const Vector2f p = style.GetCursorPixelPosition(*state, Rectf(10, 10, 200, 20), Text(u"abc"), 2);
    EXPECT_EQ(p.x, 10.0f + 5.0f + 20.0f + 3.0f);
    EXPECT_EQ(style.GetCursorStringIndex(*state, Rectf(10, 10, 200, 20), Text(u"abc"), Vector2f(p.x + 1.0f, 15.0f)), 2);
}

class GUIStyleEditing : public GUIStyleTest
{
protected:
    std::vector<std::string> Bars()
    {
        std::vector<std::string> bars;
        for (const std::string& call : renderer.Only("tex"))
            if (call.rfind("tex 0 ", 0) == 0)
                bars.push_back(call.substr(6, call.find(" border") - 6));
        return bars;
    }
    void Select(const Rectf& rect, const std::u16string& text, int first, int last, bool composition = false)
    {
        renderer.calls.clear();
        style.DrawWithTextSelection(*state, rect, Text(text), false, false, false, true, composition, first, last,
                                    ColorRGBAf(1, 1, 1, 1), ColorRGBAf(0, 0, 1, 1));
    }
};

TEST_F(GUIStyleEditing, CursorAfterTheLastCharacterAtTheRightEdgeStepsInside)
{
    Select(Rectf(0, 0, 30, 16), u"abc", 3, 3);
    EXPECT_EQ(Bars(), std::vector<std::string>{"29 0 1 16"});
    Select(Rectf(0, 0, 100, 16), u"abc", 3, 3);
    EXPECT_EQ(Bars(), std::vector<std::string>{"30 0 1 16"});
    Select(Rectf(0, 0, 30, 16), u"abc", 2, 2);
    EXPECT_EQ(Bars(), std::vector<std::string>{"20 0 1 16"});
    // Without focus, or disabled, no cursor.
    renderer.calls.clear();
    style.DrawWithTextSelection(*state, Rectf(0, 0, 30, 16), Text(u"abc"), false, false, false, false, false, 1, 1,
                                ColorRGBAf(1, 1, 1, 1), ColorRGBAf(0, 0, 1, 1));
    EXPECT_TRUE(Bars().empty());
    state->enabled = 0;
    Select(Rectf(0, 0, 30, 16), u"abc", 1, 1);
    EXPECT_TRUE(Bars().empty());
}

TEST_F(GUIStyleEditing, TwoLineSelectionDrawsTwoRectanglesWhenEndingAtTheLeftEdgeElseThree)
{
    // Lines "abcde" and "fghij" 16 apart; index 6 starts the second line at the content's left edge.
    Select(Rectf(0, 0, 100, 40), u"abcde\nfghij", 2, 6);
    EXPECT_EQ(Bars(), (std::vector<std::string>{"20 0 80 16", "0 16 100 0"}));
    Select(Rectf(0, 0, 100, 40), u"abcde\nfghij", 8, 2);
    EXPECT_EQ(Bars(), (std::vector<std::string>{"20 0 80 16", "0 16 100 0", "0 16 21 16"}));
    Select(Rectf(0, 0, 100, 40), u"abcde\nfghij", 1, 3);
    EXPECT_EQ(Bars(), std::vector<std::string>{"10 0 21 16"});
}

TEST_F(GUIStyleEditing, CompositionUnderlineIsOneThickEighteenBelowATwentyHighLine)
{
    font->SetMetrics(16, 12.0f, 20.0f);
    ASSERT_EQ(style.GetLineHeight(), 20.0f);
    Select(Rectf(0, 0, 100, 20), u"abcd", 1, 3, true);
    // The underline from 1 to 3, then the cursor at 3.
    EXPECT_EQ(Bars(), (std::vector<std::string>{"10 18 21 1", "30 0 1 20"}));
}
} // namespace
