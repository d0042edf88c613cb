#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/Image.h"
#include "Runtime/GfxDevice/OpenGL/Tests/Support/LegacyDeviceFixture.h"
#include "Runtime/GfxDevice/TextureFormats.h"

#include <cstring>
#include <vector>

namespace {
// One DXT5 block: alpha 255 everywhere, colour 0 (pure red in 5:6:5) for every texel.
void FillDXT5(uint8_t* block)
{
    const uint8_t bytes[16] = {255, 255, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    std::memcpy(block, bytes, 16);
}

std::vector<GLCall> CallsNamed(const GLLegacyCallJournal& journal, const char* name)
{
    std::vector<GLCall> calls;
    for (const GLCall& call : journal.Calls())
        if (std::strcmp(call.name, name) == 0)
            calls.push_back(call);
    return calls;
}

using LegacyTextureTest = LegacyDeviceTest;
} // namespace

TEST_F(LegacyTextureTest, DXT5WithoutS3TCUploadsDecodedLevelsFromPaddedBlocks)
{
    GetGpuCaps().hasS3TCCompression = false;
    const TextureID id = m_Device->CreateTextureID();
    // 8 x 8 with 4 levels: 4 blocks, 1, 1 (2 x 2 padded), 1 (1 x 1 padded).
    std::vector<uint8_t> data(16 * 7);
    for (size_t block = 0; block < 7; ++block)
        FillDXT5(&data[block * 16]);
    Journal().Clear();
    m_Device->UploadTexture2D(id, 2, data.data(), data.size(), 8, 8, kTexFormatDXT5, 4, 0, 0, 0);
    const std::vector<GLCall> images = CallsNamed(Journal(), "glTexImage2D");
    ASSERT_EQ(images.size(), 4u);
    for (int level = 0; level < 4; ++level) {
        EXPECT_EQ(images[level].args[1], level);
        EXPECT_EQ(images[level].args[2], GL_RGBA8);
        EXPECT_EQ(images[level].args[3], 8 >> level);
    }
    EXPECT_EQ(Journal().Count("glCompressedTexImage2DARB"), 0u);
    for (int level : {2, 3}) {
        uint8_t texels[16] = {};
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        EXPECT_EQ(texels[0], 255) << level;
        EXPECT_EQ(texels[1], 0) << level;
        EXPECT_EQ(texels[3], 255) << level;
    }
    // Data for fewer levels than asked (and a count above the size's levels) uploads what it holds.
    Journal().Clear();
    m_Device->UploadTexture2D(id, 2, data.data(), 16 * 5, 8, 8, kTexFormatDXT5, 12, 2, 0, 0);
    EXPECT_EQ(Journal().Count("glTexImage2D"), 2u);
    EXPECT_EQ(Journal().Count("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 1}), 1u);
    m_Device->DeleteTexture(id);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(LegacyTextureTest, ADXT1ReuploadUpdatesLevelsDownToTheFirstBelowFour)
{
    ASSERT_TRUE(GetGpuCaps().hasS3TCCompression);
    const TextureID id = m_Device->CreateTextureID();
    const std::vector<uint8_t> data(8 * (4 + 1 + 1 + 1), 0x55);
    m_Device->UploadTexture2D(id, 2, data.data(), data.size(), 8, 8, kTexFormatDXT1, 4, 0, 0, 0);
    Journal().Clear();
    m_Device->UploadTexture2D(id, 2, data.data(), data.size(), 8, 8, kTexFormatDXT1, 4, 0, 0, 0);
    const std::vector<GLCall> sub = CallsNamed(Journal(), "glCompressedTexSubImage2DARB");
    const std::vector<GLCall> fresh = CallsNamed(Journal(), "glCompressedTexImage2DARB");
    ASSERT_EQ(sub.size(), 2u);
    ASSERT_EQ(fresh.size(), 2u);
    EXPECT_EQ(sub[1].args[1], 1);
    EXPECT_EQ(fresh[0].args[1], 2);
    EXPECT_EQ(fresh[0].args[2], GL_COMPRESSED_RGB_S3TC_DXT1_EXT);
    m_Device->DeleteTexture(id);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A name bound for its parameters before any upload, and a texture re-uploaded at another size (a script's
// LoadImage), have no storage a sub-image could go into: both get new storage, and only an upload of the same
// size and format updates in place.
TEST_F(LegacyTextureTest, UploadsMakeNewStorageUnlessTheStorageHoldsTheirSize)
{
    const TextureID id = m_Device->CreateTextureID();
    m_Device->SetTextureParams(id, 2, 0, 0, 1, 0.0f, false, 0, 2);
    const std::vector<uint8_t> texels(4 * 2 * 2, 0xFF);
    struct Upload
    {
        int side, format, images, subImages;
    };
    const Upload uploads[] = {{1, kTexFormatRGBA32, 1, 0},
                              {2, kTexFormatRGBA32, 1, 0},
                              {2, kTexFormatRGBA32, 0, 1},
                              {2, kTexFormatRGB24, 1, 0}};
    for (const Upload& upload : uploads) {
        Journal().Clear();
        m_Device->UploadTexture2D(id, 2, texels.data(), texels.size(), upload.side, upload.side, upload.format, 1, 0, 0,
                                  0);
        EXPECT_EQ(Journal().Count("glTexImage2D"), size_t(upload.images)) << upload.side << " " << upload.format;
        EXPECT_EQ(Journal().Count("glTexSubImage2D"), size_t(upload.subImages)) << upload.side << " " << upload.format;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << upload.side << " " << upload.format;
    }
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 2);
    m_Device->DeleteTexture(id);
}

TEST_F(LegacyTextureTest, ParametersFiltersAnisotropyAndUnitBindings)
{
    GetGpuCaps().hasAnisoFilter = true;
    GetGpuCaps().maxAnisoLevel = 8;
    const TextureID flat = m_Device->CreateTextureID(), volume = m_Device->CreateTextureID();
    Journal().Clear();
    m_Device->SetTextureParams(flat, 2, 2, 0, 16, 0.0f, false, 0, 1);
    EXPECT_EQ(Journal().Count("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR}), 1u);
    EXPECT_EQ(Journal().Count("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR}), 1u);
    EXPECT_EQ(Journal().Count("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 8}), 1u);
    EXPECT_EQ(Journal().Count("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE}), 1u);
    Journal().Clear();
    m_Device->SetTextureParams(volume, 3, 2, 1, 16, 0.0f, true, 0, 2);
    EXPECT_EQ(Journal().Count("glTexParameteri", {GL_TEXTURE_3D, GL_TEXTURE_MAX_ANISOTROPY_EXT}), 0u);
    EXPECT_EQ(Journal().Count("glTexParameteri", {GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR}),
              1u);
    EXPECT_EQ(Journal().Count("glTexParameteri", {GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE}), 1u);
    EXPECT_EQ(Journal().Count("glTexParameteri", {GL_TEXTURE_3D, GL_TEXTURE_COMPARE_MODE}), 0u);

    // Unit 3: a second bind of the same texture is skipped; after the texture is deleted the next bind is sent.
    const GfxTextureBinding onThree{3, 0, flat};
    m_Device->SetTextures(2, 1, &onThree);
    Journal().Clear();
    m_Device->SetTextures(2, 1, &onThree);
    EXPECT_EQ(Journal().Count("glBindTexture"), 0u);
    m_Device->DeleteTexture(flat);
    const TextureID other = m_Device->CreateTextureID();
    m_Device->SetTextureParams(other, 2, 1, 0, 1, 0.0f, false, 0, 2);
    const GfxTextureBinding otherOnThree{3, 0, other};
    Journal().Clear();
    m_Device->SetTextures(2, 1, &otherOnThree);
    EXPECT_EQ(Journal().Count("glBindTexture"), 1u);
    EXPECT_EQ(Journal().Count("glActiveTextureARB", {GL_TEXTURE3}), 1u);
    m_Device->DeleteTexture(other);
    m_Device->DeleteTexture(volume);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

namespace {
GLint g_PageSize = 128;
int g_StorageCalls = 0;
void GLAPIENTRY FakeInternalformat(GLenum, GLenum, GLenum, GLsizei, GLint* value)
{
    *value = g_PageSize;
}
void GLAPIENTRY FakeTexStorage(GLenum, GLsizei, GLenum, GLsizei, GLsizei)
{
    ++g_StorageCalls;
}
void GLAPIENTRY FakeCommitment(GLenum, GLint, GLint, GLint, GLint, GLsizei, GLsizei, GLsizei, GLboolean)
{
}
void GLAPIENTRY FakeTexParameteriv(GLenum, GLenum, GLint* value)
{
    *value = 2;
}
} // namespace

TEST_F(LegacyTextureTest, SparseTexturesOnScriptedCapabilitiesAndBadDimensions)
{
    GLLegacyEntryPoints& gl = GetGLLegacyEntryPoints();
    const GLLegacyEntryPoints saved = gl;
    gl.GetInternalformativ = &FakeInternalformat;
    gl.TexStorage2D = &FakeTexStorage;
    gl.TexPageCommitmentARB = &FakeCommitment;
    gl.GetTexParameteriv = &FakeTexParameteriv;
    g_StorageCalls = 0;
    const TextureID id = m_Device->CreateTextureID();
    int tileWidth = 0, tileHeight = 0;
    {
        ReportCapture capture;
        m_Device->CreateSparseTexture(id, 1000, 1000, kTexFormatRGBA32, 1, 0, tileWidth, tileHeight);
        EXPECT_TRUE(capture.Contains("Sparse textures on OpenGL must be multiple of tile size. Tile size for this "
                                     "format is 128x128; trying to create texture of size 1000x1000"))
            << capture.Finish();
        EXPECT_EQ(tileWidth, 1);
        EXPECT_EQ(tileHeight, 1);
        EXPECT_EQ(g_StorageCalls, 0);
    }
    m_Device->CreateSparseTexture(id, 1024, 512, kTexFormatRGBA32, 4, 0, tileWidth, tileHeight);
    EXPECT_EQ(tileWidth, 128);
    EXPECT_EQ(g_StorageCalls, 1);
    {
        ReportCapture capture;
        m_Device->CreateSparseTexture(id, 1024, 512, kTexFormatAlpha8, 1, 0, tileWidth, tileHeight);
        EXPECT_TRUE(capture.Contains("Sparse textures on OpenGL can't use Alpha8 format")) << capture.Finish();
        EXPECT_EQ(tileWidth, 1);
    }
    gl = saved;
    {
        ReportCapture capture;
        const uint8_t texel[4] = {};
        Journal().Clear();
        m_Device->UploadTexture2D(id, 3, texel, sizeof(texel), 1, 1, kTexFormatRGBA32, 1, 0, 0, 0);
        EXPECT_TRUE(capture.Contains("Incorrect texture dimension!")) << capture.Finish();
        EXPECT_EQ(Journal().Count("glTexImage2D"), 0u);
    }
    m_Device->DeleteTexture(id);
}
