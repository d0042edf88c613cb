#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextModule.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/DataWriter/Tests/Support/WriterFileFixture.h"

#include <string>
#include <vector>

// Static fonts baked from a TrueType file by a "font" member and loaded by the player from the written file.
namespace {
constexpr int64_t kBakedFontPath = 2;

std::string BakedFontDescription(const std::string& font, bool bigEndian = false)
{
    return std::string("{ \"bigEndian\": ") + (bigEndian ? "true" : "false") + R"(, "objects": [
        { "pathID": 2, "class": "Font", "fields": { "m_Name": "Sans" }, "font": )" +
           font + R"( },
        { "pathID": 3, "class": "Texture2D", "fields": { "m_Name": "Sans Texture" } } ] })";
}

const char* const kBakedSans = R"({ "file": "DejaVuSans.ttf", "size": 28, "characters": [32, 126],
                               "texture": { "m_FileID": 0, "m_PathID": 3 } })";

class FontFileReading : public WriterFileTest
{
protected:
    void RecordMoreClassCallbacks() override
    {
        RegisterTextureClassCallbacks();
        RegisterTextClasses();
    }

    Font* WriteAndLoad(const std::string& description, const char* file)
    {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(Write(description, bytes, error)) << error;
        EXPECT_TRUE(WriteBytesToFile(bytes, (m_Folder / file).c_str(), error)) << error;
        // The writer's object model cleaned the classes up when done; Font's set-up makes the FreeType library
        // that dynamic fonts open their faces with.
        InitializeAllClasses();
        EXPECT_EQ(m_Manager->LoadWholeFileAndIntegrate(EngineString(file)), 0);
        return Load<Font>(file, kBakedFontPath);
    }
};

TEST_F(FontFileReading, BakedGlyphsLoadWithTheirTextureInBothByteOrders)
{
    for (bool bigEndian : {false, true}) {
        const char* file = bigEndian ? "big.assets" : "little.assets";
        SCOPED_TRACE(file);
        Font* font = WriteAndLoad(BakedFontDescription(kBakedSans, bigEndian), file);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(28, font->GetFontSize());
        EXPECT_GT(font->GetAscent(), 20.0f);
        EXPECT_GT(font->GetLineSpacing(), 28.0f);
        EXPECT_EQ(95u, font->GetCharacterRects().size()) << "every printable ASCII character";
        EXPECT_GT(font->GetCharacterAdvance('W', 0, 0), font->GetCharacterAdvance('i', 0, 0));
        EXPECT_GT(font->GetCharacterAdvance(' ', 0, 0), 0.0f);
        Texture* texture = font->GetTexture();
        Texture2D* stored = Load<Texture2D>(file, 3);
        ASSERT_NE(stored, nullptr) << "the glyph texture loads";
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture, stored);
        ASSERT_EQ(texture->GetClassID(), Texture2D::kClassID);
        EXPECT_EQ(1, static_cast<Texture2D*>(texture)->GetTextureFormat()) << "Alpha8";
        EXPECT_EQ(256, texture->GetDataWidth());
        // The glyph's rectangle in the texture holds its coverage.
        Rectf vert, uv;
        bool flipped = true;
        font->GetCharacterRenderInfo('O', 0, 0, vert, uv, flipped);
        EXPECT_FALSE(flipped);
        EXPECT_GT(vert.width, 10.0f);
        EXPECT_LT(vert.height, -10.0f);
        EXPECT_NEAR(uv.width * 256.0f, vert.width, 0.01f);
    }
}

// The dynamic form keeps the whole file as the font's data: the loaded font opens its face and renders glyphs.
TEST_F(FontFileReading, ADynamicFontLoadsItsFileAsItsDataInBothByteOrders)
{
    for (bool bigEndian : {false, true}) {
        const char* file = bigEndian ? "dynamic-big.assets" : "dynamic-little.assets";
        SCOPED_TRACE(file);
        Font* font = WriteAndLoad(BakedFontDescription(R"({ "file": "DejaVuSans.ttf", "size": 16, "dynamic": true,
                                                             "texture": { "m_FileID": 0, "m_PathID": 3 } })",
                                                       bigEndian),
                                  file);
        ASSERT_NE(font, nullptr);
        EXPECT_TRUE(font->IsDynamic());
        EXPECT_EQ(16, font->GetFontSize());
        EXPECT_NEAR(font->GetAscent(), 15.0f, 0.5f) << "DejaVu Sans' ascender at 16 px";
        EXPECT_TRUE(font->GetCharacterRects().empty());
        ASSERT_FALSE(font->GetFontNames().empty());
        EXPECT_EQ(font->GetFontNames().front(), EngineString("DejaVu Sans"));
        RasterizedGlyph glyph;
        ASSERT_TRUE(font->RasterizeGlyph('C', 0, 1.0f, 0, glyph)) << "the face opens over the stored data";
        EXPECT_GT(glyph.width, 5);
        EXPECT_EQ(font->GetTexture(), Load<Texture2D>(file, 3));
    }
}

TEST_F(FontFileReading, BadMembersAreRefusedWithTheirPath)
{
    struct Case
    {
        std::string description;
        const char* error;
    };
    const Case cases[] = {
        {BakedFontDescription(R"({ "file": "../DejaVuSans.ttf", "size": 28, "characters": [32, 126],
                          "texture": { "m_PathID": 3 } })"),
         "objects[0].font.file: expected the name of a file in the font folder"},
        {BakedFontDescription(R"({ "file": "Missing.ttf", "size": 28, "characters": [32, 126], "texture": { "m_PathID": 3 } })"),
         "objects[0].font.file: \"Missing.ttf\" is not a font FreeType can read"},
        {BakedFontDescription(R"({ "file": "DejaVuSans.ttf", "size": 0, "characters": [32, 126], "texture": { "m_PathID": 3 } })"),
         "objects[0].font.size: expected a pixel size from 1 to 500"},
        {BakedFontDescription(R"({ "file": "DejaVuSans.ttf", "size": 28, "characters": [0, 5000], "texture": { "m_PathID": 3 } })"),
         "objects[0].font.characters: expected [first, last] codes, at most 1024 of them"},
        {BakedFontDescription(R"({ "file": "DejaVuSans.ttf", "size": 28, "characters": [32, 126], "texture": { "m_PathID": 2 } })"),
         "objects[0].font.texture: expected a reference to a \"Texture2D\" of this file"},
        {BakedFontDescription(R"({ "file": "DejaVuSans.ttf", "size": 500, "characters": [32, 1000], "texture": { "m_PathID": 3 } })"),
         "objects[0].font.size: the glyphs do not fit a texture 256 texels wide"},
        {BakedFontDescription(R"({ "file": "DejaVuSans.ttf", "size": 16, "dynamic": true, "characters": [32, 126],
                          "texture": { "m_PathID": 3 } })"),
         "objects[0].font.characters: a dynamic font renders its glyphs when asked"},
        {BakedFontDescription(R"({ "file": "DejaVuSans.ttf", "size": 16, "dynamic": 1, "texture": { "m_PathID": 3 } })"),
         "objects[0].font.dynamic: expected true or false"},
        {BakedFontDescription(R"({ "file": "Missing.ttf", "size": 16, "dynamic": true, "texture": { "m_PathID": 3 } })"),
         "objects[0].font.file: \"Missing.ttf\" is not a font FreeType can read"},
        {BakedFontDescription(R"({ "file": "DejaVuSans.ttf", "size": 16, "dynamic": true, "texture": { "m_PathID": 2 } })"),
         "objects[0].font.texture: expected a reference to a \"Texture2D\" of this file"},
        {R"({ "objects": [ { "pathID": 1, "class": "Texture2D", "font": {} } ] })",
         "objects[0].font: only a \"Font\" has one"},
    };
    for (const Case& test : cases) {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_FALSE(Write(test.description, bytes, error)) << test.error;
        EXPECT_NE(error.find(test.error), std::string::npos) << error;
    }
}

// Seeds of fuzz/FontFuzz (the baked font in both byte orders): set ORBEL_WRITE_FUZZ_SEEDS to a folder to write them.
TEST_F(FontFileReading, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "set ORBEL_WRITE_FUZZ_SEEDS to a folder to write the seeds";
    Font* font = WriteAndLoad(BakedFontDescription(R"({ "file": "DejaVuSans.ttf", "size": 12, "characters": [32, 90],
                                                "texture": { "m_PathID": 3 } })"),
                              "seed.assets");
    ASSERT_NE(font, nullptr);
    for (uint32_t flags : {0u, uint32_t(kSwapByteOrder)}) {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(WriteObjectToBuffer(*font, bytes, flags));
        WriteFuzzSeed(folder, flags ? "font-dejavu-12-big" : "font-dejavu-12", bytes);
    }
}
} // namespace
