#include "Runtime/Text/Tests/Support/TextFixture.h"
#include "Runtime/Textures/Texture2D.h"

namespace {
using TextLayoutTest = TextTest;

TextGenerationSettings RichText()
{
    TextGenerationSettings settings;
    settings.richText = true;
    return settings;
}

TEST_F(TextLayoutTest, TagsBecomeInvisibleQuadsOnlyWhenBalanced)
{
    Font* font = MakeFont();
    struct Case
    {
        std::string text;
        size_t tags;
    } cases[] = {{"<b>bold</b>", 2}, {"<b>open", 0}, {"<x>text</x>", 0}, {"<color=#FF0000>red</color>", 2},
                 {"</b>text", 0},    {"a<b", 0}};
    for (const Case& c : cases) {
        Layout layout(*font, c.text, RichText());
        EXPECT_TRUE(layout.generated) << c.text;
        EXPECT_EQ(int(c.text.size() + 1) * 4, layout.generator->GetVertexCount()) << c.text;
        EXPECT_EQ(c.tags, layout.generator->GetTags().size()) << c.text;
    }
    Layout bold(*font, "<b>bold</b>", RichText());
    // The tag characters take no room: 'b' of the word sits at the line start.
    EXPECT_EQ(0.0f, bold.Corner(3, 0).position.x);
    EXPECT_EQ(bold.Corner(0, 0).position.x, bold.Corner(0, 2).position.x);
    Layout open(*font, "<b>open", RichText());
    EXPECT_EQ(10.0f, open.Corner(1, 0).position.x) << "the tag is shown as text";
}

TEST_F(TextLayoutTest, ColourValues)
{
    Font* font = MakeFont();
    struct Case
    {
        std::string text;
        PackedColor32 color;
    } cases[] = {
        {"<color='#FF0000'>a</color>", PackedColor32(255, 0, 0, 255)},
        {"<color=''>a</color>", PackedColor32(255, 255, 255, 255)},
        {"<color=red extra>a</color>", PackedColor32(255, 255, 255, 255)},
        {"<color=BLUE>a</color>", PackedColor32(0, 0, 255, 255)},
    };
    for (const Case& c : cases) {
        TextGenerationSettings settings = RichText();
        settings.color = PackedColor32(1, 2, 3, 4);
        Layout layout(*font, c.text, settings);
        ASSERT_EQ(2u, layout.generator->GetTags().size()) << c.text;
        const int glyph = int(c.text.find('>')) + 1;
        EXPECT_EQ(c.color.ToRGBA(), layout.Corner(glyph, 0).color.ToRGBA()) << c.text;
    }
}

TEST_F(TextLayoutTest, QuadsGoToTheirMaterialList)
{
    Font* font = MakeFont();
    Layout layout(*font, "<quad material=1 size=20 x=0 y=0 width=1 height=1>", RichText());
    EXPECT_EQ(2, layout.generator->GetSubMeshCount());
    EXPECT_EQ(6u, layout.generator->GetIndices(1).size());
    EXPECT_TRUE(layout.generator->GetIndices(0).empty());
    EXPECT_EQ(20.0f, layout.generator->GetAdvances()[0]);

    ReportCapture capture;
    Layout outside(*font, "<quad material=9>", RichText());
    EXPECT_TRUE(capture.Contains("Only 8 materials are allowed per TextMesh."));
    EXPECT_EQ(1, outside.generator->GetSubMeshCount());
    EXPECT_EQ(6u, outside.generator->GetIndices(0).size());
}

TEST_F(TextLayoutTest, EmptyTextHasOneLineAsHighAsTheBaseLine)
{
    Font* font = MakeFont();
    Layout layout(*font, "");
    EXPECT_TRUE(layout.generated);
    EXPECT_EQ(4, layout.generator->GetVertexCount());
    ASSERT_EQ(1u, layout.generator->GetLines().size());
    EXPECT_EQ(16, layout.generator->GetLines()[0].height);
    EXPECT_EQ(16.0f, layout.generator->GetTextRect().height);
}

TEST_F(TextLayoutTest, OverlongTextIsCut)
{
    Font* font = MakeFont();
    ReportCapture capture;
    Layout layout(*font, std::string(20000, 'a'));
    EXPECT_TRUE(capture.Contains("String too long for TextMeshGenerator. Cutting off characters."));
    EXPECT_EQ(TextMeshGenerator::kMaxCharacters, layout.generator->GetCharacterCount());
    EXPECT_EQ((TextMeshGenerator::kMaxCharacters + 1) * 4, layout.generator->GetVertexCount());
}

TEST_F(TextLayoutTest, WordWrapMovesWholeWordsAndBreaksLongOnes)
{
    Font* font = MakeFont();
    TextGenerationSettings settings;
    settings.extents = Vector2f(40.0f, 1000.0f);
    Layout layout(*font, "ab cd", settings);
    EXPECT_TRUE(layout.generated);
    ASSERT_EQ(2u, layout.generator->GetLines().size());
    EXPECT_EQ(3, layout.generator->GetLines()[1].startCharIdx);
    EXPECT_EQ(0.0f, layout.generator->GetCursorPositions()[3].x);
    EXPECT_EQ(16.0f, layout.generator->GetCursorPositions()[3].y);

    Layout broken(*font, "abcdefgh", settings);
    EXPECT_FALSE(broken.generated) << "a broken word does not fit";
    EXPECT_EQ(4, broken.generator->GetLines()[1].startCharIdx);
}

TEST_F(TextLayoutTest, TextBelowTheHeight)
{
    Font* font = MakeFont();
    TextGenerationSettings settings;
    settings.extents = Vector2f(40.0f, 20.0f);
    Layout cut(*font, "ab cd", settings);
    EXPECT_FALSE(cut.generated);
    EXPECT_EQ(12, cut.generator->GetVertexCount()) << "cut at the word";
    // The cut word's triangles go too: "ab" keeps its two glyphs' triangles.
    EXPECT_EQ(12u, cut.generator->GetIndices(0).size());
    Layout feedCut(*font, "ab\ncd\nef", settings);
    EXPECT_FALSE(feedCut.generated);
    EXPECT_EQ(12, feedCut.generator->GetVertexCount()) << "cut at the second line";
    for (uint16_t index : feedCut.generator->GetIndices(0))
        EXPECT_LT(index, feedCut.generator->GetVertexCount());
    Layout lastLineCut(*font, "ab\ncd", settings);
    EXPECT_FALSE(lastLineCut.generated) << "the cut last line does not fit either";
    EXPECT_EQ(12, lastLineCut.generator->GetVertexCount());

    settings.generateOutsideExtents = true;
    Layout outsideFeed(*font, "ab\ncd", settings);
    EXPECT_TRUE(outsideFeed.generated) << "a line feed keeps fits";
    Layout outsideWrap(*font, "ab cd", settings);
    EXPECT_FALSE(outsideWrap.generated) << "a wrap clears it";
    EXPECT_EQ(24, outsideWrap.generator->GetVertexCount());

    settings.extents = Vector2f(0.0f, 10.0f);
    EXPECT_FALSE(Layout(*font, "a", settings).prepared);
}

TEST_F(TextLayoutTest, AlignmentPlacesLinesAroundZero)
{
    Font* font = MakeFont();
    struct Case
    {
        const char* text;
        int alignment;
        bool pixelCorrect;
        float firstX;
        bool glyphBounds;
    } cases[] = {{"ab", 0, false, 0.0f, false},   {"ab", 1, false, -10.0f, false}, {"ab", 2, false, -20.0f, false},
                 {"a b", 1, false, -12.5f, false}, {"a b", 1, true, -13.0f, false}, {"a b", 2, true, -25.0f, false},
                 // Aligned by the glyphs' own edges: "ab" ends at 18, where the second quad ends.
                 {"ab", 2, false, -18.0f, true},    {"ab", 1, false, -9.0f, true}};
    for (const Case& c : cases) {
        TextGenerationSettings settings;
        settings.alignment = c.alignment;
        settings.pixelCorrect = c.pixelCorrect;
        settings.alignByGlyphBounds = c.glyphBounds;
        Layout layout(*font, c.text, settings);
        EXPECT_EQ(c.firstX, layout.Corner(0, 0).position.x) << c.text << " " << c.alignment;
        EXPECT_EQ(c.firstX, layout.generator->GetCursorPositions()[0].x) << c.text << " " << c.alignment;
    }
}

TEST_F(TextLayoutTest, GlyphQuadsSitOnTheBaseline)
{
    Font* font = MakeFont();
    Layout layout(*font, "a");
    // Top 12 above the baseline, the baseline 12 (the ascent) below the line's top.
    EXPECT_EQ(0.0f, layout.Corner(0, 0).position.y);
    EXPECT_EQ(14.0f, layout.Corner(0, 3).position.y);
    EXPECT_EQ(8.0f, layout.Corner(0, 1).position.x);
}

// Glyph quads are looked up once per size and style: each character shows the record of the size and style it is
// set in, past the low characters too, flipped records turn their texture corners, and a static font's refused
// override still reports for every glyph.
TEST_F(TextLayoutTest, GlyphsFollowTheirSizeAndStyle)
{
    Font* font = MakeFont();
    auto addRecord = [font](unsigned code, int size, int style, float u, float width, bool flipped) {
        CharacterInfo glyph;
        glyph.index = code;
        glyph.size = size;
        glyph.style = style;
        glyph.uv = Rectf(u, 0.0f, 0.0625f, 1.0f);
        glyph.vert = Rectf(0.0f, 12.0f, width, -14.0f);
        glyph.advance = width + 2.0f;
        glyph.flipped = flipped;
        font->CharacterRects().push_back(glyph);
    };
    addRecord('a', 20, 0, 0.5f, 16.0f, false);
    addRecord('a', 0, 1, 0.75f, 8.0f, false);
    addRecord(0xC4, 0, 0, 0.25f, 6.0f, false);
    addRecord(0x1000, 0, 0, 0.125f, 4.0f, false);
    addRecord('f', 0, 0, 0.875f, 8.0f, true);
    {
        ReportCapture noNames;
        // With a texture the records stand for glyphs already packed: none is requested again.
        font->SetTexture(Produce<Texture2D>());
        font->SetConvertCase(Font::kDynamicConvertCase);
        font->AwakeAfterLoad(0);
    }
    std::vector<uint16_t> characters = Utf16("a<size=20>a</size>a<b>a</b>");
    characters.insert(characters.end(), {0xC4, 'f', 0x1000});
    Layout layout(*font, characters, RichText());
    ASSERT_TRUE(layout.generated);
    struct Case
    {
        int character;
        float u;
        float width;
    } cases[] = {{0, 'a' / 128.0f, 8.0f},   {10, 0.5f, 16.0f},  {18, 'a' / 128.0f, 8.0f}, {22, 0.75f, 8.0f},
                 {27, 0.25f, 6.0f},         {29, 0.125f, 4.0f}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.u, layout.Corner(c.character, 0).uv0.x) << c.character;
        EXPECT_EQ(c.width, layout.Corner(c.character, 1).position.x - layout.Corner(c.character, 0).position.x)
            << c.character;
    }
    // The flipped record's first corner takes the texture's right bottom.
    EXPECT_EQ(0.875f + 0.0625f, layout.Corner(28, 0).uv0.x);
    EXPECT_EQ(0.0f, layout.Corner(28, 0).uv0.y);

    Font* fixed = MakeFont();
    ReportCapture capture;
    Layout bold(*fixed, "<b>aa</b>", RichText());
    const std::string& printed = capture.Finish();
    const std::string refused = "Font size and style overrides are only supported for dynamic fonts.";
    size_t reports = 0;
    for (size_t at = printed.find(refused); at != std::string::npos; at = printed.find(refused, at + 1))
        ++reports;
    EXPECT_EQ(2u, reports);
}

TEST_F(TextLayoutTest, KerningAppliesAcrossSpaces)
{
    Font* font = MakeFont();
    font->KerningValues().push_back(KerningValue{{'A', 'V'}, -3.0f});
    Layout layout(*font, "A V");
    EXPECT_EQ(15.0f - 3.0f, layout.Corner(2, 0).position.x);
    // A font without a size of its own takes its kerning unscaled.
    font->SetMetrics(0, 12.0f, 16.0f);
    TextGenerationSettings settings;
    settings.fontSize = 32;
    Layout unsized(*font, "AV", settings);
    EXPECT_EQ(7.0f, unsized.Corner(1, 0).position.x);
}

TEST_F(TextLayoutTest, TabsMoveToTheNextStop)
{
    Font* font = MakeFont();
    TextGenerationSettings settings;
    Layout layout(*font, "a\tb", settings);
    EXPECT_EQ(20.0f, layout.Corner(2, 0).position.x) << "4 spaces of 5";
    settings.tabSize = 0;
    Layout noStops(*font, "a\tb", settings);
    EXPECT_EQ(10.0f, noStops.Corner(2, 0).position.x);
}
} // namespace
