#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Renderers/GUI/GUIElement.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Text/Components/GUIText.h"
#include "Runtime/Text/Components/TextMesh.h"
#include "Runtime/Text/TextModule.h"
#include "Runtime/Textures/Texture.h"
#include "Tools/DataWriter/Tests/Support/WriterFileFixture.h"

#include <cmath>
#include <string>
#include <vector>

// GUI texts and text meshes written by the data writer and read back by the player's reader in both byte orders.
namespace {
constexpr int64_t kGUITextPath = 2;
constexpr int64_t kTextMeshPath = 3;

std::string TextComponentsDescription(bool bigEndian, const char* guiTextFields, const char* textMeshFields)
{
    return std::string("{ \"bigEndian\": ") + (bigEndian ? "true" : "false") + R"(, "objects": [
        { "pathID": 2, "class": "GUIText", "fields": )" +
           guiTextFields + R"( },
        { "pathID": 3, "class": "TextMesh", "fields": )" +
           textMeshFields + R"( } ] })";
}

const char* const kCaptionFields = R"({ "m_Enabled": 1, "m_Text": "A quiet courtyard", "m_Anchor": 4,
    "m_Alignment": 1, "m_PixelOffset": { "x": 2, "y": -3 }, "m_LineSpacing": 1.5, "m_TabSize": 8, "m_FontSize": 20,
    "m_FontStyle": 2, "m_Color": { "rgba": 4278190335 }, "m_PixelCorrect": false, "m_RichText": false })";
const char* const kSignFields = R"({ "m_Text": "COURTYARD", "m_OffsetZ": 0.25, "m_CharacterSize": 0.05,
    "m_LineSpacing": 2, "m_Anchor": 4, "m_Alignment": 2, "m_TabSize": 2, "m_FontSize": 14, "m_FontStyle": 1,
    "m_RichText": false, "m_Color": { "rgba": 16711935 } })";

class TextComponentFileReading : public WriterFileTest
{
protected:
    void RecordMoreClassCallbacks() override
    {
        RegisterTextureClassCallbacks();
        RegisterShaderClassCallbacks();
        RegisterMaterialClassCallbacks();
        RegisterGUIElementClassCallbacks();
        RegisterRendererClassCallbacks();
        RegisterMeshRendererClassCallbacks();
        RegisterTextClasses();
    }

    bool WriteAndLoad(const std::string& description, const char* file)
    {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(Write(description, bytes, error)) << error;
        EXPECT_TRUE(WriteBytesToFile(bytes, (m_Folder / file).c_str(), error)) << error;
        InitializeAllClasses();
        return m_Manager->LoadWholeFileAndIntegrate(EngineString(file)) == 0;
    }
};

TEST_F(TextComponentFileReading, EveryStoredFieldReadsBackInBothByteOrders)
{
    for (bool bigEndian : {false, true}) {
        const char* file = bigEndian ? "big.assets" : "little.assets";
        SCOPED_TRACE(file);
        ASSERT_TRUE(WriteAndLoad(TextComponentsDescription(bigEndian, kCaptionFields, kSignFields), file));
        const GUIText* caption = Load<GUIText>(file, kGUITextPath);
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->m_Text, "A quiet courtyard");
        EXPECT_EQ(caption->m_Anchor, 4);
        EXPECT_EQ(caption->m_Alignment, 1);
        EXPECT_EQ(caption->m_PixelOffset, Vector2f(2.0f, -3.0f));
        EXPECT_EQ(caption->m_LineSpacing, 1.5f);
        EXPECT_EQ(caption->m_TabSize, 8.0f);
        EXPECT_EQ(caption->m_FontSize, 20);
        EXPECT_EQ(caption->m_FontStyle, 2);
        // The colour word keeps its bytes in stream order in either byte order.
        EXPECT_EQ(caption->m_Color.ToWord(), 4278190335u);
        EXPECT_FALSE(caption->m_PixelCorrect);
        EXPECT_FALSE(caption->m_RichText);
        const TextMesh* sign = Load<TextMesh>(file, kTextMeshPath);
        ASSERT_NE(sign, nullptr);
        EXPECT_EQ(sign->GetText(), "COURTYARD");
        EXPECT_EQ(sign->GetOffsetZ(), 0.25f);
        EXPECT_EQ(sign->GetCharacterSize(), 0.05f);
        EXPECT_EQ(sign->GetLineSpacing(), 2.0f);
        EXPECT_EQ(sign->GetAnchor(), 4);
        EXPECT_EQ(sign->GetAlignment(), 2);
        EXPECT_EQ(sign->GetTabSize(), 2.0f);
        EXPECT_EQ(sign->GetFontSize(), 14);
        EXPECT_EQ(sign->GetFontStyle(), 1);
        EXPECT_FALSE(sign->GetRichText());
        EXPECT_EQ(sign->GetColor().ToWord(), 16711935u);
    }
}

// Seeds of fuzz/TextComponentsFuzz (both components as written, in both byte orders, and with an anchor past 16
// bits and NaN spacing): set ORBEL_WRITE_FUZZ_SEEDS to a folder to write them.
TEST_F(TextComponentFileReading, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "set ORBEL_WRITE_FUZZ_SEEDS to a folder to write the seeds";
    const char* const badCaption = R"({ "m_Text": "<b>x</b>\ty", "m_Anchor": -25536, "m_LineSpacing": NaN })";
    const char* const badSign = R"({ "m_Text": "a\nb", "m_Anchor": -25536, "m_CharacterSize": NaN,
                                     "m_LineSpacing": Infinity })";
    const struct
    {
        const char* name;
        const char* caption;
        const char* sign;
    } seeds[] = {{"sample", kCaptionFields, kSignFields}, {"bad", badCaption, badSign}};
    for (const auto& seed : seeds) {
        const std::string file = std::string("seed-") + seed.name + ".assets";
        ASSERT_TRUE(WriteAndLoad(TextComponentsDescription(false, seed.caption, seed.sign), file.c_str()));
        Object* objects[] = {Load<GUIText>(file.c_str(), kGUITextPath), Load<TextMesh>(file.c_str(), kTextMeshPath)};
        for (uint32_t flags : {0u, uint32_t(kSwapByteOrder)})
            for (int i = 0; i < 2; ++i) {
                ASSERT_NE(objects[i], nullptr);
                dynamic_array<uint8_t> bytes(kMemTempAlloc);
                ASSERT_TRUE(WriteObjectToBuffer(*objects[i], bytes, flags));
                WriteFuzzSeed(folder,
                              (std::string(i ? "text-mesh-" : "gui-text-") + seed.name + (flags ? "-big" : "")).c_str(),
                              bytes);
            }
    }
}
} // namespace
