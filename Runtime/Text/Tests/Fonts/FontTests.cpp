#include "Runtime/Text/Tests/Support/TextFixture.h"

#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Textures/Texture2D.h"

namespace {
// The stored layout of an older font: version 1 kept the line spacing 1 lower, versions up to 3 could describe
// a grid of equal cells instead of glyph records.
class OlderFont : public NamedObject
{
public:
    static constexpr int kClassID = 314;
    OlderFont(int label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    DECLARE_OBJECT_TRANSFER_SLOTS
    static void RegisterClass() { RegisterDerivedClass<OlderFont, NamedObject>("OlderFont", false); }

    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        NamedObject::Transfer(transfer);
        transfer.SetVersion(version);
        transfer.Transfer(lineSpacing, "m_LineSpacing");
        transfer.Transfer(rects, "m_CharacterRects");
        transfer.Transfer(pixelScale, "m_PixelScale");
        transfer.Transfer(grid, "m_GridFont");
        transfer.Align();
        transfer.Transfer(columns, "m_FontCountX");
        transfer.Transfer(rows, "m_FontCountY");
        transfer.Transfer(widths, "m_PerCharacterKerning");
    }

    int version = 3;
    float lineSpacing = 0.5f;
    float pixelScale = 0.1f;
    bool grid = false;
    int32_t columns = 0;
    int32_t rows = 0;
    dynamic_array<GridCharacterWidth> widths;
    dynamic_array<CharacterInfo> rects;
};
IMPLEMENT_INLINE_OBJECT_TRANSFER_SLOTS(OlderFont)

// A CharacterInfo of version 1, whose advance was stored as "width".
struct OlderCharacterInfo
{
    uint32_t index = 0;
    Rectf uv;
    Rectf vert;
    float width = 0.0f;
    bool flipped = false;
    static const char* GetTypeString() { return "CharacterInfo"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(s_Version);
        transfer.Transfer(index, "index");
        transfer.Transfer(uv, "uv");
        transfer.Transfer(vert, "vert");
        transfer.Transfer(width, "width");
        transfer.Transfer(flipped, "flipped");
        transfer.Align();
    }
    // The layout is built from a new element, so the version is the type's, not the record's.
    static inline int s_Version = 2;
};

class OlderRecordsFont : public NamedObject
{
public:
    static constexpr int kClassID = 315;
    OlderRecordsFont(int label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    DECLARE_OBJECT_TRANSFER_SLOTS
    static void RegisterClass() { RegisterDerivedClass<OlderRecordsFont, NamedObject>("OlderRecordsFont", false); }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        NamedObject::Transfer(transfer);
        transfer.SetVersion(Font::kLayoutVersion);
        transfer.Transfer(rects, "m_CharacterRects");
    }
    std::vector<OlderCharacterInfo> rects;
};
IMPLEMENT_INLINE_OBJECT_TRANSFER_SLOTS(OlderRecordsFont)

class FontTest : public TextTest
{
protected:
    void SetUp() override
    {
        RegisterClassCallbacks(OlderFont::kClassID, &OlderFont::RegisterClass, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(OlderRecordsFont::kClassID, &OlderRecordsFont::RegisterClass, nullptr, nullptr,
                               nullptr);
        TextTest::SetUp();
    }

    // The older object's data read into a new font through its stored layout.
    template <typename Older> Font* ReadOlder(Older& older)
    {
        TypeTree tree;
        GenerateTypeTree(older, tree);
        dynamic_array<uint8_t> bytes;
        EXPECT_TRUE(WriteObjectToBuffer(older, bytes));
        Font* font = Produce<Font>();
        font->Reset();
        EXPECT_TRUE(ReadObjectWithTypeTree(*font, tree, bytes));
        return font;
    }

    static CharacterInfo Glyph(uint32_t index, float advance, int size = 0)
    {
        CharacterInfo glyph;
        glyph.index = index;
        glyph.advance = advance;
        glyph.size = size;
        return glyph;
    }
};

TEST_F(FontTest, GlyphTablesKeepTheFirstRecordOfAKeyAndNumberUnindexedRecords)
{
    Font* font = Produce<Font>();
    font->Reset();
    for (uint32_t index = 0; index < 5; ++index)
        font->CharacterRects().push_back(Glyph(index + 40, 1.0f));
    font->CharacterRects().push_back(Glyph(0xFFFFFFFFu, 6.0f));
    font->CharacterRects().push_back(Glyph(300, 7.0f));
    font->CharacterRects().push_back(Glyph(300, 8.0f));
    font->CacheRects();

    EXPECT_EQ(5u, font->GetCharacterRects()[5].index);
    EXPECT_EQ(6.0f, font->GetCharacterAdvance(5, 0, 0));
    EXPECT_EQ(7.0f, font->GetCharacterAdvance(300, 0, 0));
    EXPECT_TRUE(font->HasCharacterInTexture(300, 0, 0));
    EXPECT_FALSE(font->HasCharacterInTexture(301, 0, 0));
    EXPECT_EQ(0.0f, font->GetCharacterAdvance(301, 0, 0));
}

TEST_F(FontTest, ConvertCaseFoldsOnlyAsciiLetters)
{
    Font* font = Produce<Font>();
    font->Reset();
    font->CharacterRects().push_back(Glyph('A', 3.0f));
    font->CharacterRects().push_back(Glyph('b', 4.0f));
    font->CharacterRects().push_back(Glyph(0x161, 5.0f)); // low byte 'a'
    font->SetConvertCase(1);
    font->CacheRects();

    EXPECT_EQ(3.0f, font->GetCharacterAdvance('a', 0, 0));
    EXPECT_EQ(0.0f, font->GetCharacterAdvance('b', 0, 0)) << "'b' is looked up as 'B'";
    EXPECT_EQ(5.0f, font->GetCharacterAdvance(0x161, 0, 0));
    font->SetConvertCase(2);
    EXPECT_EQ(4.0f, font->GetCharacterAdvance('B', 0, 0));
    EXPECT_EQ(0.0f, font->GetCharacterAdvance('A', 0, 0));
}

TEST_F(FontTest, StaticFontsRefuseSizeAndStyleOverrides)
{
    Font* font = MakeFont();
    {
        ReportCapture capture;
        EXPECT_EQ(10.0f, font->GetCharacterAdvance('x', 16, 0));
        EXPECT_FALSE(capture.Contains("overrides"));
    }
    ReportCapture capture;
    EXPECT_EQ(10.0f, font->GetCharacterAdvance('x', 20, 0));
    EXPECT_TRUE(capture.Contains("Font size and style overrides are only supported for dynamic fonts."));
}

TEST_F(FontTest, CharacterCountThatFits)
{
    Font* font = MakeFont();
    struct Case
    {
        std::string text;
        float width;
        int expected;
    } cases[] = {
        {"", 100.0f, 0}, {"abc", 30.0f, 3}, {"abcd", 35.0f, 3}, {"a\x01z", 100.0f, -1}, {"abc", 5.0f, 0},
    };
    for (const Case& c : cases) {
        const std::vector<uint16_t> text = Utf16(c.text);
        EXPECT_EQ(c.expected, font->GetCharacterCountThatFits(text.data(), int(text.size()), c.width, 0, 0)) << c.text;
    }
}

TEST_F(FontTest, KerningLookupsFollowTheTable)
{
    Font* font = MakeFont();
    font->KerningValues().push_back(KerningValue{{0x410, 'V'}, -1.0f});
    font->KerningValues().push_back(KerningValue{{'A', 'V'}, -3.0f});
    font->AwakeAfterLoad(0);
    EXPECT_EQ(-3.0f, font->GetKerning('A', 'V'));
    EXPECT_EQ(-1.0f, font->GetKerning(0x410, 'V'));
    EXPECT_EQ(0.0f, font->GetKerning('B', 'V'));
    // A table changed after the load is searched before the next awake.
    font->KerningValues().clear();
    font->KerningValues().push_back(KerningValue{{'B', 'V'}, -2.0f});
    EXPECT_EQ(-2.0f, font->GetKerning('B', 'V'));
}

TEST_F(FontTest, KerningIsSortedAtLoadAndRoundTripsInBothByteOrders)
{
    Font* font = MakeFont();
    font->KerningValues().push_back(KerningValue{{'V', 'A'}, -2.0f});
    font->KerningValues().push_back(KerningValue{{'A', 'V'}, -3.0f});
    for (uint32_t flags : {0u, uint32_t(kSwapByteOrder)}) {
        dynamic_array<uint8_t> bytes;
        ASSERT_TRUE(WriteObjectToBuffer(*font, bytes, flags));
        Font* read = Produce<Font>();
        ASSERT_TRUE(flags ? ReadSwappedObjectFromBuffer(*read, bytes) : ReadObjectFromBuffer(*read, bytes));
        read->AwakeAfterLoad(0);
        ASSERT_EQ(2u, read->GetKerningValues().size());
        EXPECT_EQ('A', read->GetKerningValues()[0].pair.first);
        EXPECT_EQ(-3.0f, read->GetKerning('A', 'V'));
        EXPECT_EQ(-2.0f, read->GetKerning('V', 'A'));
        EXPECT_EQ(10.0f, read->GetCharacterAdvance('q', 0, 0));
        EXPECT_EQ(16, read->GetFontSize());
    }
}

TEST_F(FontTest, DynamicFontsStoreNoGlyphs)
{
    Font* font = MakeFont();
    font->SetConvertCase(Font::kDynamicConvertCase);
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToBuffer(*font, bytes));
    Font* read = Produce<Font>();
    ASSERT_TRUE(ReadObjectFromBuffer(*read, bytes));
    EXPECT_TRUE(read->IsDynamic());
    EXPECT_TRUE(read->GetCharacterRects().empty());
    ReportCapture capture;
    read->AwakeAfterLoad(0);
    EXPECT_TRUE(capture.Contains("Font does not contain font names!"));
}

TEST_F(FontTest, GridFontOfVersion3BecomesGlyphRecords)
{
    OlderFont* older = Produce<OlderFont>();
    older->grid = true;
    older->columns = 16;
    older->rows = 16;
    older->lineSpacing = 1.0f;
    older->widths.push_back(GridCharacterWidth{'A', 0.5f});
    Font* font = ReadOlder(*older);
    EXPECT_EQ(-16.0f, font->GetPixelScale());
    ASSERT_EQ(256u, font->GetCharacterRects().size());

    Texture2D* texture = Produce<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(256, 16, 1, 0));
    font->SetTexture(texture);
    font->AwakeAfterLoad(0);
    EXPECT_FLOAT_EQ(1.0f / 16.0f, font->GetPixelScale());
    EXPECT_FLOAT_EQ(16.0f, font->GetLineSpacing());
    for (const CharacterInfo& record : font->GetCharacterRects())
        ASSERT_EQ(Rectf(0.0f, 0.0f, 16.0f, -16.0f), record.vert) << record.index;
    EXPECT_EQ(16.0f, font->GetCharacterAdvance('B', 0, 0));
    EXPECT_EQ(8.0f, font->GetCharacterAdvance('A', 0, 0));
    // Cell 17 is the second column of the second row from the top.
    const CharacterInfo& cell = font->GetCharacterRects()[17];
    EXPECT_FLOAT_EQ(1.0f / 16.0f, cell.uv.x);
    EXPECT_FLOAT_EQ(1.0f - 2.0f / 16.0f, cell.uv.y);
}

TEST_F(FontTest, OlderLayoutsAreConvertedOnlyWhereTheyDiffer)
{
    struct Case
    {
        int version;
        float lineSpacing;
    } cases[] = {{1, 1.5f}, {2, 0.5f}, {4, 0.5f}};
    for (const Case& c : cases) {
        OlderFont* older = Produce<OlderFont>();
        older->version = c.version;
        EXPECT_FLOAT_EQ(c.lineSpacing, ReadOlder(*older)->GetLineSpacing()) << c.version;
    }
}

TEST_F(FontTest, CharacterRecordsStoredWithWidthReadItAsTheAdvance)
{
    for (int version : {2, 1}) {
        OlderRecordsFont* older = Produce<OlderRecordsFont>();
        OlderCharacterInfo record;
        record.index = 'x';
        record.vert = Rectf(0.0f, 0.0f, 4.0f, -4.0f);
        record.width = 9.0f;
        OlderCharacterInfo::s_Version = version;
        older->rects.push_back(record);
        Font* font = ReadOlder(*older);
        ASSERT_EQ(1u, font->GetCharacterRects().size());
        // Version 1 measured the advance by the quad.
        EXPECT_EQ(version == 2 ? 9.0f : 4.0f, font->GetCharacterRects()[0].advance) << version;
    }
}
} // namespace
