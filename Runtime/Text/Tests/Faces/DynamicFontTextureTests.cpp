#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Objects/TimeManagerView.h"
#include "Runtime/Text/CachedText.h"
#include "Runtime/Text/Tests/Support/DynamicFontFixture.h"
#include "Runtime/Text/TextRecords.h"

using DynamicFontTextureTest = DynamicFontTest;

namespace {
// A bitmap of w x h with the byte 1 + column + 16 x row at each pixel, rows pitch bytes apart.
struct TestBitmap
{
    TestBitmap(int w, int h, int pitch) : bytes(size_t(pitch) * h, 0)
    {
        glyph.width = w;
        glyph.rows = h;
        glyph.pitch = pitch;
        for (int row = 0; row < h; ++row)
            for (int column = 0; column < w; ++column)
                bytes[size_t(row) * pitch + column] = uint8_t(1 + column + 16 * row);
        glyph.pixels = bytes.data();
        glyph.vertWidth = float(w);
        glyph.vertHeight = -float(h);
        glyph.advance = float(w + 1);
    }
    std::vector<uint8_t> bytes;
    RasterizedGlyph glyph;
};

int TexelX(const Font& font, const CharacterInfo& record)
{
    return int(std::lround(record.uv.x * float(font.GetTextureWidth())));
}

struct FrameClock : TimeManagerView
{
    int frame = 1;
    double GetFixedTime() const override { return 0.0; }
    double GetFrameTime() const override { return 0.0; }
    double GetCurTime() const override { return 0.0; }
    int GetFrameCount() const override { return frame; }
};

Font* g_NestedFont = nullptr;
int g_RebuiltCount = 0;
Font* g_RebuiltFont = nullptr;
} // namespace

TEST_F(DynamicFontTextureTest, GlyphsArePackedLeftToRightWithTheirSpacing)
{
    Font* font = MakeDynamicFont(16);
    font->SetCharacterSpacing(1.0f);
    font->SetCharacterPadding(0.0f);
    ASSERT_TRUE(font->ResetCachedTexture());
    EXPECT_EQ(font->GetTileSize(), 128u);
    m_Device->TakeCalls();
    TestBitmap first(10, 12, 12);
    TestBitmap second(10, 12, 10);
    ASSERT_TRUE(font->StoreGlyph('a', 0, 0, first.glyph));
    // Rows are compacted to the glyph's width before the upload.
    EXPECT_EQ(m_Device->lastTextureUpload.size(), 120u);
    EXPECT_EQ(m_Device->lastTextureUpload[10], 1 + 16);
    ASSERT_TRUE(font->StoreGlyph('b', 0, 0, second.glyph));
    const auto& records = font->GetCharacterRects();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(TexelX(*font, records[0]), 0);
    EXPECT_EQ(TexelX(*font, records[1]), 11);
    EXPECT_FLOAT_EQ(records[1].uv.y, 12.0f / 256.0f);
    EXPECT_FLOAT_EQ(records[1].uv.height, -12.0f / 256.0f);
    EXPECT_FALSE(records[0].flipped);
    EXPECT_EQ(m_Device->CountCalls("UploadTextureSubData2D"), 2);
    EXPECT_TRUE(font->HasCharacterInTexture('b', 0, 0));
}

TEST_F(DynamicFontTextureTest, StoredSpacingAndPaddingOutsideTexelCountsAreHeldToThem)
{
    struct Case
    {
        float spacing;
        float padding;
        float uvWidth; // of a 10-wide glyph, in texels
    } cases[] = {{-6.9e25f, NAN, 10.0f}, {2.5f, -3.0f, 10.0f}, {0.0f, 1.5f, 12.0f}, {1e30f, 1e30f, 0.0f}};
    for (const Case& c : cases) {
        Font* font = MakeDynamicFont(16);
        font->SetCharacterSpacing(c.spacing);
        font->SetCharacterPadding(c.padding);
        ASSERT_TRUE(font->ResetCachedTexture());
        TestBitmap glyph(10, 12, 10);
        const bool stored = font->StoreGlyph('a', 0, 0, glyph.glyph);
        EXPECT_EQ(stored, c.uvWidth != 0.0f) << c.spacing << " " << c.padding;
        if (stored) {
            EXPECT_FLOAT_EQ(font->GetCharacterRects()[0].uv.width * 256.0f, c.uvWidth) << c.spacing;
        }
    }
}

TEST_F(DynamicFontTextureTest, AGlyphWiderThanTallIsStoredRotated)
{
    Font* font = MakeDynamicFont(16);
    ASSERT_TRUE(font->ResetCachedTexture());
    TestBitmap wide(4, 2, 4);
    ASSERT_TRUE(font->StoreGlyph('-', 0, 0, wide.glyph));
    const CharacterInfo& record = font->GetCharacterRects()[0];
    EXPECT_TRUE(record.flipped);
    EXPECT_FLOAT_EQ(record.uv.width, 2.0f / 256.0f);
    EXPECT_FLOAT_EQ(record.uv.height, -4.0f / 256.0f);
    // Column j, row i of the stored bitmap is source column w - 1 - i, row h - 1 - j.
    const std::vector<uint8_t>& up = m_Device->lastTextureUpload;
    ASSERT_EQ(up.size(), 8u);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 2; ++j)
            EXPECT_EQ(up[size_t(i) * 2 + j], wide.bytes[size_t(1 - j) * 4 + (3 - i)]) << i << " " << j;

    TestBitmap square(3, 3, 3);
    ASSERT_TRUE(font->StoreGlyph('o', 0, 0, square.glyph));
    EXPECT_FALSE(font->GetCharacterRects()[1].flipped);
}

// The one-pass slide of a free rectangle stops where stepping one texel at a time would, over a tile filled with
// glyphs of mixed sizes (empty ones included) and with spacing, for rectangles of every size from empty up.
TEST_F(DynamicFontTextureTest, SlidingAFreeRectangleStopsWhereSteppingWould)
{
    Font* font = MakeDynamicFont(16);
    font->SetCharacterSpacing(1.0f);
    ASSERT_TRUE(font->ResetCachedTexture());
    uint32_t seed = 7;
    const auto next = [&seed](int range) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 16) % uint32_t(range));
    };
    std::vector<std::unique_ptr<TestBitmap>> bitmaps;
    for (int glyph = 0; glyph < 60; ++glyph) {
        const int w = next(5) == 0 ? 0 : 1 + next(12), h = w == 0 ? 0 : w + next(8);
        bitmaps.push_back(std::make_unique<TestBitmap>(w, h, std::max(w, 1)));
        if (w == 0)
            bitmaps.back()->glyph.pixels = nullptr;
        ASSERT_TRUE(font->StoreGlyph(unsigned(0x100 + glyph), 0, 0, bitmaps.back()->glyph));
    }
    const int tile = int(font->GetTileSize());
    int slid = 0;
    for (int trial = 0; trial < 4000; ++trial) {
        const int w = next(9), h = next(9), x = next(tile), y = next(tile);
        if (!font->IsRectFree(x, y, w, h))
            continue;
        int stepX = x;
        while (stepX - 1 >= 1 && font->IsRectFree(stepX - 1, y, w, h))
            --stepX;
        int stepY = y;
        while (stepY - 1 >= 1 && font->IsRectFree(stepX, stepY - 1, w, h))
            --stepY;
        const int slidX = font->SlideTowardsOrigin(x, y, w, h, true);
        ASSERT_EQ(slidX, stepX) << x << "," << y << " " << w << "x" << h;
        ASSERT_EQ(font->SlideTowardsOrigin(slidX, y, w, h, false), stepY) << x << "," << y << " " << w << "x" << h;
        slid += stepX != x || stepY != y;
    }
    // The trials met blockers, not only an empty tile.
    EXPECT_GT(slid, 100);
    EXPECT_GE(font->GetCharacterRects().size(), 60u);
}

TEST_F(DynamicFontTextureTest, GrowingDoublesTheShorterSideAndWidensTheTile)
{
    Font* font = MakeDynamicFont(16);
    ASSERT_TRUE(font->ResetCachedTexture());
    font->GrowTexture(200);
    EXPECT_EQ(font->GetTextureWidth(), 256u);
    EXPECT_EQ(font->GetTextureHeight(), 512u);
    EXPECT_EQ(font->GetTileSize(), 256u);
    font->GrowTexture(0);
    EXPECT_EQ(font->GetTextureWidth(), 512u);
    EXPECT_EQ(font->GetTileSize(), 256u);
}

TEST_F(DynamicFontTextureTest, ATextureAtTheLimitThatMustGrowIsReportedAndKeepsItsGlyphs)
{
    Font* font = MakeDynamicFont(16, nullptr, "Big Font");
    font->SetTextureSize(4096, 4096);
    ASSERT_TRUE(font->ResetCachedTexture());
    const uint16_t text[] = {'A', 'B'};
    ASSERT_TRUE(font->RequestCharactersInTexture(text, 2, 0, 1.0f, 0));
    font->GrowTexture(16);
    ReportCapture reports;
    EXPECT_FALSE(font->ResetCachedTexture());
    EXPECT_TRUE(reports.Contains("Failed to update dynamic font (Big Font) texture; all the needed characters do "
                                 "not fit onto a single texture (max size 4096). Try using less text or a smaller "
                                 "font size."));
    EXPECT_EQ(font->GetTextureWidth(), 4096u);
    EXPECT_EQ(font->GetTextureHeight(), 4096u);
    EXPECT_TRUE(font->HasCharacterInTexture('A', 0, 0));
}

TEST_F(DynamicFontTextureTest, RequestsAddOnlyMissingPrintableCharactersAtTheirTaggedSizes)
{
    Font* font = MakeDynamicFont(16);
    const std::vector<uint16_t> text = Utf16("\t\nAA B");
    ASSERT_TRUE(font->RequestCharactersInTexture(text.data(), int(text.size()), 0, 1.0f, 0));
    EXPECT_EQ(font->GetCharacterRects().size(), 3u);
    EXPECT_FALSE(font->HasCharacterInTexture('\t', 0, 0));
    ASSERT_TRUE(font->RequestCharactersInTexture(text.data(), int(text.size()), 16, 1.0f, 0));
    EXPECT_EQ(font->GetCharacterRects().size(), 3u);

    // "A<size=30>B</size>": the tag's characters are skipped and B comes at 30 px.
    const std::vector<uint16_t> tagged = Utf16("C<size=30>D</size>");
    TextFormatTag tags[2];
    tags[0].start = 1;
    tags[0].length = 9;
    tags[0].size = 30;
    tags[0].flags = TextFormatTag::kSize;
    tags[1].start = 11;
    tags[1].length = 7;
    tags[1].flags = TextFormatTag::kSize | TextFormatTag::kClosing;
    ASSERT_TRUE(font->RequestCharactersInTexture(tagged.data(), int(tagged.size()), 0, 1.0f, 0, tags, 2));
    EXPECT_EQ(font->GetCharacterRects().size(), 5u);
    EXPECT_TRUE(font->HasCharacterInTexture('C', 0, 0));
    EXPECT_TRUE(font->HasCharacterInTexture('D', 30, 0));
    EXPECT_FALSE(font->HasCharacterInTexture('<', 0, 0));
}

TEST_F(DynamicFontTextureTest, AFullTextureIsRebuiltAndNestedRebuildsNotifyOnce)
{
    Font* outer = MakeDynamicFont(16, nullptr, "Outer");
    Font* inner = MakeDynamicFont(16, nullptr, "Inner");
    for (Font* font : {outer, inner}) {
        font->SetTextureSize(16, 16);
        ASSERT_TRUE(font->ResetCachedTexture());
    }
    g_NestedFont = inner;
    g_RebuiltCount = 0;
    g_RebuiltFont = nullptr;
    SetTextMeshRebuildHook([] {
        // A text mesh that draws with another font requests its glyphs during the outer notification.
        Font* font = g_NestedFont;
        g_NestedFont = nullptr;
        if (font) {
            const std::vector<uint16_t> text = Utf16("WXYZ");
            font->RequestCharactersInTexture(text.data(), int(text.size()), 0, 1.0f, 0);
        }
    });
    SetFontTextureRebuiltHook([](Font& font) {
        ++g_RebuiltCount;
        g_RebuiltFont = &font;
    });
    const std::vector<uint16_t> text = Utf16("ABCDEFGH");
    EXPECT_TRUE(outer->RequestCharactersInTexture(text.data(), int(text.size()), 0, 1.0f, 0));
    SetTextMeshRebuildHook(nullptr);
    SetFontTextureRebuiltHook(nullptr);
    EXPECT_GT(outer->GetTextureWidth() * outer->GetTextureHeight(), 16u * 16u);
    for (uint16_t c : text)
        EXPECT_TRUE(outer->HasCharacterInTexture(c, 0, 0)) << char(c);
    EXPECT_TRUE(inner->HasCharacterInTexture('W', 0, 0));
    EXPECT_EQ(g_RebuiltCount, 1);
    EXPECT_EQ(g_RebuiltFont, outer);
}

TEST_F(DynamicFontTextureTest, ARebuildFlushesTheCachedTexts)
{
    InitializeTextRenderingModule();
    Font* font = MakeDynamicFont(16, nullptr, "Full");
    font->SetTextureSize(16, 16);
    ASSERT_TRUE(font->ResetCachedTexture());
    const std::vector<uint16_t> cached = Utf16("Hi");
    CachedTextRequest request;
    request.text = cached.data();
    request.length = int(cached.size());
    request.font = MakeFont();
    ASSERT_NE(nullptr, GetCachedText(request));
    const std::vector<uint16_t> few = Utf16("A");
    ASSERT_TRUE(font->RequestCharactersInTexture(few.data(), int(few.size()), 0, 1.0f, 0));
    EXPECT_EQ(1u, GetCachedTextCount()) << "a request that fits rebuilds nothing";
    const std::vector<uint16_t> text = Utf16("ABCDEFGH");
    ASSERT_TRUE(font->RequestCharactersInTexture(text.data(), int(text.size()), 0, 1.0f, 0));
    EXPECT_GT(font->GetTextureWidth() * font->GetTextureHeight(), 16u * 16u);
    EXPECT_EQ(0u, GetCachedTextCount());
    CleanupTextRenderingModule();
}

TEST_F(DynamicFontTextureTest, ARebuildWithFewGlyphsKeepsTheTextureSize)
{
    FrameClock clock;
    SetTimeManagerView(&clock);
    Font* font = MakeDynamicFont(16);
    font->SetTextureSize(32, 32);
    ASSERT_TRUE(font->ResetCachedTexture());
    // Fill the texture with many glyphs, then ask for one more in a later frame: few are needed again.
    std::vector<uint16_t> many;
    for (uint16_t c = 'A'; c <= 'Z'; ++c)
        many.push_back(c);
    int added = 0;
    for (uint16_t c : many) {
        if (!font->AddCharacterToTexture(c, 0, 1.0f, 0))
            break;
        ++added;
    }
    ASSERT_GT(added, 2);
    ASSERT_LT(added, int(many.size()));
    const uint16_t next = many[size_t(added)];
    clock.frame = 2;
    EXPECT_TRUE(font->RequestCharactersInTexture(&next, 1, 0, 1.0f, 0));
    EXPECT_EQ(font->GetTextureWidth(), 32u);
    EXPECT_EQ(font->GetTextureHeight(), 32u);
    EXPECT_TRUE(font->HasCharacterInTexture(next, 0, 0));
    EXPECT_FALSE(font->HasCharacterInTexture(many[0], 0, 0));
    // A second failure in one request grows the texture.
    clock.frame = 3;
    EXPECT_TRUE(font->RequestCharactersInTexture(many.data(), int(many.size()), 0, 1.0f, 0));
    EXPECT_GT(font->GetTextureHeight(), 32u);
    SetTimeManagerView(nullptr);
}
