#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/SparseTexture.h"
#include "Runtime/Textures/Tests/Support/TextureFixture.h"
#include "Runtime/Textures/Texture3D.h"

namespace {
using TextureKindTest = TextureTest;

std::string Id(const Texture& texture)
{
    return std::to_string(texture.GetDeviceTextureId());
}

TEST_F(TextureKindTest, CubemapFacesMustBeSquarePowersOfTwo)
{
    Cubemap* cube = Produce<Cubemap>();
    {
        ReportCapture capture;
        EXPECT_FALSE(cube->InitTexture(100, 100, kTexFormatRGBA32));
        EXPECT_TRUE(capture.Contains("Texture has non-power of two size"));
    }
    {
        ReportCapture capture;
        EXPECT_FALSE(cube->InitTexture(64, 32, kTexFormatRGBA32));
        EXPECT_TRUE(capture.Contains("Cubemap faces must be square"));
    }
    EXPECT_EQ(cube->GetImageData(), nullptr);
    ASSERT_TRUE(cube->InitTexture(4, 4, kTexFormatRGBA32));
    EXPECT_EQ(cube->GetImageCount(), 6);
    EXPECT_EQ(cube->GetDimension(), kTexDimCube);
    cube->SetPixel(5, 0, 0, ColorRGBAf(1, 1, 1, 1));
    m_Device.ClearCalls();
    cube->Apply(false, false);
    // Six faces of 84 bytes (4x4, 2x2, 1x1).
    EXPECT_EQ(CallsStartingWith("UploadTextureCube"),
              (std::vector<std::string>{"UploadTextureCube " + Id(*cube) + ",504,84,4,4,3,0,0"}));
    EXPECT_EQ(m_Device.lastTextureUpload[84 * 5], 255);
}

TEST_F(TextureKindTest, RefusedCreationsLeaveNoTextureBehind)
{
    const auto textureCount = [] {
        ObjectPtrArray textures;
        FindObjectsOfClass(Texture::kClassID, textures, false);
        return textures.size();
    };
    {
        ReportCapture capture;
        EXPECT_EQ(Cubemap::Create(100, kTexFormatRGBA32, true), nullptr);
        EXPECT_EQ(Texture3D::Create(4, 4, 4, kTexFormatDXT1, false), nullptr);
    }
    EXPECT_EQ(textureCount(), 0u);
    Cubemap* cube = Cubemap::Create(8, kTexFormatRGBA32, true);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->GetMipmapCount(), 4);
    EXPECT_EQ(Texture::FindTextureWithID(cube->GetDeviceTextureId()), cube);
    EXPECT_NE(Texture3D::Create(2, 2, 2, kTexFormatRGBA32, false), nullptr);
    EXPECT_EQ(textureCount(), 2u);
}

TEST_F(TextureKindTest, CubemapUploadSkipsTheLimitedLevelsOfEveryFace)
{
    Cubemap* cube = Produce<Cubemap>();
    ASSERT_TRUE(cube->InitTexture(4, 4, kTexFormatRGBA32));
    cube->SetPixel(1, 0, 0, ColorRGBAf(1, 1, 1, 1));
    cube->RebuildMipMap();
    Texture::SetMasterTextureLimit(1, false);
    m_Device.ClearCalls();
    cube->UpdateImageDataDontTouchMipmap();
    Texture::SetMasterTextureLimit(0, false);
    EXPECT_EQ(CallsStartingWith("UploadTextureCube"),
              (std::vector<std::string>{"UploadTextureCube " + Id(*cube) + ",120,20,2,4,2,0,0"}));
    // Face 1's 2x2 level starts its 20 bytes: one quarter white from the rebuilt corner.
    EXPECT_EQ(m_Device.lastTextureUpload[20], 64);
}

TEST_F(TextureKindTest, Texture3DRefusesBadParameters)
{
    Texture3D* volume = Produce<Texture3D>();
    struct Case
    {
        int width, height, depth, format;
        int npot;
        const char* message;
    };
    const Case cases[] = {
        {0, 4, 4, kTexFormatRGBA32, 2, "Texture3D has out of range width / height / depth"},
        {4, 4, 4096, kTexFormatRGBA32, 2, "Texture3D has out of range width / height / depth"},
        {4, 4, 4, kTexFormatDXT1, 2, "Invalid texture format for Texture3D"},
        {6, 4, 4, kTexFormatRGBA32, 1, "Texture3D has non-power of two size"},
        {2048, 2048, 2048, kTexFormatRGBAFloat, 2, "Texture3D is too large"},
    };
    for (const Case& c : cases) {
        GetGpuCaps().npot = c.npot;
        ReportCapture capture;
        EXPECT_FALSE(volume->InitTexture(c.width, c.height, c.depth, c.format, false));
        EXPECT_TRUE(capture.Contains(c.message)) << c.message;
    }
}

TEST_F(TextureKindTest, Texture3DLevelsAreSetReadAndUploaded)
{
    Texture3D* volume = Produce<Texture3D>();
    ASSERT_TRUE(volume->InitTexture(2, 2, 2, kTexFormatRGBA32, true));
    EXPECT_EQ(volume->GetMipCount(), 2);
    std::vector<PackedColor32> colors(8, PackedColor32(200, 100, 0, 255));
    colors[0] = PackedColor32(0, 0, 0, 255);
    {
        ReportCapture capture;
        EXPECT_FALSE(volume->SetPixels32(8, nullptr, 0));
        EXPECT_FALSE(volume->SetPixels32(8, colors.data(), 2));
        EXPECT_FALSE(volume->SetPixels32(7, colors.data(), 0));
        EXPECT_TRUE(capture.Contains("Invalid mip level"));
    }
    ASSERT_TRUE(volume->SetPixels32(8, colors.data(), 0));
    m_Device.ClearCalls();
    volume->Apply(true);
    EXPECT_EQ(CallsStartingWith("UploadTexture3D"),
              (std::vector<std::string>{"UploadTexture3D " + Id(*volume) + ",36,2,2,2,4,2,0"}));
    PackedColor32 level1;
    ASSERT_TRUE(volume->GetPixels32(&level1, 1, 1));
    EXPECT_EQ(level1, PackedColor32(175, 88, 0, 255));
    std::vector<ColorRGBAf> floats(8);
    ASSERT_TRUE(volume->GetPixels(floats.data(), floats.size(), 0));
    EXPECT_FLOAT_EQ(floats[1].r, 200.0f / 255.0f);

    Texture3D* empty = Produce<Texture3D>();
    ReportCapture capture;
    EXPECT_FALSE(empty->GetPixels(floats.data(), floats.size(), 0));
    EXPECT_TRUE(capture.Contains("Texture has no data"));
}

TEST_F(TextureKindTest, SparseTextureCreationChecksSupportFormatAndSize)
{
    SparseTexture* sparse = Produce<SparseTexture>();
    struct Case
    {
        int width, height, format;
        int sparseSupport;
        bool formatSupported;
        const char* message;
    };
    const Case cases[] = {
        {64, 64, 99, 1, true, "Invalid texture format for SparseTexture"},
        {64, 64, kTexFormatRGBA32, 0, true, "Sparse textures are not supported"},
        {64, 64, kTexFormatRGBA32, 1, false, "SparseTexture format is not supported on this platform"},
        {8192, 64, kTexFormatRGBA32, 1, true, "SparseTexture has out of range width / height"},
    };
    for (const Case& c : cases) {
        GetGpuCaps().hasSparseTextures = c.sparseSupport;
        GetGpuCaps().supportsTextureFormat[kTexFormatRGBA32] = c.formatSupported ? 1 : 0;
        ReportCapture capture;
        EXPECT_FALSE(sparse->Create(c.width, c.height, c.format, -1, false));
        EXPECT_TRUE(capture.Contains(c.message)) << c.message;
    }
    EXPECT_FALSE(sparse->IsCreated());
    GetGpuCaps().supportsTextureFormat[kTexFormatRGBA32] = 1;
    m_Device.ClearCalls();
    ASSERT_TRUE(sparse->Create(64, 32, kTexFormatRGBA32, -1, false));
    EXPECT_EQ(CallsStartingWith("CreateSparseTexture"),
              (std::vector<std::string>{"CreateSparseTexture " + Id(*sparse) + ",64,32,4,7,0"}));
    EXPECT_EQ(sparse->GetTileWidth(), 4);
}

TEST_F(TextureKindTest, SparseTilesNeedAWholeTileOfData)
{
    GetGpuCaps().hasSparseTextures = 1;
    SparseTexture* sparse = Produce<SparseTexture>();
    ASSERT_TRUE(sparse->Create(16, 16, kTexFormatRGB24, 1, true));
    std::vector<PackedColor32> colors(16, PackedColor32(1, 2, 3, 4));
    m_Device.ClearCalls();
    {
        ReportCapture capture;
        sparse->UpdateTile(0, 0, 0, colors.data(), 15);
        std::vector<uint8_t> bytes(47);
        sparse->UpdateTileRaw(0, 0, 0, bytes.data(), bytes.size());
        EXPECT_TRUE(capture.Contains("Not enough data passed for sparse texture tile upload"));
    }
    sparse->UpdateTile(1, 3, 0, colors.data(), 16);
    // Tiles outside the level or levels outside the texture never reach the device.
    sparse->UpdateTile(4, 0, 0, colors.data(), 16);
    sparse->UpdateTile(0, 0, 1, colors.data(), 16);
    sparse->UpdateTileRaw(2, 2, 0, nullptr, 0);
    const std::string id = Id(*sparse);
    EXPECT_EQ(CallsStartingWith("UploadSparseTextureTile"),
              (std::vector<std::string>{"UploadSparseTextureTile " + id + ",1,3,0,48,12,1",
                                        "UploadSparseTextureTile " + id + ",2,2,0,0,0,0"}));

    SparseTexture* compressed = Produce<SparseTexture>();
    ASSERT_TRUE(compressed->Create(16, 16, kTexFormatDXT1, 1, true));
    ReportCapture capture;
    compressed->UpdateTile(0, 0, 0, colors.data(), 16);
    EXPECT_TRUE(capture.Contains("Can't upload color data into a compressed sparse texture"));
}
} // namespace
