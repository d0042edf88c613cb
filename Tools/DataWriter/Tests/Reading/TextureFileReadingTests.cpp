#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/SerializedFile/Tests/Support/AssetFileFixture.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/DataWriter/DataDescription.h"
#include "Tools/DataWriter/ObjectModelScope.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The textures fixture ("textures.json": two 2D textures and a render texture described by their stored fields) written
// by the data writer in both byte orders, with and without type trees, and read back by the player's reader.
namespace {
std::string ReadDescription(bool bigEndian, bool typeTrees)
{
    std::ifstream file(ORBEL_DATA_DESCRIPTIONS "/textures.json");
    std::stringstream text;
    text << file.rdbuf();
    std::string description = text.str();
    const std::string options = std::string(" \"bigEndian\": ") + (bigEndian ? "true" : "false") +
                                ", \"typeTrees\": " + (typeTrees ? "true" : "false") + ",";
    return description.insert(description.find('{') + 1, options);
}

class TextureFileReading : public AssetFileTest
{
protected:
    void SetUp() override
    {
        AssetFileTest::SetUp();
        RegisterTextureClassCallbacks();
        RegisterAllClasses();
    }
};
} // namespace

TEST_F(TextureFileReading, DescribedTexturesReadBackWithTheirPixels)
{
    for (bool bigEndian : {false, true}) {
        for (bool typeTrees : {false, true}) {
            SCOPED_TRACE(std::string(bigEndian ? "big" : "little") + (typeTrees ? " trees" : ""));
            std::vector<uint8_t> bytes;
            std::string error;
            {
                ObjectModelScope writerModel;
                ASSERT_TRUE(WriteSerializedFileFromJson(ReadDescription(bigEndian, typeTrees), bytes, error)) << error;
            }
            // The writer's object model is gone; the reader's classes come back.
            AssetFileTest::TearDown();
            SetUp();
            ASSERT_EQ(Open(bytes), kAssetFileOpened);
            Texture2D* checker = Read<Texture2D>(1);
            EXPECT_STREQ(checker->GetName(), "Checker");
            EXPECT_EQ(checker->GetWidth(), 2);
            EXPECT_EQ(checker->GetTextureFormat(), kTexFormatRGBA32);
            EXPECT_EQ(checker->GetFilterMode(), kTexFilterNearest);
            EXPECT_EQ(checker->GetWrapMode(), kTexWrapClamp);
            EXPECT_EQ(checker->GetPixel(0, 1, 0), ColorRGBAf(0, 0, 0, 1));
            EXPECT_EQ(checker->GetPixel(0, 1, 1), ColorRGBAf(1, 1, 1, 1));
            Texture2D* gradient = Read<Texture2D>(2);
            EXPECT_EQ(gradient->GetTextureFormat(), kTexFormatRGB24);
            EXPECT_FLOAT_EQ(gradient->GetPixel(0, 2, 0).g, 170.0f / 255.0f);
            EXPECT_FALSE(gradient->IsReadable());
            RenderTexture* mirror = Read<RenderTexture>(3);
            EXPECT_STREQ(mirror->GetName(), "Mirror");
            EXPECT_EQ(mirror->GetWidth(), 128);
            EXPECT_EQ(mirror->GetHeight(), 64);
            EXPECT_EQ(mirror->GetAntiAliasing(), 2);
            EXPECT_EQ(mirror->GetDepthFormat(), kDepthFormat16);
            EXPECT_EQ(mirror->GetColorFormat(), kRTFormatARGBHalf);
            EXPECT_TRUE(mirror->GetSRGBReadWrite());
            EXPECT_EQ(mirror->GetFilterMode(), kTexFilterTrilinear);
            CloseFile();
        }
    }
}
