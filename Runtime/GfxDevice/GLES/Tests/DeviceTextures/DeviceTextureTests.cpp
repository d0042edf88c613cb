#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/GLCallRecorder.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/GLTextureDeviceFixture.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/OpenGL/Tests/Support/NothingLeft.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

namespace {
using DeviceTextures = GLTextureDeviceFixture;

// Two arguments of every call of the named slots, in call order.
std::vector<std::pair<int64_t, int64_t>> ArgumentPairs(const GLCallRecorder& recorder,
                                                       std::initializer_list<const char*> names, size_t first,
                                                       size_t second)
{
    std::vector<std::pair<int64_t, int64_t>> pairs;
    for (const GLCall& call : recorder.Calls())
        for (const char* name : names)
            if (std::strcmp(call.name, name) == 0)
                pairs.emplace_back(call.args[first], call.args[second]);
    return pairs;
}

// Whole-level and region uploads of uncompressed data: the GL format and type are arguments 6 and 7 of each.
std::vector<std::pair<int64_t, int64_t>> UploadFormats(const GLCallRecorder& recorder)
{
    return ArgumentPairs(recorder, {"glTexImage2D", "glTexSubImage2D", "glTextureSubImage2D"}, 6, 7);
}

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

size_t CompressedUploads(const GLCallRecorder& recorder)
{
    return recorder.Count("glCompressedTexImage2D") + recorder.Count("glCompressedTexSubImage2D") +
           recorder.Count("glCompressedTextureSubImage2D");
}

// Red over blue, top row indices 0, 1, 2, 3, the rest index 0.
const std::vector<uint8_t> kRedBlueBlock = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0};
} // namespace

TEST_F(DeviceTextures, FormatsGLLacksAreSubstitutedAndConverted)
{
    struct Case
    {
        int format;
        std::vector<uint8_t> texels; // 2 x 1
        std::pair<int64_t, int64_t> sent;
        std::vector<uint8_t> readBack;
    };
    const Case cases[] = {
        // ARGB32 goes as RGBA32.
        {kTexFormatARGB32, {9, 1, 2, 3, 8, 4, 5, 6}, {GL_RGBA, GL_UNSIGNED_BYTE}, {1, 2, 3, 9, 4, 5, 6, 8}},
        // ARGB4444 goes as RGBA4444: the 16-bit texels 0x0FF0 (a 0, r 15, g 15, b 0) and 0xF00F (a 15, b 15).
        {kTexFormatARGB4444, {0xF0, 0x0F, 0x0F, 0xF0}, {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
         {255, 255, 0, 0, 0, 0, 255, 255}},
        // What GL takes as it is.
        {kTexFormatRGBA32, {1, 2, 3, 4, 5, 6, 7, 8}, {GL_RGBA, GL_UNSIGNED_BYTE}, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    TextureID texture = 100;
    for (const Case& c : cases) {
        GLCallRecorder recorder(gl());
        device->UploadTexture2D(++texture, kTexDim2D, c.texels.data(), c.texels.size(), 2, 1, c.format, 1, 0, 0, 0);
        const std::vector<std::pair<int64_t, int64_t>> expected = {c.sent};
        EXPECT_EQ(UploadFormats(recorder), expected) << c.format;
        EXPECT_EQ(ReadLevel(texture, 0, 2), c.readBack) << c.format;
    }
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));

    // A region of ARGB32 into the RGBA32 texture is converted too; one outside the texture sends nothing.
    const std::vector<uint8_t> argb = {40, 10, 20, 30};
    GLCallRecorder recorder(gl());
    device->UploadTextureSubData2D(texture, argb.data(), argb.size(), 0, 1, 0, 1, 1, kTexFormatARGB32, 0);
    EXPECT_EQ(ReadLevel(texture, 0, 2), std::vector<uint8_t>({1, 2, 3, 4, 10, 20, 30, 40}));
    ReportCapture capture;
    device->UploadTextureSubData2D(texture, argb.data(), argb.size(), 0, 2, 0, 1, 1, kTexFormatARGB32, 0);
    EXPECT_EQ(UploadFormats(recorder).size(), 1u);
}

TEST_F(DeviceTextures, DXTWithoutSupportIsDecompressedLevelByLevel)
{
    for (int format : {kTexFormatDXT1, kTexFormatDXT3, kTexFormatDXT5})
        GetGpuCaps().supportsTextureFormat[format] = 0;
    // DXT1 8 x 8 with four levels: 8x8 (four blocks), then one block each for 4x4, 2x2 and 1x1.
    std::vector<uint8_t> data;
    for (int block = 0; block < 7; ++block)
        data.insert(data.end(), kRedBlueBlock.begin(), kRedBlueBlock.end());
    ReportCapture capture;
    GLCallRecorder recorder(gl());
    device->UploadTexture2D(1, kTexDim2D, data.data(), data.size(), 8, 8, kTexFormatDXT1, 4, 0, 0, 0);
    const std::vector<std::pair<int64_t, int64_t>> fourLevels(4, {GL_RGBA, GL_UNSIGNED_BYTE});
    EXPECT_EQ(UploadFormats(recorder), fourLevels);
    EXPECT_EQ(CompressedUploads(recorder), 0u);
    // The 2 x 2 level holds the top-left of its block.
    const std::vector<uint8_t> twoByTwo = {255, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    EXPECT_EQ(ReadLevel(1, 2, 4), twoByTwo);
    EXPECT_EQ(ReadLevel(1, 3, 1), std::vector<uint8_t>({255, 0, 0, 255}));

    // One byte short: the last level is skipped, and reported once however often it comes.
    recorder.Clear();
    data.pop_back();
    device->UploadTexture2D(2, kTexDim2D, data.data(), data.size(), 8, 8, kTexFormatDXT1, 4, 0, 0, 0);
    EXPECT_EQ(UploadFormats(recorder).size(), 3u);
    device->UploadTexture2D(2, kTexDim2D, data.data(), data.size(), 8, 8, kTexFormatDXT1, 4, 0, 0, 0);
    EXPECT_EQ(UploadFormats(recorder).size(), 6u);
    const std::string& text = capture.Finish();
    EXPECT_EQ(Occurrences(text, "WARNING: DXT texture format is not supported, decompressing texture\n"), 3u)
        << "once per upload, not per level";
    const TextureUploadDesc shortLevel = MakeWholeLevelUpload(kTexFormatDXT1, 8, 8, 1, 4, 3, 7);
    EXPECT_EQ(Occurrences(text, DescribeTextureUploadRefusal(shortLevel, kTextureUploadTooFewBytes).c_str()), 1u)
        << text;
}

// Storage keeps the shape it was made with: a 1 x 1 texture that loads a 2 x 2 picture with its mip level must
// get storage of the new shape, or its texels never arrive.
TEST_F(DeviceTextures, ATextureChangingShapeGetsStorageOfItsNewShape)
{
    const std::vector<uint8_t> one = {9, 9, 9, 255};
    device->UploadTexture2D(3, kTexDim2D, one.data(), one.size(), 1, 1, kTexFormatRGBA32, 1, 0, 0, 0);
    const std::vector<uint8_t> picture = {255, 0,   0,   255, 0,   255, 0,   255, 0,   0,
                                          255, 255, 255, 255, 255, 255, 128, 128, 128, 255};
    device->UploadTexture2D(3, kTexDim2D, picture.data(), picture.size(), 2, 2, kTexFormatRGBA32, 2, 0, 0, 0);
    EXPECT_EQ(ReadLevel(3, 0, 4), std::vector<uint8_t>(picture.begin(), picture.begin() + 16));
    EXPECT_EQ(ReadLevel(3, 1, 1), std::vector<uint8_t>(picture.begin() + 16, picture.end()));
    // The same shape again keeps its texture.
    const GLuint name = device->FindGLTexture(3)->texture;
    device->UploadTexture2D(3, kTexDim2D, picture.data(), picture.size(), 2, 2, kTexFormatRGBA32, 2, 0, 0, 0);
    EXPECT_EQ(device->FindGLTexture(3)->texture, name);
}

TEST_F(DeviceTextures, CubeUploadWalksSixFacesWithTheirOwnMips)
{
    // 2 x 2 faces with two levels: 16 + 4 bytes each, every face its own bytes.
    const size_t faceBytes = 20;
    std::vector<uint8_t> data(faceBytes * 6);
    std::iota(data.begin(), data.end(), uint8_t(0));
    GLCallRecorder recorder(gl());
    device->UploadTextureCube(7, data.data(), data.size(), faceBytes, 2, kTexFormatRGBA32, 2, 0, 0);
    EXPECT_EQ(UploadFormats(recorder).size(), 12u);
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(recorder.Count("glTexSubImage2D", {GL_TEXTURE_CUBE_MAP_POSITIVE_X + face}) +
                      recorder.Count("glTexImage2D", {GL_TEXTURE_CUBE_MAP_POSITIVE_X + face}),
                  2u)
            << face;
    std::vector<uint8_t> smallest;
    for (int face = 0; face < 6; ++face)
        smallest.insert(smallest.end(), data.begin() + face * faceBytes + 16, data.begin() + (face + 1) * faceBytes);
    EXPECT_EQ(ReadLevel(7, 1, 6), smallest);
}

TEST_F(DeviceTextures, DeletingATextureClearsEveryUnitHoldingIt)
{
    device->GetOrCreateGLTexture(1, kTexDim2D);
    const GfxTextureBinding both[2] = {{0, -1, 1}, {3, -1, 1}};
    device->SetTextures(2, 2, both);
    device->DeleteTexture(1);
    EXPECT_EQ(device->FindGLTexture(1), nullptr);
    EXPECT_EQ(TextureIdMap::Find(1), nullptr);
    // A new texture may be given the deleted one's GL name: its bind must still reach GL on both units.
    device->GetOrCreateGLTexture(2, kTexDim2D);
    GLCallRecorder recorder(gl());
    const GfxTextureBinding other[2] = {{0, -1, 2}, {3, -1, 2}};
    device->SetTextures(2, 2, other);
    EXPECT_EQ(recorder.Count("glBindTexture"), 2u);
    recorder.Clear();
    device->SetTextures(2, 2, other);
    EXPECT_EQ(recorder.Count("glBindTexture"), 0u);
    // An ID without a record binds nothing there.
    const GfxTextureBinding missing = {3, -1, 99};
    device->SetTextures(2, 1, &missing);
    EXPECT_EQ(recorder.Count("glBindTexture", {GL_TEXTURE_2D, 0}), 1u);
}

TEST_F(DeviceTextures, NativeTexturesAreNamedButNeverDeleted)
{
    GLuint name = 0;
    gl().glGenTextures(1, &name);
    gl().glBindTexture(GL_TEXTURE_2D, name);
    device->InvalidateState();
    device->RegisterNativeTexture(5, reinterpret_cast<void*>(uintptr_t(name)), kTexDimCube);
    EXPECT_EQ(device->GetNativeTexturePointer(5), reinterpret_cast<void*>(uintptr_t(name)));
    EXPECT_EQ(device->FindGLTexture(5)->dimension, kTexDimCube);
    device->UnregisterNativeTexture(5);
    EXPECT_EQ(device->GetNativeTexturePointer(5), nullptr);
    // Still a texture name GL knows: binding it is no error.
    gl().glBindTexture(GL_TEXTURE_2D, name);
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
    gl().glDeleteTextures(1, &name);
    device->InvalidateState();

    device->GetOrCreateGLTexture(6, kTexDim2D);
    GetGpuCapsGLES().hasDebugLabel = true;
    device->SetTextureName(6, "Rock");
    char label[16] = {};
    GLsizei length = 0;
    gl().glGetObjectLabel(GL_TEXTURE, device->FindGLTexture(6)->texture, sizeof(label), &length, label);
    EXPECT_STREQ(label, "Rock");
    GetGpuCapsGLES().hasDebugLabel = false;
    GLCallRecorder recorder(gl());
    device->SetTextureName(6, "Stone");
    device->SetTextureName(77, "Nothing");
    EXPECT_TRUE(recorder.Calls().empty());
}

namespace {
// llvmpipe has no sparse textures: these answer as a driver with 8 x 8 pages and two sparse levels would, and take
// page commitments (which the recorder counts).
PFNGLGETINTERNALFORMATIVPROC g_RealGetInternalformativ = nullptr;
PFNGLGETTEXPARAMETERIVPROC g_RealGetTexParameteriv = nullptr;
PFNGLGETTEXTUREPARAMETERIVPROC g_RealGetTextureParameteriv = nullptr;

void FakeGetInternalformativ(GLenum target, GLenum internalFormat, GLenum name, GLsizei count, GLint* values)
{
    if (name == GL_VIRTUAL_PAGE_SIZE_X_ARB || name == GL_VIRTUAL_PAGE_SIZE_Y_ARB)
        *values = 8;
    else
        g_RealGetInternalformativ(target, internalFormat, name, count, values);
}
void FakeGetTexParameteriv(GLenum target, GLenum name, GLint* values)
{
    if (name == GL_NUM_SPARSE_LEVELS_ARB)
        *values = 2;
    else
        g_RealGetTexParameteriv(target, name, values);
}
void FakeGetTextureParameteriv(GLuint texture, GLenum name, GLint* values)
{
    if (name == GL_NUM_SPARSE_LEVELS_ARB)
        *values = 2;
    else
        g_RealGetTextureParameteriv(texture, name, values);
}
void FakeTexPageCommitment(GLenum, GLint, GLint, GLint, GLint, GLsizei, GLsizei, GLsizei, GLboolean) {}
void FakeTexturePageCommitment(GLuint, GLint, GLint, GLint, GLint, GLsizei, GLsizei, GLsizei, GLboolean) {}

class SparseDriver
{
public:
    explicit SparseDriver(GLEntryPoints& table) : m_Table(table), m_Saved(table)
    {
        g_RealGetInternalformativ = table.glGetInternalformativ;
        g_RealGetTexParameteriv = table.glGetTexParameteriv;
        g_RealGetTextureParameteriv = table.glGetTextureParameteriv;
        table.glGetInternalformativ = &FakeGetInternalformativ;
        table.glGetTexParameteriv = &FakeGetTexParameteriv;
        table.glGetTextureParameteriv = &FakeGetTextureParameteriv;
        table.glTexPageCommitment = &FakeTexPageCommitment;
        table.glTexturePageCommitment = &FakeTexturePageCommitment;
    }
    ~SparseDriver()
    {
        m_Table = m_Saved;
        while (m_Table.glGetError() != GL_NO_ERROR) {
            // the sparse flag itself is refused by this driver
        }
    }
    SparseDriver(const SparseDriver&) = delete;
    SparseDriver& operator=(const SparseDriver&) = delete;

private:
    GLEntryPoints& m_Table;
    GLEntryPoints m_Saved;
};

// (level, commit) of every page commitment.
std::vector<std::pair<int64_t, int64_t>> Commitments(const GLCallRecorder& recorder)
{
    return ArgumentPairs(recorder, {"glTexPageCommitment", "glTexturePageCommitment"}, 1, 8);
}

// (width, height) of every region upload.
std::vector<std::pair<int64_t, int64_t>> Regions(const GLCallRecorder& recorder)
{
    return ArgumentPairs(recorder, {"glTexSubImage2D", "glTextureSubImage2D"}, 4, 5);
}
} // namespace

TEST_F(DeviceTextures, SparseTilesCommitOnlySparseLevelsAndSmallLevelsGetTheirOwnSize)
{
    std::vector<uint8_t> tile(8 * 8 * 4);
    std::iota(tile.begin(), tile.end(), uint8_t(0));
    {
        SparseDriver driver(gl());
        int tileWidth = 0, tileHeight = 0;
        device->CreateSparseTexture(3, 16, 16, kTexFormatRGBA32, 5, 0, tileWidth, tileHeight);
        EXPECT_EQ(tileWidth, 8);
        EXPECT_EQ(tileHeight, 8);
        GLCallRecorder recorder(gl());
        device->UploadSparseTextureTile(3, 1, 0, 0, tile.data(), tile.size(), 32);
        device->UploadSparseTextureTile(3, 0, 0, 1, nullptr, 0, 0);
        // Level 3 (2 x 2) lies in the mip tail: nothing to commit, and only its 2 x 2 texels are sent.
        device->UploadSparseTextureTile(3, 0, 0, 3, tile.data(), tile.size(), 32);
        const std::vector<std::pair<int64_t, int64_t>> commitments = {{0, GL_TRUE}, {1, GL_FALSE}};
        EXPECT_EQ(Commitments(recorder), commitments);
        const std::vector<std::pair<int64_t, int64_t>> regions = {{8, 8}, {2, 2}};
        EXPECT_EQ(Regions(recorder), regions);
    }
    // The 2 x 2 region took the first two texels of the tile's first two rows, 32 bytes apart.
    std::vector<uint8_t> expected(tile.begin(), tile.begin() + 8);
    expected.insert(expected.end(), tile.begin() + 32, tile.begin() + 40);
    EXPECT_EQ(ReadLevel(3, 3, 4), expected);

    // Without sparse support the tile is 1 x 1 and tiles do nothing.
    ReportCapture capture;
    int tileWidth = 0, tileHeight = 0;
    device->CreateSparseTexture(4, 16, 16, kTexFormatRGBA32, 5, 0, tileWidth, tileHeight);
    EXPECT_EQ(tileWidth, 1);
    EXPECT_EQ(tileHeight, 1);
    GLCallRecorder recorder(gl());
    device->UploadSparseTextureTile(4, 0, 0, 0, tile.data(), tile.size(), 32);
    EXPECT_TRUE(Regions(recorder).empty());
    EXPECT_TRUE(Commitments(recorder).empty());
}
