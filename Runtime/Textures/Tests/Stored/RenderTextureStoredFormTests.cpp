#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Textures/Tests/Support/RenderTextureFixture.h"

#include <cstring>

namespace {
using RenderTextureStoredFormTest = RenderTextureTest;

// Layout of a stored render texture named "RT" after its name (8 bytes: length and text, aligned).
constexpr size_t kRTWidthOffset = 8;
constexpr size_t kRTHeightOffset = 12;
constexpr size_t kRTAntiAliasingOffset = 16;
constexpr size_t kRTDepthFormatOffset = 20;
constexpr size_t kRTColorFormatOffset = 24;
constexpr size_t kRTStoredSize = 56;

RenderTexture* MakeDescribed(RenderTexture* texture)
{
    texture->SetName("RT");
    texture->SetWidth(64);
    texture->SetHeight(32);
    texture->SetAntiAliasing(4);
    texture->SetDepthFormat(kDepthFormatNone);
    texture->SetColorFormat(kRTFormatARGBHalf);
    texture->SetMipMap(true);
    texture->SetGenerateMips(false);
    texture->SetSRGBReadWrite(true);
    texture->SetFilterMode(kTexFilterNearest);
    texture->SetAnisoLevel(3);
    texture->SetStoredColorSpace(0);
    return texture;
}

dynamic_array<uint8_t> WriteRT(RenderTexture& texture, uint32_t flags = 0)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    EXPECT_TRUE(WriteObjectToBuffer(texture, buffer, flags));
    return buffer;
}

void ExpectDefaultDescription(const RenderTexture& texture, const RenderTexture& defaults, const char* name)
{
    EXPECT_EQ(texture.GetWidth(), defaults.GetWidth()) << name;
    EXPECT_EQ(texture.GetHeight(), defaults.GetHeight()) << name;
    EXPECT_EQ(texture.GetAntiAliasing(), defaults.GetAntiAliasing()) << name;
    EXPECT_EQ(texture.GetDepthFormat(), defaults.GetDepthFormat()) << name;
    EXPECT_EQ(texture.GetColorFormat(), defaults.GetColorFormat()) << name;
    EXPECT_EQ(texture.GetMipMap(), defaults.GetMipMap()) << name;
    EXPECT_EQ(texture.GetGenerateMips(), defaults.GetGenerateMips()) << name;
    EXPECT_EQ(texture.GetSRGBReadWrite(), defaults.GetSRGBReadWrite()) << name;
}

TEST_F(RenderTextureStoredFormTest, WrittenDescriptionReadsBackInBothByteOrders)
{
    RenderTexture* original = MakeDescribed(Produce<RenderTexture>());
    for (uint32_t flags : {0u, uint32_t(kSwapByteOrder)}) {
        const dynamic_array<uint8_t> stored = WriteRT(*original, flags);
        EXPECT_EQ(stored.size(), kRTStoredSize);
        RenderTexture* copy = Produce<RenderTexture>();
        ASSERT_TRUE(flags ? ReadSwappedObjectFromBuffer(*copy, stored, flags) : ReadObjectFromBuffer(*copy, stored));
        EXPECT_STREQ(copy->GetName(), "RT");
        EXPECT_EQ(copy->GetWidth(), 64);
        EXPECT_EQ(copy->GetHeight(), 32);
        EXPECT_EQ(copy->GetAntiAliasing(), 4);
        EXPECT_EQ(copy->GetDepthFormat(), kDepthFormatNone);
        EXPECT_EQ(copy->GetColorFormat(), kRTFormatARGBHalf);
        EXPECT_TRUE(copy->GetMipMap());
        EXPECT_FALSE(copy->GetGenerateMips());
        EXPECT_TRUE(copy->GetSRGBReadWrite());
        EXPECT_EQ(copy->GetFilterMode(), kTexFilterNearest);
        EXPECT_EQ(copy->GetAnisoLevel(), 3);
        EXPECT_EQ(copy->GetStoredColorSpace(), 0);
        EXPECT_TRUE(copy->Create());
    }
}

TEST_F(RenderTextureStoredFormTest, BadValuesAreRefusedWithOneErrorAndKeepTheDefaults)
{
    const dynamic_array<uint8_t> good = WriteRT(*MakeDescribed(Produce<RenderTexture>()));
    struct Case
    {
        const char* name;
        size_t offset;
        int32_t value;
    };
    const Case cases[] = {
        {"negative width", kRTWidthOffset, -5},
        {"empty height", kRTHeightOffset, 0},
        {"beyond the largest size", kRTWidthOffset, 100000},
        {"anti-aliasing 3", kRTAntiAliasingOffset, 3},
        {"anti-aliasing 16", kRTAntiAliasingOffset, 16},
        {"unknown color format", kRTColorFormatOffset, 99},
        {"negative color format", kRTColorFormatOffset, -1},
        {"unknown depth format", kRTDepthFormatOffset, 3},
    };
    for (const Case& c : cases) {
        dynamic_array<uint8_t> bad(good);
        std::memcpy(bad.data() + c.offset, &c.value, sizeof(c.value));
        RenderTexture* texture = Produce<RenderTexture>();
        ReportCapture capture;
        ReadObjectFromBuffer(*texture, bad);
        const std::string& text = capture.Finish();
        EXPECT_NE(text.find("Render texture 'RT' refused"), std::string::npos) << c.name << "\n" << text;
        EXPECT_EQ(text.find("refused", text.find("refused") + 1), std::string::npos) << c.name;
        ExpectDefaultDescription(*texture, *Produce<RenderTexture>(), c.name);
    }
    dynamic_array<uint8_t> truncated(good);
    truncated.resize_uninitialized(kRTColorFormatOffset);
    RenderTexture* texture = Produce<RenderTexture>();
    ReportCapture capture;
    EXPECT_FALSE(ReadObjectFromBuffer(*texture, truncated));
    EXPECT_TRUE(capture.Contains("Render texture 'RT' refused: the stored form is cut short"));
    ExpectDefaultDescription(*texture, *Produce<RenderTexture>(), "truncated");
}

// Seeds of the texture fuzz program: set ORBEL_WRITE_FUZZ_SEEDS to a folder to write them.
TEST_F(RenderTextureStoredFormTest, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "set ORBEL_WRITE_FUZZ_SEEDS to a folder to write the seeds";
    RenderTexture* described = MakeDescribed(Produce<RenderTexture>());
    WriteFuzzSeed(folder, "render-texture", WriteRT(*described));
    WriteFuzzSeed(folder, "render-texture-big", WriteRT(*described, kSwapByteOrder));
}
} // namespace
