#include "Runtime/IMGUI/Tests/Support/GUIStyleFixture.h"

#include <gtest/gtest.h>

namespace {
constexpr int kNormal = 101, kHover = 102, kActive = 103, kFocused = 104, kOnNormal = 105, kOnHover = 106;

class GUIStyleDraw : public GUIStyleTest
{
protected:
    void SetBackgrounds(std::initializer_list<std::pair<GUIStyleState*, int>> backgrounds)
    {
        for (const auto& [styleState, id] : backgrounds) {
            styleState->m_Background.instanceID = id;
            renderer.textures[id] = Vector2f(16.0f, 16.0f);
        }
    }
};

TEST_F(GUIStyleDraw, StateSelectionFallsBackToNormalWhenTheChosenStateHasNoBackground)
{
    struct Case
    {
        const char* name;
        bool hover, active, on, focus, enabled;
        std::vector<int> backgrounds; // ids among the six states that have a live texture
        int expected;
    };
    const Case cases[] = {
        {"hover without background", true, false, false, false, true, {kNormal}, kNormal},
        {"hover with background", true, false, false, false, true, {kNormal, kHover}, kHover},
        {"focus prefers focused", false, false, false, true, true, {kNormal, kHover, kFocused}, kFocused},
        {"focus falls to hover", false, false, false, true, true, {kNormal, kHover}, kHover},
        {"active needs hover", false, true, false, false, true, {kNormal, kActive}, kNormal},
        {"active and hover", true, true, false, false, true, {kNormal, kHover, kActive}, kActive},
        {"disabled ignores hover", true, false, false, false, false, {kNormal, kHover}, kNormal},
        {"on and hovered", true, false, true, false, true, {kNormal, kOnNormal, kOnHover}, kOnHover},
        {"on without on-hover", true, false, true, false, true, {kNormal, kOnNormal}, kOnNormal},
        {"on and disabled", true, false, true, false, false, {kNormal, kOnNormal, kOnHover}, kOnNormal},
        {"on, disabled, no on-normal", true, false, true, false, false, {kNormal, kOnHover}, kNormal},
    };
    GUIStyleState* states[] = {&style.m_Normal,  &style.m_Hover,    &style.m_Active,
                               &style.m_Focused, &style.m_OnNormal, &style.m_OnHover};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderer.textures.clear();
        for (int index = 0; index < 6; ++index)
            states[index]->m_Background.instanceID = kNormal + index;
        for (int id : c.backgrounds)
            renderer.textures[id] = Vector2f(8.0f, 8.0f);
        state->enabled = c.enabled;
        const GUIStyleState& chosen = style.GetState(*state, c.hover, c.active, c.on, c.focus);
        EXPECT_EQ(chosen.m_Background.instanceID, c.expected);
    }
}

TEST_F(GUIStyleDraw, HoveredStyleWithoutHoverBackgroundDrawsNormalBackgroundAndTextColour)
{
    SetBackgrounds({{&style.m_Normal, kNormal}});
    style.m_Hover.m_TextColor = ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f);
    style.m_Normal.m_TextColor = ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(&style.GetState(*state, true, false, false, false), &style.m_Normal);
    style.Draw(*state, Rectf(10.0f, 20.0f, 100.0f, 30.0f), Text(u"Hi"), true, false, false, false);
    const auto textures = renderer.Only("tex");
    ASSERT_EQ(textures.size(), 1u);
    EXPECT_EQ(textures[0], "tex 101 10 20 100 30 border 0 0 0 0 255 255 255 255");
    EXPECT_EQ(renderer.Only("text").size(), 1u);
}

TEST_F(GUIStyleDraw, DisabledOnToggleDrawsOnNormalWithHalvedAlphaElseNormal)
{
    state->enabled = 0;
    SetBackgrounds({{&style.m_Normal, kNormal}, {&style.m_OnNormal, kOnNormal}});
    style.Draw(*state, Rectf(0.0f, 0.0f, 20.0f, 20.0f), GUIContent(), false, false, true, false);
    style.m_OnNormal.m_Background.instanceID = 0;
    style.Draw(*state, Rectf(0.0f, 0.0f, 20.0f, 20.0f), GUIContent(), false, false, true, false);
    const auto textures = renderer.Only("tex");
    ASSERT_EQ(textures.size(), 2u);
    EXPECT_EQ(textures[0], "tex 105 0 0 20 20 border 0 0 0 0 255 255 255 128");
    EXPECT_EQ(textures[1], "tex 101 0 0 20 20 border 0 0 0 0 255 255 255 128");
}

TEST_F(GUIStyleDraw, BackgroundCarriesBorderOverflowRoundingAndColours)
{
    SetBackgrounds({{&style.m_Normal, kNormal}});
    style.m_Border = RectOffset{4, 5, 6, 7};
    style.m_Overflow = RectOffset{1, 2, 3, 4};
    state->color = ColorRGBAf(1.0f, 0.5f, 1.0f, 1.0f);
    state->backgroundColor = ColorRGBAf(0.5f, 1.0f, 1.0f, 1.0f);
    // x 10.4 + width 20.3 rounds to 10 and 31: the width follows the rounded edges.
    style.Draw(*state, Rectf(10.4f, 5.6f, 20.3f, 10.0f), GUIContent(), false, false, false, false);
    const auto textures = renderer.Only("tex");
    ASSERT_EQ(textures.size(), 1u);
    EXPECT_EQ(textures[0], "tex 101 9 3 24 17 border 4 5 6 7 128 128 255 255");
}

TEST_F(GUIStyleDraw, CullsOnlyVertically)
{
    SetBackgrounds({{&style.m_Normal, kNormal}});
    style.Draw(*state, Rectf(0.0f, 1000.0f, 50.0f, 20.0f), Text(u"low"), false, false, false, false);
    EXPECT_TRUE(renderer.calls.empty());
    style.Draw(*state, Rectf(5000.0f, 10.0f, 50.0f, 20.0f), Text(u"far"), false, false, false, false);
    EXPECT_EQ(renderer.Only("tex").size(), 1u);
    EXPECT_EQ(renderer.Only("text").size(), 1u);
}

TEST_F(GUIStyleDraw, ImageLeftOfTextShrinksToTheContentHeightAndTextSitsOneUnitRight)
{
    renderer.textures[7] = Vector2f(64.0f, 64.0f);
    style.Draw(*state, Rectf(0.0f, 0.0f, 300.0f, 40.0f), Text(u"abc", 7), false, false, false, false);
    const auto textures = renderer.Only("tex");
    ASSERT_EQ(textures.size(), 1u);
    EXPECT_EQ(textures[0], "tex 7 0 0 40 40 border 0 0 0 0 255 255 255 255");
    const auto texts = renderer.Only("text");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "text 41 12 30 16");
}

TEST_F(GUIStyleDraw, ContentRectsFollowAlignmentOffsetAndImagePosition)
{
    struct Case
    {
        int imagePosition, alignment;
        Vector2f offset;
        Rectf image, text;
        Vector2f content;
    };
    // Content rectangle (10, 20, 100, 50), image 20 x 20, text 30 x 10.
    const Case cases[] = {
        {0, 0, {0, 0}, {10, 20, 20, 20}, {31, 25, 30, 10}, {50, 20}},
        {0, 4, {3, 0}, {38, 35, 20, 20}, {59, 40, 30, 10}, {50, 20}},
        {1, 8, {0, 0}, {85, 40, 20, 20}, {80, 60, 30, 10}, {30, 30}},
        {2, 0, {0, 0}, {10, 20, 20, 20}, {0, 0, 0, 0}, {20, 20}},
        {3, 2, {0, 0}, {0, 0, 0, 0}, {80, 20, 30, 10}, {30, 10}},
        {7, 0, {0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.imagePosition) + "/" + std::to_string(c.alignment));
        Rectf image(1, 1, 1, 1), text(1, 1, 1, 1);
        Vector2f content;
        CalcContentRects(Rectf(10, 20, 100, 50), Vector2f(20, 20), Vector2f(30, 10), image, text, content,
                         c.imagePosition, c.alignment, c.offset);
        EXPECT_EQ(RecordingStyleRenderer::Rect(image), RecordingStyleRenderer::Rect(c.image));
        EXPECT_EQ(RecordingStyleRenderer::Rect(text), RecordingStyleRenderer::Rect(c.text));
        EXPECT_EQ(content.x, c.content.x);
        EXPECT_EQ(content.y, c.content.y);
    }
    // A zero-height or unbounded image counts as none and divides by nothing.
    Rectf image, text;
    Vector2f content;
    CalcContentRects(Rectf(0, 0, 100, 50), Vector2f(20, 0), Vector2f(30, 10), image, text, content, 0, 0,
                     Vector2f(0, 0));
    EXPECT_EQ(image.width, 0.0f);
    EXPECT_EQ(text.x, 0.0f);
}

TEST_F(GUIStyleDraw, ClippingStyleCutsOverflowToContentAndVisibleAndSkipsEmptyCuts)
{
    style.m_TextClipping = 1;
    style.m_Padding = RectOffset{2, 2, 2, 2};
    style.Draw(*state, Rectf(780.0f, 10.0f, 40.0f, 20.0f), Text(u"abcdefghij"), false, false, false, false);
    const std::vector<std::string> expected = {"clip 0 0 800 500", "clip 782 12 18 16", "text 782 12 100 16",
                                               "clip 0 0 800 500"};
    EXPECT_EQ(renderer.calls, expected);
    renderer.calls.clear();
    style.Draw(*state, Rectf(900.0f, 10.0f, 40.0f, 20.0f), Text(u"abcdefghij"), false, false, false, false);
    EXPECT_EQ(renderer.calls, std::vector<std::string>{"clip 0 0 800 500"});
}

TEST_F(GUIStyleDraw, NonFiniteRectanglesAndDeadImagesDrawNothingOfThem)
{
    renderer.textures[kNormal] = Vector2f(4.0f, 4.0f);
    style.m_Normal.m_Background.instanceID = kNormal;
    style.Draw(*state, Rectf(NAN, 0.0f, 10.0f, 10.0f), Text(u"a"), false, false, false, false);
    style.m_FixedWidth = INFINITY;
    style.Draw(*state, Rectf(0.0f, 0.0f, 10.0f, 10.0f), Text(u"a"), false, false, false, false);
    EXPECT_TRUE(renderer.calls.empty());
    style.m_FixedWidth = 0.0f;
    // Image 9 was never a live texture.
    style.Draw(*state, Rectf(0.0f, 0.0f, 50.0f, 20.0f), Text(u"", 9), false, false, false, false);
    EXPECT_EQ(renderer.Only("tex").size(), 1u);
    // A content offset that is not a number places no text: the background alone is drawn.
    renderer.calls.clear();
    style.m_ContentOffset = Vector2f(NAN, 0.0f);
    style.Draw(*state, Rectf(0.0f, 0.0f, 50.0f, 20.0f), Text(u"abc"), false, false, false, false);
    EXPECT_EQ(renderer.Only("tex").size(), 1u);
    EXPECT_TRUE(renderer.Only("text").empty());
    // Finite but huge: the placed text would overflow to infinity, so it is not drawn.
    style.m_ContentOffset = Vector2f(0.0f, 0.0f);
    style.m_Alignment = 2;
    style.DrawWithTextSelection(*state, Rectf(3e38f, 0.0f, 3e38f, 20.0f), Text(u"abc"), false, false, false, false,
                                false, 0, 0, ColorRGBAf(1, 1, 1, 1), ColorRGBAf(1, 1, 1, 1));
    EXPECT_TRUE(renderer.Only("text").empty());
}

TEST_F(GUIStyleDraw, ControlIDDrawingHoversActivatesAndSetsTooltips)
{
    SetBackgrounds({{&style.m_Normal, kNormal}, {&style.m_Hover, kHover}, {&style.m_Active, kActive}});
    state->GetEvent().mousePosition = Vector2f(15.0f, 15.0f);
    GUIContent content = Text(u"go");
    content.tooltip = u"tip";
    style.DrawWithControlID(*state, Rectf(10.0f, 10.0f, 20.0f, 20.0f), content, 5, false);
    shared.hotControl = 5;
    style.DrawWithControlID(*state, Rectf(10.0f, 10.0f, 20.0f, 20.0f), content, 5, false);
    shared.hotControl = 6;
    style.DrawWithControlID(*state, Rectf(10.0f, 10.0f, 20.0f, 20.0f), content, 5, false);
    const auto textures = renderer.Only("tex");
    ASSERT_EQ(textures.size(), 3u);
    EXPECT_EQ(textures[0].substr(0, 7), "tex 102");
    EXPECT_EQ(textures[1].substr(0, 7), "tex 103");
    EXPECT_EQ(textures[2].substr(0, 7), "tex 101");
    EXPECT_EQ(state->mouseTooltip, u"tip");
    EXPECT_EQ(state->mouseUsed, 1);
    EXPECT_TRUE(state->keyboardTooltip.empty());
}
} // namespace
