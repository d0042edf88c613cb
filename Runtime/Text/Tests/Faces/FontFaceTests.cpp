#include "Runtime/Text/Tests/Support/DynamicFontFixture.h"

#include <cmath>

using FontFaceTest = DynamicFontTest;

namespace {
std::vector<std::string> InstalledNames()
{
    FontNameList names;
    GetOSInstalledFontNames(names);
    return std::vector<std::string>(names.begin(), names.end());
}

uint16_t ReadBigEndian16(const std::vector<char>& bytes, size_t at)
{
    return uint16_t((uint8_t(bytes[at]) << 8) | uint8_t(bytes[at + 1]));
}
uint32_t ReadBigEndian32(const std::vector<char>& bytes, size_t at)
{
    return (uint32_t(ReadBigEndian16(bytes, at)) << 16) | ReadBigEndian16(bytes, at + 2);
}

// The font file with its family names (name IDs 1 and 16) renumbered out of the way; false without a name table.
bool HideFamilyNames(std::vector<char>& bytes)
{
    const uint16_t tables = ReadBigEndian16(bytes, 4);
    for (size_t entry = 12; entry + 16 <= bytes.size() && entry < 12 + size_t(tables) * 16; entry += 16) {
        if (std::string(bytes.data() + entry, 4) != "name")
            continue;
        const size_t table = ReadBigEndian32(bytes, entry + 8);
        const uint16_t count = ReadBigEndian16(bytes, table + 2);
        for (size_t record = table + 6; record + 12 <= bytes.size() && record < table + 6 + size_t(count) * 12;
             record += 12) {
            const uint16_t nameID = ReadBigEndian16(bytes, record + 6);
            if (nameID == 1 || nameID == 16)
                bytes[record + 7] = char(200);
        }
        return true;
    }
    return false;
}
} // namespace

TEST_F(FontFaceTest, TheIndexListsEachFamilyWithItsStyleSuffixAndIgnoresOtherFiles)
{
    AddOSFont("DejaVuSans.ttf", "DejaVuSans.ttf");
    AddOSFont("DejaVuSans-Bold.ttf", "DejaVuSans-Bold.ttf");
    std::ofstream(m_Folder / "notes.txt") << "not a font";
    std::filesystem::create_directories(m_Folder / "sub");
    AddOSFont("DejaVuSerif.ttf", "sub/DejaVuSerif.ttf");
    EXPECT_EQ(InstalledNames(), (std::vector<std::string>{"DejaVu Sans", "DejaVu Sans Bold"}));
}

TEST_F(FontFaceTest, AnExtensionInCapitalsIsIndexed)
{
    AddOSFont("DejaVuSans.ttf", "SANS.TTF");
    FontNameList files;
    GetOSFontFiles(files);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(std::filesystem::path(files[0].c_str()).filename(), "SANS.TTF");
    EXPECT_EQ(InstalledNames(), std::vector<std::string>{"DejaVu Sans"});
}

TEST_F(FontFaceTest, OfTwoFilesOfOneFamilyAndStyleTheFirstInPathOrderStays)
{
    AddOSFont("DejaVuSans.ttf", "b.ttf");
    AddOSFont("DejaVuSans.ttf", "a.ttf");
    const OSFontEntry* entry = FindOSFontFile(FontFaceKey{"DejaVu Sans", 0});
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(std::filesystem::path(entry->path.c_str()).filename(), "a.ttf");
}

TEST_F(FontFaceTest, ALaterFaceReplacesAnEntryOnlyWithTheCanonicalStyleName)
{
    struct Case
    {
        int style;
        const char* styleName;
        const char* kept;
    } cases[] = {
        {0, "Book", "first"},    {0, "Regular", "second"},     {0, "regular", "first"},         {1, "Bold", "second"},
        {1, "Regular", "first"}, {3, "Bold Italic", "second"}, {2, "Italic Condensed", "first"}};
    for (const Case& c : cases) {
        OSFontIndex index;
        const FontFaceKey key{"Family", c.style};
        EnterOSFontEntry(index, key, "first", 0, "Book");
        EnterOSFontEntry(index, key, "second", 0, c.styleName);
        EXPECT_EQ(index.at(key).path, c.kept) << c.style << " " << c.styleName;
    }
}

TEST_F(FontFaceTest, ABoldWordInANameFindsTheBoldFaceOfTheFamily)
{
    AddOSFont("DejaVuSans.ttf", "DejaVuSans.ttf");
    AddOSFont("DejaVuSans-Bold.ttf", "DejaVuSans-Bold.ttf");
    Font* font = Produce<Font>();
    font->SetConvertCase(Font::kDynamicConvertCase);
    const FontNameList names{EngineString("DejaVu Sans Bold")};
    FT_Face face = FindFaceForCharacter(*font, names, 0, 'A');
    ASSERT_NE(face, nullptr);
    EXPECT_STREQ(face->family_name, "DejaVu Sans");
    EXPECT_TRUE(face->style_flags & FT_STYLE_FLAG_BOLD);
    // A name nothing carries finds no face (the fallback names are not installed here).
    EXPECT_EQ(FindFaceForCharacter(*font, FontNameList{EngineString("No Such Family")}, 0, 'A'), nullptr);
}

TEST_F(FontFaceTest, SyntheticStylesStretchAndShearOnlyWhatTheFaceLacks)
{
    struct Case
    {
        int requested;
        long faceFlags;
        long xx;
        long xy;
    } cases[] = {{0, 0, 0x10000, 0},
                 {kFontStyleBold, 0, 0x14000, 0},
                 {kFontStyleItalic, 0, 0x10000, 0x4000},
                 {kFontStyleBold | kFontStyleItalic, 0, 0x14000, 0x4000},
                 {kFontStyleBold, FT_STYLE_FLAG_BOLD, 0x10000, 0},
                 {kFontStyleBold | kFontStyleItalic, FT_STYLE_FLAG_ITALIC, 0x14000, 0}};
    for (const Case& c : cases) {
        const SyntheticStyle style = GetSyntheticStyle(c.requested, c.faceFlags);
        EXPECT_EQ(style.xx, c.xx) << c.requested << " " << c.faceFlags;
        EXPECT_EQ(style.xy, c.xy) << c.requested << " " << c.faceFlags;
    }

    // With only the regular face, a bold request draws it stretched by 1.25, as FreeType does with that matrix.
    Font* font = MakeDynamicFont(24);
    RasterizedGlyph bold;
    ASSERT_TRUE(font->RasterizeGlyph('H', 0, 1.0f, kFontStyleBold, bold));
    FT_Matrix stretch{0x14000, 0, 0, 0x10000};
    const DirectGlyph expected = RenderDirectly(ORBEL_TEST_FONT, 'H', 24, &stretch);
    EXPECT_EQ(bold.width, expected.width);
    EXPECT_GT(bold.width, RenderDirectly(ORBEL_TEST_FONT, 'H', 24).width);
}

TEST_F(FontFaceTest, RenderingModesSelectTheirLoadFlags)
{
    EXPECT_EQ(GetFontRenderingLoadFlags(0), FT_LOAD_NO_HINTING);
    EXPECT_EQ(GetFontRenderingLoadFlags(1), FT_LOAD_DEFAULT);
    EXPECT_EQ(GetFontRenderingLoadFlags(2), FT_LOAD_TARGET_MONO);
    // Without a "FontSmoothing" value the system smooths: hinted and anti-aliased.
    EXPECT_EQ(GetFontRenderingLoadFlags(3), FT_LOAD_DEFAULT);
    ReportCapture reports;
    EXPECT_EQ(GetFontRenderingLoadFlags(7), FT_LOAD_NO_HINTING);
    EXPECT_TRUE(reports.Contains("Unknown font rendering mode."));
}

// A face keeps the size of its last glyph between glyphs; sizing it for other glyphs or for the metrics sizes it
// again for the next glyph.
TEST_F(FontFaceTest, AGlyphAfterTheFaceWasSizedOtherwiseHasItsOwnSize)
{
    Font* font = MakeDynamicFont(24);
    const DirectGlyph expected = RenderDirectly(ORBEL_TEST_FONT, 'C', 24);
    RasterizedGlyph glyph;
    for (const char* step : {"first", "after scale 2", "after the metrics at 100 px"}) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(font->RasterizeGlyph('C', 24, 1.0f, 0, glyph));
        EXPECT_EQ(glyph.width, expected.width);
        EXPECT_EQ(glyph.rows, expected.rows);
        EXPECT_EQ(glyph.advance, expected.advance);
        if (std::string(step) == "first") {
            ASSERT_TRUE(font->RasterizeGlyph('C', 24, 2.0f, 0, glyph));
        } else {
            font->SetMetrics(100, 0.0f, 0.0f);
            font->SetupDynamicFont();
            EXPECT_GT(font->GetAscent(), 50.0f);
        }
    }
}

TEST_F(FontFaceTest, AGlyphFromFontDataMatchesFreeTypeAndMonochromeBecomesFullCoverage)
{
    Font* font = MakeDynamicFont(24);
    RasterizedGlyph glyph;
    ASSERT_TRUE(font->RasterizeGlyph('C', 0, 1.0f, 0, glyph));
    const DirectGlyph expected = RenderDirectly(ORBEL_TEST_FONT, 'C', 24);
    EXPECT_EQ(glyph.width, expected.width);
    EXPECT_EQ(glyph.rows, expected.rows);
    EXPECT_EQ(glyph.advance, expected.advance);
    EXPECT_NE(glyph.pixels, nullptr);

    // At scale 2 the bitmap doubles while the vertex rectangle and advance stay in layout units.
    RasterizedGlyph twice;
    ASSERT_TRUE(font->RasterizeGlyph('C', 0, 2.0f, 0, twice));
    EXPECT_NEAR(float(twice.width), 2.0f * float(glyph.width), 2.0f);
    EXPECT_NEAR(twice.vertWidth, float(glyph.width), 1.0f);
    EXPECT_NEAR(twice.advance, glyph.advance, 1.0f);

    // A space has an advance and no pixels.
    RasterizedGlyph space;
    ASSERT_TRUE(font->RasterizeGlyph(' ', 0, 1.0f, 0, space));
    EXPECT_EQ(space.pixels, nullptr);
    EXPECT_GT(space.advance, 0.0f);

    font->SetFontRenderingMode(2);
    RasterizedGlyph mono;
    ASSERT_TRUE(font->RasterizeGlyph('C', 0, 1.0f, 0, mono));
    bool onlyFullOrEmpty = true;
    for (int row = 0; row < mono.rows; ++row)
        for (int column = 0; column < mono.width; ++column) {
            const uint8_t v = mono.pixels[row * mono.pitch + column];
            onlyFullOrEmpty = onlyFullOrEmpty && (v == 0 || v == 255);
        }
    EXPECT_TRUE(onlyFullOrEmpty);
}

TEST_F(FontFaceTest, ScalesThatWouldSizeAHugeOrEmptyBitmapFailTheGlyph)
{
    Font* font = MakeDynamicFont(500);
    struct Case
    {
        float scale;
        bool rasterized;
    } cases[] = {{8.0f, true}, {8.2f, false}, {0.0f, false}, {-1.0f, false}, {NAN, false}, {INFINITY, false}};
    for (const Case& c : cases) {
        RasterizedGlyph glyph;
        EXPECT_EQ(font->RasterizeGlyph('.', 0, c.scale, 0, glyph), c.rasterized) << c.scale;
        if (!c.rasterized) {
            EXPECT_EQ(glyph.width, 0) << c.scale;
        }
    }
}

TEST_F(FontFaceTest, FontDataPutsItsFamilyFirstAndDamagedDataIsReported)
{
    Font* font = MakeDynamicFont(16);
    ASSERT_GE(font->GetFontNames().size(), 2u);
    EXPECT_EQ(font->GetFontNames()[0], "DejaVu Sans");
    EXPECT_EQ(font->GetFontNames()[1], "Dynamic Test");
    EXPECT_GT(font->GetAscent(), 10.0f);
    EXPECT_GT(font->GetLineSpacing(), font->GetAscent());

    std::vector<char> cut = ReadFontFile(ORBEL_TEST_FONT);
    cut.resize(100);
    ReportCapture reports;
    Font* damaged = MakeDynamicFont(16, &cut);
    EXPECT_TRUE(reports.Contains("Failed to load font from memory"));
    EXPECT_EQ(damaged->GetFontNames().size(), 1u);
    RasterizedGlyph glyph;
    EXPECT_FALSE(damaged->RasterizeGlyph('A', 0, 1.0f, 0, glyph));

    // A face without a family name is known by a name of its own, and its glyphs still render.
    std::vector<char> nameless = ReadFontFile(ORBEL_TEST_FONT);
    ASSERT_TRUE(HideFamilyNames(nameless));
    Font* unnamed = MakeDynamicFont(16, &nameless);
    ASSERT_GE(unnamed->GetFontNames().size(), 2u);
    EXPECT_EQ(unnamed->GetFontNames()[0], "Unreadeable font name.");
    EXPECT_TRUE(unnamed->RasterizeGlyph('A', 0, 1.0f, 0, glyph));
}

TEST_F(FontFaceTest, AFontFromOSFontsTakesTheNameAndAtMost500Pixels)
{
    AddOSFont("DejaVuSans.ttf", "DejaVuSans.ttf");
    Font* font = CreateDynamicFontFromOSFont(FontNameList{EngineString("DejaVu Sans")}, 1000);
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->IsDynamic());
    EXPECT_EQ(font->GetFontSize(), 500);
    EXPECT_STREQ(font->GetName(), "DejaVu Sans");
    ASSERT_NE(font->GetTexture(), nullptr);
    EXPECT_STREQ(font->GetTexture()->GetName(), "DejaVu Sans");
    EXPECT_EQ(font->GetTexture()->GetWidth(), 256);
    EXPECT_GT(font->GetAscent(), 0.0f);
    RasterizedGlyph glyph;
    EXPECT_TRUE(font->RasterizeGlyph('A', 40, 1.0f, 0, glyph));
}

TEST_F(FontFaceTest, AFontThatOutlivesTheLibraryLeavesItsFacesToIt)
{
    Font* font = MakeDynamicFont(16);
    CleanupFontFaces();
    CleanupFontLibrary();
    // Its faces went with the library: closing them again would touch freed memory (the address flavour sees it).
    DeleteObject(font);
    InitializeFontLibrary();
    Font* again = MakeDynamicFont(16);
    RasterizedGlyph glyph;
    EXPECT_TRUE(again->RasterizeGlyph('A', 0, 1.0f, 0, glyph));
}
