#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GLES/GLTextureUploadCheck.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/GLApiFixture.h"
#include "Runtime/GfxDevice/TextureFormats.h"

#include <numeric>
#include <vector>

namespace {
class GLTexturesTest : public GLApiFixture
{
protected:
    void SetUp() override
    {
        GLApiFixture::SetUp();
        GpuCapsGLES& caps = GetGpuCapsGLES();
        caps.hasDirectStateAccess = false;
        caps.hasTextureBaseLevel = true;
        caps.hasTextureMaxLevel = true;
        caps.hasShadowSamplers = true;
        RunStartupCreateCallbacks(); // the report-once set
        ClearReportedMessagesOnce();
    }
    void TearDown() override
    {
        for (GLuint& texture : m_Textures)
            api.DeleteTexture(texture);
    }

    int Row(int textureFormat) { return api.GetTables().GetTextureFormatRow(textureFormat, false); }
    GLuint Keep(GLuint texture)
    {
        m_Textures.push_back(texture);
        return texture;
    }
    std::vector<uint8_t> ReadLevel(GLuint texture, int level, int width, int height)
    {
        std::vector<uint8_t> texels(size_t(width) * size_t(height) * 4);
        api.gl.glGetTextureImage(texture, level, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(texels.size()), texels.data());
        return texels;
    }

    std::vector<GLuint> m_Textures;
};

std::vector<uint8_t> Texels(size_t count, uint8_t first)
{
    std::vector<uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

TEST_F(GLTexturesTest, StorageKeepsLevelsDownToTheFormatsSmallestImage)
{
    struct Case
    {
        int formatRow; // -1: the ETC row of the table
        int dimension;
        bool dsa;
        int storageLevels; // what the storage call receives
        int returned;
    };
    const int etc = Row(kTexFormatETC_RGB4);
    const Case cases[] = {
        {-1, kTexDim2D, false, 7, 7},   // 256 down to 4
        {-1, kTexDim2D, true, 9, 7},    // direct state access allocates what was asked
        {41, kTexDim2D, false, 6, 6},   // PVRTC 4 bits: down to 8
        {41, kTexDimCube, false, 5, 5}, // cube maps of it: down to 16
        {39, kTexDim2D, false, 5, 5},   // PVRTC 2 bits: down to 16
    };
    for (const Case& c : cases) {
        GetGpuCapsGLES().hasDirectStateAccess = c.dsa;
        const int row = c.formatRow < 0 ? etc : c.formatRow;
        const GLuint texture = Keep(api.GenTexture(c.dimension));
        GLCallRecorder recorder(api.gl);
        const int levels = api.CreateTextureStorage(texture, c.dimension, row, 9, 256, 256, 1);
        EXPECT_EQ(c.returned, levels) << row << " dsa " << c.dsa;
        if (c.dsa) {
            EXPECT_EQ(1u, recorder.Count("glTextureStorage2D", {texture, c.storageLevels})) << row;
        } else {
            const GLenum target = c.dimension == kTexDimCube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
            EXPECT_EQ(1u, recorder.Count("glTexStorage2D", {target, c.storageLevels})) << row;
            EXPECT_EQ(1u, recorder.Count("glTexParameteri", {target, GL_TEXTURE_MAX_LEVEL, c.returned - 1})) << row;
        }
    }
}

TEST_F(GLTexturesTest, ACubeFaceWithDirectStateAccessIsBoundAndUploadedToItsFace)
{
    GetGpuCapsGLES().hasDirectStateAccess = true;
    const int row = Row(kTexFormatRGBA32);
    const GLuint texture = Keep(api.CreateTexture(kTexDimCube, row, 1, 4, 4, 1));
    const std::vector<uint8_t> texels = Texels(64, 0);
    GLCallRecorder recorder(api.gl);
    EXPECT_TRUE(api.UploadTextureLevel(texture, kTexDimCube, 2, row,
                                       MakeWholeLevelUpload(kTexFormatRGBA32, 4, 4, 1, 1, 0, texels.size()),
                                       texels.data()));
    EXPECT_EQ(0u, recorder.Count("glTextureSubImage2D"));
    EXPECT_EQ(1u, recorder.Count("glBindTexture", {GL_TEXTURE_CUBE_MAP, texture}));
    EXPECT_EQ(1u, recorder.Count("glTexSubImage2D", {GL_TEXTURE_CUBE_MAP_POSITIVE_X + 2, 0, 0, 0, 4, 4}));
}

TEST_F(GLTexturesTest, LevelsUploadAndReadBackEqualAndTheCallersBindingSurvives)
{
    for (bool dsa : {false, true}) {
        GetGpuCapsGLES().hasDirectStateAccess = dsa;
        const GLuint callers = Keep(api.GenTexture(kTexDim2D));
        api.BindTextureToUnit(3, callers, kTexDim2D);
        const int row = Row(kTexFormatRGBA32);
        const GLuint texture = Keep(api.CreateTexture(kTexDim2D, row, 3, 4, 4, 1));
        for (int level = 0; level < 3; ++level) {
            const int side = 4 >> level;
            const std::vector<uint8_t> texels = Texels(size_t(side * side * 4), uint8_t(level * 70));
            ASSERT_TRUE(api.UploadTextureLevel(texture, kTexDim2D, -1, row,
                                               MakeWholeLevelUpload(kTexFormatRGBA32, 4, 4, 1, 3, level, texels.size()),
                                               texels.data()));
            EXPECT_EQ(texels, ReadLevel(texture, level, side, side)) << level << " dsa " << dsa;
        }
        EXPECT_EQ(GLint(callers), api.GetInteger(GL_TEXTURE_BINDING_2D));
    }
}

TEST_F(GLTexturesTest, ARegionUploadChangesOnlyItsRegionAndBadOnesAreRefusedOnce)
{
    const int row = Row(kTexFormatRGBA32);
    const GLuint texture = Keep(api.CreateTexture(kTexDim2D, row, 1, 4, 4, 1));
    const std::vector<uint8_t> base(64, 9);
    ASSERT_TRUE(api.UploadTextureLevel(
        texture, kTexDim2D, -1, row, MakeWholeLevelUpload(kTexFormatRGBA32, 4, 4, 1, 1, 0, base.size()), base.data()));
    TextureUploadDesc region = MakeWholeLevelUpload(kTexFormatRGBA32, 4, 4, 1, 1, 0, 16);
    region.x = 1;
    region.y = 2;
    region.regionWidth = 2;
    region.regionHeight = 2;
    const std::vector<uint8_t> patch(16, 200);
    ASSERT_TRUE(api.UploadTextureRegion(texture, kTexDim2D, row, region, patch.data()));
    std::vector<uint8_t> expected = base;
    for (int y = 2; y < 4; ++y)
        for (int x = 1; x < 3; ++x)
            std::fill_n(expected.begin() + (y * 4 + x) * 4, 4, 200);
    EXPECT_EQ(expected, ReadLevel(texture, 0, 4, 4));

    TextureUploadDesc outside = region;
    outside.x = 3;
    TextureUploadDesc short_ = region;
    short_.byteSize = 15;
    for (const TextureUploadDesc& bad : {outside, short_}) {
        ReportCapture capture;
        GLCallRecorder recorder(api.gl);
        EXPECT_FALSE(api.UploadTextureRegion(texture, kTexDim2D, row, bad, patch.data()));
        EXPECT_FALSE(api.UploadTextureRegion(texture, kTexDim2D, row, bad, patch.data()));
        EXPECT_TRUE(recorder.Calls().empty());
        const std::string& text = capture.Finish();
        const size_t first = text.find("Texture upload refused");
        EXPECT_NE(std::string::npos, first);
        EXPECT_EQ(std::string::npos, text.find("Texture upload refused", first + 1));
    }
    EXPECT_EQ(expected, ReadLevel(texture, 0, 4, 4));
}

TEST_F(GLTexturesTest, UploadChecksRefuseWhatDoesNotFitTheTexture)
{
    struct Case
    {
        const char* name;
        TextureUploadDesc upload;
        TextureUploadVerdict verdict;
    };
    const TextureUploadDesc whole = MakeWholeLevelUpload(kTexFormatRGBA32, 8, 4, 1, 4, 1, 32);
    auto with = [&](auto change) {
        TextureUploadDesc upload = whole;
        change(upload);
        return upload;
    };
    const Case cases[] = {
        {"whole level 1", whole, kTextureUploadAccepted},
        {"unknown format", with([](auto& u) { u.textureFormat = 9999; }), kTextureUploadUnknownFormat},
        {"no width", with([](auto& u) { u.width = 0; }), kTextureUploadBadTexture},
        {"too many levels", with([](auto& u) { u.mipCount = 5; }), kTextureUploadBadTexture},
        {"level past the count", with([](auto& u) { u.level = 4; }), kTextureUploadBadLevel},
        {"negative level", with([](auto& u) { u.level = -1; }), kTextureUploadBadLevel},
        {"wider than the level", with([](auto& u) { u.regionWidth = 5; }), kTextureUploadRegionOutside},
        {"negative offset", with([](auto& u) { u.y = -1; }), kTextureUploadRegionOutside},
        {"offset overflowing", with([](auto& u) { u.x = 0x7FFFFFFF; }), kTextureUploadRegionOutside},
        {"empty region", with([](auto& u) { u.regionHeight = 0; }), kTextureUploadRegionOutside},
        {"one byte short", with([](auto& u) { u.byteSize = 31; }), kTextureUploadTooFewBytes},
        {"DXT1 block short", MakeWholeLevelUpload(kTexFormatDXT1, 8, 8, 1, 1, 0, 31), kTextureUploadTooFewBytes},
        {"DXT1 blocks", MakeWholeLevelUpload(kTexFormatDXT1, 8, 8, 1, 1, 0, 32), kTextureUploadAccepted},
        {"3D slices short", MakeWholeLevelUpload(kTexFormatRGBA32, 2, 2, 4, 1, 0, 63), kTextureUploadTooFewBytes},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.verdict, CheckTextureUpload(c.upload)) << c.name;
}

TEST_F(GLTexturesTest, CompareMode2LeavesTheCompareSettingsAsTheyWere)
{
    const GLuint texture = Keep(api.CreateTexture(kTexDim2D, Row(kTexFormatRGBA32), 1, 4, 4, 1));
    api.BindTexture(texture, kTexDim2D);
    api.SetTextureSampling(texture, kTexDim2D, 1, 0, 0, 0.0f, false, 0, -1);
    GLCallRecorder recorder(api.gl);
    api.SetTextureSampling(texture, kTexDim2D, 1, 0, 0, 0.0f, false, 2, -1);
    EXPECT_EQ(0u, recorder.Count("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE}));
    EXPECT_EQ(0u, recorder.Count("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC}));
    GLint mode = 0;
    api.gl.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &mode);
    EXPECT_EQ(GL_COMPARE_REF_TO_TEXTURE, mode);
    api.SetTextureSampling(texture, kTexDim2D, 1, 0, 0, 0.0f, false, 1, -1);
    api.gl.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &mode);
    EXPECT_EQ(GL_NONE, mode);
}

GLuint g_ReusedSamplerName = 0;
void GenReusedSampler(GLsizei, GLuint* samplers)
{
    *samplers = g_ReusedSamplerName;
}

// Drivers may hand a deleted sampler's name to the next one; the unit the old one was bound to holds none then.
TEST_F(GLTexturesTest, ASamplerGivenADeletedOnesNameIsBoundAgain)
{
    GLuint first = api.CreateSampler(1, 0, 0);
    api.BindSampler(1, first);
    g_ReusedSamplerName = first;
    api.DeleteSampler(first);
    EXPECT_EQ(static_cast<GLuint>(-1), first);
    const auto realGen = api.gl.glGenSamplers;
    api.gl.glGenSamplers = GenReusedSampler;
    GLuint second = api.CreateSampler(0, 1, 0);
    api.gl.glGenSamplers = realGen;
    GLCallRecorder recorder(api.gl);
    api.BindSampler(1, second);
    EXPECT_EQ(1u, recorder.Count("glBindSampler", {1, g_ReusedSamplerName}));
}

// Sparse textures: Mesa has none, so the driver's answers come from the test.
struct SparseAnswers
{
    GLint tile = 0;
    GLint sparseLevels = 0;
    std::vector<std::vector<int>> commits;
};
SparseAnswers g_Sparse;

void FakeInternalformat(GLenum, GLenum, GLenum, GLsizei, GLint* value)
{
    *value = g_Sparse.tile;
}
void FakeTextureParameter(GLuint, GLenum name, GLint* value)
{
    if (name == GL_NUM_SPARSE_LEVELS_ARB)
        *value = g_Sparse.sparseLevels;
}
void FakeCommit(GLuint texture, GLint level, GLint x, GLint y, GLint z, GLsizei width, GLsizei height, GLsizei depth,
                GLboolean commit)
{
    g_Sparse.commits.push_back({int(texture), level, x, y, z, width, height, depth, commit});
}

TEST_F(GLTexturesTest, SparseTexturesMustBeWholeTilesAndCommitTheirMipTail)
{
    GetGpuCapsGLES().hasDirectStateAccess = true;
    const GLEntryPoints saved = api.gl;
    api.gl.glGetInternalformativ = FakeInternalformat;
    api.gl.glGetTextureParameteriv = FakeTextureParameter;
    api.gl.glTexturePageCommitment = FakeCommit;
    const int row = Row(kTexFormatRGBA32);
    const GLuint texture = Keep(api.GenTexture(kTexDim2D));
    int tileWidth = 0, tileHeight = 0, levels = 0;
    for (GLint tile : {128, 0}) {
        g_Sparse = SparseAnswers{tile, 0, {}};
        ReportCapture capture;
        EXPECT_FALSE(api.CreateSparseTexture(texture, kTexDim2D, row, 9, 200, 256, tileWidth, tileHeight, levels));
        EXPECT_TRUE(capture.Contains(FormatString("Sparse textures on OpenGL must be multiple of tile size. Tile size "
                                                  "for this format is %ix%i; trying to create texture of size 200x256",
                                                  tile, tile)
                                         .c_str()));
    }
    g_Sparse = SparseAnswers{128, 2, {}};
    EXPECT_TRUE(api.CreateSparseTexture(texture, kTexDim2D, row, 9, 256, 512, tileWidth, tileHeight, levels));
    EXPECT_EQ(128, tileWidth);
    EXPECT_EQ(2, levels);
    ASSERT_EQ(1u, g_Sparse.commits.size());
    EXPECT_EQ((std::vector<int>{int(texture), 2, 0, 0, 0, 64, 128, 1, 1}), g_Sparse.commits[0]);
    api.gl = saved;
}
} // namespace
