#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Tests/Support/TextureFixture.h"

#include <cmath>
#include <cstring>

namespace {
class BuiltinTextureTest : public TextureTest
{
protected:
    void TearDown() override
    {
        DestroyBuiltinTextures();
        TextureTest::TearDown();
    }

    // The attenuation texel i as stored (16 or 8 bits).
    static int Texel(Texture2D& texture, int index)
    {
        TextureImageView view;
        EXPECT_TRUE(texture.GetWritableImage(0, 0, view));
        if (view.format == kTexFormatR16) {
            uint16_t value;
            std::memcpy(&value, view.data + index * 2, 2);
            return value;
        }
        return view.data[index];
    }
};

TEST(LightFalloffTest, FollowsTheFalloffCurve)
{
    struct Point
    {
        float x;
        float expected;
    };
    // 1 / (1 + 25 x), faded by 1 - (x - 0.64) / 0.36 from 0.64 and 0 beyond 1.
    const Point points[] = {
        {0.0f, 1.0f},           {0.04f, 0.5f},         {0.2f, 1.0f / 6.0f},   {0.5f, 1.0f / 13.5f},
        {0.63f, 1.0f / 16.75f}, {0.64f, 1.0f / 17.0f}, {0.82f, 0.5f / 21.5f}, {0.91f, 0.25f / 23.75f},
        {1.0f, 0.0f},           {1.5f, 0.0f},
    };
    for (const Point& point : points)
        EXPECT_NEAR(CalculateLightFalloff(point.x), point.expected, 1e-6f) << point.x;
}

TEST_F(BuiltinTextureTest, BuiltinTexturesAfterStartUp)
{
    EXPECT_EQ(GetWhiteTexture(), nullptr);
    CreateBuiltinTextures();
    Texture2D* white = GetWhiteTexture();
    Texture2D* black = GetBlackTexture();
    Cubemap* cube = GetBlackCubeTexture();
    Texture2D* attenuation = GetAttenuationTexture();
    ASSERT_NE(white, nullptr);
    ASSERT_NE(black, nullptr);
    ASSERT_NE(cube, nullptr);
    ASSERT_NE(attenuation, nullptr);
    EXPECT_STREQ(white->GetName(), "OrbelWhite");
    EXPECT_STREQ(black->GetName(), "OrbelBlack");
    EXPECT_STREQ(cube->GetName(), "OrbelBlackCube");
    EXPECT_STREQ(attenuation->GetName(), "OrbelAttenuation");
    EXPECT_EQ(white->GetPixel(0, 1, 1).r, 1.0f);
    EXPECT_EQ(black->GetPixel(0, 1, 1).a, 0.0f);
    EXPECT_EQ(cube->GetPixel(5, 0, 0).g, 0.0f);
    EXPECT_TRUE(white->IsUploaded());
    EXPECT_TRUE(cube->IsUploaded());
    EXPECT_TRUE(attenuation->IsUploaded());
    // Made once.
    CreateBuiltinTextures();
    EXPECT_EQ(GetWhiteTexture(), white);

    EXPECT_EQ(GetBuiltinDefaultTexture(kTexDim2D).texture, white->GetDeviceTextureId());
    EXPECT_EQ(GetBuiltinDefaultTexture(kTexDimCube).texture, cube->GetDeviceTextureId());
    EXPECT_EQ(GetBuiltinDefaultTexture(kTexDim3D).texture, 0);
    EXPECT_EQ(GetBuiltinDefaultTexture(kTexDim3D).dimension, kTexDim3D);

    DestroyBuiltinTextures();
    EXPECT_EQ(GetWhiteTexture(), nullptr);
    EXPECT_EQ(GetBuiltinDefaultTexture(kTexDim2D).texture, 0);
}

TEST_F(BuiltinTextureTest, AttenuationTexelsFollowTheFalloff)
{
    struct Case
    {
        const char* name;
        bool has16Bit;
        int format;
        float scale;
    };
    const Case cases[] = {{"16-bit", true, kTexFormatR16, 65535.0f}, {"8-bit alpha", false, kTexFormatAlpha8, 255.0f}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        GetGpuCaps().supportsTextureFormat[kTexFormatR16] = test.has16Bit;
        CreateBuiltinTextures();
        Texture2D* attenuation = GetAttenuationTexture();
        ASSERT_NE(attenuation, nullptr);
        EXPECT_EQ(attenuation->GetWidth(), 1024);
        EXPECT_EQ(attenuation->GetHeight(), 1);
        EXPECT_EQ(attenuation->GetTextureFormat(), test.format);
        for (int index : {0, 1, 100, 512, 655, 656, 800, 1023}) {
            const float x = static_cast<float>(index) / 1024.0f;
            EXPECT_EQ(Texel(*attenuation, index), std::lround(CalculateLightFalloff(x) * test.scale)) << index;
        }
        EXPECT_EQ(Texel(*attenuation, 0), static_cast<int>(test.scale));
        DestroyBuiltinTextures();
    }
}
} // namespace
