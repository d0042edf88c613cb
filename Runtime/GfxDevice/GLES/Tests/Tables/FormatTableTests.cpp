#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/GLES/GLTranslationTables.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/Tables/TablesFixture.h"
#include "Runtime/GfxDevice/GpuCaps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {
// The capabilities a case changes, on top of a record with everything off.
struct FormatCaps
{
    int level = 13;
    bool storage = false;
    bool sRGB = false;
    int swizzleWord = 0;
    bool packedDepthStencil = false;
    bool depth24 = false;
    bool nonLinearDepth = false;
    bool sRGBS3TC = false;
    bool sRGBPVRTC = false;
    bool vivante = false;
    bool etcWorkaround = false;
};

GLTranslationTables BuildFormats(const FormatCaps& wanted)
{
    GpuCaps caps;
    caps.Initialize();
    caps.hasSRGBTextures = wanted.sRGB;
    caps.glTextureSwizzleMode = wanted.swizzleWord;
    caps.hasPackedDepthStencil = wanted.packedDepthStencil;
    caps.has24BitDepth = wanted.depth24;
    caps.hasNonLinearDepthNV = wanted.nonLinearDepth;
    caps.hasSRGBS3TCFormats = wanted.sRGBS3TC;
    caps.hasSRGBPVRTCFormats = wanted.sRGBPVRTC;
    GpuCapsGLES capsGLES;
    capsGLES.hasTextureStorage = wanted.storage;
    capsGLES.isVivante = wanted.vivante;
    capsGLES.hasETCStorageWorkaround = wanted.etcWorkaround;
    GLTranslationTables tables;
    tables.Build(caps, capsGLES, wanted.level);
    return tables;
}

FormatCaps Level(int level, bool storage)
{
    FormatCaps caps;
    caps.level = level;
    caps.storage = storage;
    return caps;
}

class GLFormatTableTest : public GLTablesTest
{
};
} // namespace

TEST_F(GLFormatTableTest, Level1WithoutStorageUploadsRGBA32UnsizedAndWithoutStorage)
{
    const GLTranslationTables tables = BuildFormats(Level(1, false));
    const GLFormatDesc& row = tables.GetTextureFormatDesc(kTexFormatRGBA32, false);
    EXPECT_EQ(GetTexImageInternalFormat(row, 1), GLenum(0x1908)); // GL_RGBA
    EXPECT_EQ(row.internalFormat, GLenum(GL_RGBA8));
    EXPECT_EQ(row.flags & kGLFormatStorage, 0u);
    EXPECT_EQ(row.type, GLenum(GL_UNSIGNED_BYTE));
    // Half floats take the OES type there.
    EXPECT_EQ(tables.GetFormatDesc(21).type, GLenum(0x8D61));

    const GLTranslationTables sized = BuildFormats(Level(2, true));
    const GLFormatDesc& sizedRow = sized.GetTextureFormatDesc(kTexFormatRGBA32, false);
    EXPECT_EQ(GetTexImageInternalFormat(sizedRow, 2), GLenum(0x8058)); // GL_RGBA8
    EXPECT_EQ(sizedRow.flags, uint32_t(kGLFormatStorage));
    EXPECT_EQ(sized.GetFormatDesc(21).type, GLenum(0x140B));
}

TEST_F(GLFormatTableTest, StorageFlagFollowsTheCapabilityOnEveryRowThatTakesIt)
{
    const GLTranslationTables with = BuildFormats(Level(13, true));
    const GLTranslationTables without = BuildFormats(Level(13, false));
    for (int row = 1; row < kGLFormatRowCount; ++row) {
        SCOPED_TRACE(row);
        if (row == 13) // the alpha row has a rule of its own
            continue;
        EXPECT_NE(with.GetFormatDesc(row).flags & kGLFormatStorage, 0u);
        EXPECT_EQ(without.GetFormatDesc(row).flags & kGLFormatStorage, 0u);
        EXPECT_EQ(with.GetFormatDesc(row).flags & ~uint32_t(kGLFormatStorage), without.GetFormatDesc(row).flags);
    }
    EXPECT_EQ(with.GetFormatDesc(0).flags, 0u);
}

TEST_F(GLFormatTableTest, BGRARowsFollowTheSwizzleWord)
{
    struct Case
    {
        int level;
        bool storage;
        int swizzleWord;
        GLenum internalFormat, format;
    };
    const Case cases[] = {
        {2, true, 1, 0x93A1, 0x80E1},  // ES with storage: GL_BGRA8_EXT, GL_BGRA_EXT
        {1, false, 1, 0x80E1, 0x80E1}, // ES 2.0 without storage: GL_BGRA_EXT for both
        {6, true, 1, 0x8058, 0x80E1},  // desktop: an RGBA8 texture takes BGRA uploads
        {2, true, 2, 0x8058, 0x1908},  // swizzling instead: RGBA8 with RGBA uploads
        {1, false, 0, 0x1908, 0x1908}, // neither, unsized
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " word " << c.swizzleWord);
        FormatCaps caps = Level(c.level, c.storage);
        caps.swizzleWord = c.swizzleWord;
        const GLTranslationTables tables = BuildFormats(caps);
        const GLFormatDesc& row = tables.GetTextureFormatDesc(kTexFormatBGRA32, false);
        EXPECT_EQ(tables.GetTextureFormatRow(kTexFormatBGRA32, false), 7);
        EXPECT_EQ(row.internalFormat, c.internalFormat);
        EXPECT_EQ(row.format, c.format);
        EXPECT_EQ(row.swizzle, uint32_t(kGLSwizzleBGRA));
        EXPECT_EQ(tables.GetFormatDesc(8).format, c.format); // the sRGB twin uploads the same way
    }
}

TEST_F(GLFormatTableTest, AlphaRowUsesRedWithTheAlphaSwizzleOnlyWithTextureSwizzling)
{
    struct Case
    {
        int level;
        bool storage;
        int swizzleWord;
        GLenum internalFormat, format;
        uint32_t flags;
    };
    const Case cases[] = {
        {2, true, 2, 0x8229, 0x1903, kGLFormatStorage}, // GL_R8, GL_RED
        {2, true, 1, 0x1906, 0x1906, kGLFormatStorage}, // GL_ALPHA, still immutable
        {2, true, 0, 0x1906, 0x1906, 0},                // no swizzle word: no storage
        {1, true, 2, 0x8229, 0x1903, 0},                // level 1: no storage
        {13, false, 2, 0x8229, 0x1903, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " word " << c.swizzleWord);
        FormatCaps caps = Level(c.level, c.storage);
        caps.swizzleWord = c.swizzleWord;
        const GLTranslationTables tables = BuildFormats(caps);
        const GLFormatDesc& row = tables.GetTextureFormatDesc(kTexFormatAlpha8, false);
        EXPECT_EQ(row.internalFormat, c.internalFormat);
        EXPECT_EQ(row.format, c.format);
        EXPECT_EQ(row.flags, c.flags);
        EXPECT_EQ(row.swizzle, uint32_t(kGLSwizzleAlpha));
        EXPECT_EQ(row.bytes, 1u);
    }
}

TEST_F(GLFormatTableTest, SRGBRowsDependOnTheCapabilityAndOnSizedFormats)
{
    struct Case
    {
        int level;
        bool storage, sRGB;
        GLenum rgbInternal, rgbFormat, rgbaInternal, rgbaFormat, row10Internal;
    };
    const Case cases[] = {
        {13, false, true, 0x8C41, 0x1907, 0x8C43, 0x1908, 0x8C43},  // GL_SRGB8, GL_SRGB8_ALPHA8
        {1, false, true, 0x8C40, 0x8C40, 0x8C42, 0x8C42, 0x8C42},   // ES 2.0: the EXT names for both columns
        {1, true, true, 0x8C41, 0x1907, 0x8C43, 0x1908, 0x8C43},    // storage makes level 1 sized
        {13, false, false, 0x8051, 0x1907, 0x8058, 0x1908, 0x8C43}, // no sRGB: the linear formats
        {1, false, false, 0x1907, 0x1907, 0x1908, 0x1908, 0x8C42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " storage " << c.storage << " sRGB " << c.sRGB);
        FormatCaps caps = Level(c.level, c.storage);
        caps.sRGB = c.sRGB;
        const GLTranslationTables tables = BuildFormats(caps);
        for (int row : {2, 6}) {
            EXPECT_EQ(tables.GetFormatDesc(row).internalFormat, c.rgbInternal) << row;
            EXPECT_EQ(tables.GetFormatDesc(row).format, c.rgbFormat) << row;
        }
        EXPECT_EQ(tables.GetFormatDesc(4).internalFormat, c.rgbaInternal);
        EXPECT_EQ(tables.GetFormatDesc(4).format, c.rgbaFormat);
        EXPECT_EQ(tables.GetFormatDesc(8).internalFormat, c.rgbaInternal);
        EXPECT_EQ(tables.GetFormatDesc(10).internalFormat, c.row10Internal);
    }
}

TEST_F(GLFormatTableTest, CompressedSRGBTwinsNeedTheirCapabilities)
{
    FormatCaps on = Level(13, false);
    on.sRGBS3TC = true;
    on.sRGBPVRTC = true;
    const GLTranslationTables withTwins = BuildFormats(on);
    const GLTranslationTables linearOnly = BuildFormats(Level(13, false));
    struct Case
    {
        int row;
        GLenum sRGB, linear;
    };
    const Case cases[] = {
        {34, 0x8C4C, 0x83F0}, {36, 0x8C4E, 0x83F2}, {38, 0x8C4F, 0x83F3}, {40, 0x8A54, 0x8C01},
        {42, 0x8A55, 0x8C00}, {44, 0x8A56, 0x8C03}, {46, 0x8A57, 0x8C02},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(withTwins.GetFormatDesc(c.row).internalFormat, c.sRGB) << c.row;
        EXPECT_EQ(linearOnly.GetFormatDesc(c.row).internalFormat, c.linear) << c.row;
        EXPECT_EQ(linearOnly.GetFormatDesc(c.row - 1).internalFormat, c.linear) << c.row;
    }
}

// Vivante drivers lose S3TC storage, the vendor workaround ETC storage; ETC keeps its 4 x 4 minimum either way.
TEST_F(GLFormatTableTest, VendorWorkaroundsWithholdStorageFromTheirCompressedFamilies)
{
    FormatCaps vivante = Level(2, true);
    vivante.vivante = true;
    FormatCaps etc = Level(2, true);
    etc.etcWorkaround = true;
    const GLTranslationTables plain = BuildFormats(Level(2, true));
    const GLTranslationTables noS3TCStorage = BuildFormats(vivante);
    const GLTranslationTables noETCStorage = BuildFormats(etc);
    for (int row = 33; row <= 38; ++row) {
        EXPECT_EQ(plain.GetFormatDesc(row).flags, uint32_t(kGLFormatCompressed | kGLFormatStorage)) << row;
        EXPECT_EQ(noS3TCStorage.GetFormatDesc(row).flags, uint32_t(kGLFormatCompressed)) << row;
        EXPECT_EQ(noETCStorage.GetFormatDesc(row).flags, plain.GetFormatDesc(row).flags) << row;
    }
    for (int row = 49; row <= 60; ++row) {
        EXPECT_EQ(plain.GetFormatDesc(row).flags,
                  uint32_t(kGLFormatCompressed | kGLFormatMinimumBlock4 | kGLFormatStorage))
            << row;
        EXPECT_EQ(noETCStorage.GetFormatDesc(row).flags, uint32_t(kGLFormatCompressed | kGLFormatMinimumBlock4)) << row;
        EXPECT_EQ(noS3TCStorage.GetFormatDesc(row).flags, plain.GetFormatDesc(row).flags) << row;
    }
    // The other compressed families keep their storage under both.
    for (int row : {39, 46, 47, 48, 61, 72}) {
        EXPECT_NE(noS3TCStorage.GetFormatDesc(row).flags & kGLFormatStorage, 0u) << row;
        EXPECT_NE(noETCStorage.GetFormatDesc(row).flags & kGLFormatStorage, 0u) << row;
    }
}

TEST_F(GLFormatTableTest, ETCRowsTakeETC1AtLevel1AndETC2Above)
{
    const GLTranslationTables es2 = BuildFormats(Level(1, false));
    const GLTranslationTables es3 = BuildFormats(Level(2, false));
    EXPECT_EQ(es2.GetTextureFormatDesc(kTexFormatETC_RGB4, false).internalFormat, GLenum(0x8D64));
    EXPECT_EQ(es2.GetTextureFormatDesc(kTexFormatETC_RGB4, true).internalFormat, GLenum(0x8D64));
    EXPECT_EQ(es3.GetTextureFormatDesc(kTexFormatETC_RGB4, false).internalFormat, GLenum(0x9274));
    EXPECT_EQ(es3.GetTextureFormatDesc(kTexFormatETC_RGB4, true).internalFormat, GLenum(0x9275));
}

// A compressed row's bytes are one block of its format (PVRTC: its smallest image), the unit uploads are counted
// in: ETC1 and ETC2 RGB blocks are 8 bytes, like DXT1.
TEST_F(GLFormatTableTest, CompressedRowsHoldTheBytesOfOneBlockOfTheirFormat)
{
    struct Case
    {
        int code;
        uint32_t bytes;
    };
    const Case cases[] = {
        {kTexFormatDXT1, 8},         {kTexFormatDXT3, 16},          {kTexFormatDXT5, 16},
        {kTexFormatPVRTC_RGB2, 32},  {kTexFormatPVRTC_RGBA2, 32},   {kTexFormatPVRTC_RGB4, 32},
        {kTexFormatPVRTC_RGBA4, 32}, {kTexFormatETC_RGB4, 8},       {kTexFormatATC_RGB4, 8},
        {kTexFormatATC_RGBA8, 16},   {kTexFormatEAC_R, 8},          {kTexFormatEAC_R_SIGNED, 8},
        {kTexFormatEAC_RG, 16},      {kTexFormatEAC_RG_SIGNED, 16}, {kTexFormatETC2_RGB, 8},
        {kTexFormatETC2_RGBA1, 8},   {kTexFormatETC2_RGBA8, 16},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    for (int code = kTexFormatASTC_RGB_4x4; code <= kTexFormatASTC_RGBA_12x12; ++code)
        all.push_back({code, 16});
    for (int level : {1, 2, 13}) {
        FormatCaps caps = Level(level, true);
        caps.sRGB = caps.sRGBS3TC = caps.sRGBPVRTC = true;
        const GLTranslationTables tables = BuildFormats(caps);
        for (const Case& c : all) {
            for (bool sRGB : {false, true}) {
                SCOPED_TRACE(testing::Message() << "level " << level << " format " << c.code << " sRGB " << sRGB);
                const GLFormatDesc& row = tables.GetTextureFormatDesc(c.code, sRGB);
                ASSERT_NE(row.flags & kGLFormatCompressed, 0u);
                EXPECT_EQ(row.bytes, c.bytes);
                EXPECT_EQ(row.bytes, ComputeImageSize(1, 1, c.code));
            }
        }
    }
}

TEST_F(GLFormatTableTest, DepthRowsFollowPackedDepthStencil24BitAndNonLinearDepth)
{
    struct Case
    {
        bool packed, depth24, nonLinear;
        GLenum internal16, internal24, format24, type24;
    };
    const Case cases[] = {
        {true, true, false, 0x81A5, 0x88F0, 0x84F9, 0x84FA},  // GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL
        {false, true, false, 0x81A5, 0x81A6, 0x1902, 0x1405}, // GL_DEPTH_COMPONENT24 with unsigned int uploads
        {false, false, false, 0x81A5, 0x81A5, 0x1902, 0x1403},
        {false, false, true, 0x8E2C, 0x8E2C, 0x1902, 0x1403}, // NV non-linear depth for both
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.packed << c.depth24 << c.nonLinear);
        FormatCaps caps = Level(1, false);
        caps.packedDepthStencil = c.packed;
        caps.depth24 = c.depth24;
        caps.nonLinearDepth = c.nonLinear;
        const GLTranslationTables tables = BuildFormats(caps);
        const GLFormatDesc& depth16 = tables.GetFormatDesc(tables.GetDepthFormatRow(1));
        const GLFormatDesc& depth24 = tables.GetFormatDesc(tables.GetDepthFormatRow(2));
        EXPECT_EQ(depth16.internalFormat, c.internal16);
        EXPECT_EQ(depth16.flags, uint32_t(kGLFormatDepth));
        EXPECT_EQ(depth24.internalFormat, c.internal24);
        EXPECT_EQ(depth24.format, c.format24);
        EXPECT_EQ(depth24.type, c.type24);
        EXPECT_TRUE(IsDepthStencilFormatRow(depth24));
        EXPECT_FALSE(IsDepthStencilFormatRow(depth16));
    }
}

TEST_F(GLFormatTableTest, RowsAreWellFormedForTheirKind)
{
    FormatCaps caps = Level(13, true);
    caps.sRGB = caps.packedDepthStencil = true;
    caps.swizzleWord = 2;
    const GLTranslationTables tables = BuildFormats(caps);
    for (int row = 1; row < kGLFormatRowCount; ++row) {
        SCOPED_TRACE(row);
        const GLFormatDesc& desc = tables.GetFormatDesc(row);
        EXPECT_NE(desc.internalFormat, 0u);
        EXPECT_LE(desc.swizzle, 8u);
        const bool compressed = (desc.flags & kGLFormatCompressed) != 0;
        EXPECT_EQ(compressed, row >= 33);
        if (compressed || row == 31 || row == 32) {
            EXPECT_EQ(desc.format, 0u);
            EXPECT_EQ(desc.type, 0u);
        } else {
            EXPECT_NE(desc.format, 0u);
            EXPECT_NE(desc.type, 0u);
        }
        EXPECT_EQ(IsFloatFormatRow(desc), row >= 19 && row <= 25);
        EXPECT_EQ(IsIntegerFormatRow(desc), row >= 26 && row <= 28);
    }
    EXPECT_EQ(tables.GetFormatDesc(24).bytes, 12u);
    EXPECT_EQ(tables.GetFormatDesc(41).bytes, 32u);
    EXPECT_EQ(tables.GetFormatDesc(72).internalFormat, GLenum(0x93DD)); // sRGB ASTC 12 x 12
}

TEST_F(GLFormatTableTest, TextureFormatMapAndItsSRGBTwins)
{
    const GLTranslationTables tables = BuildFormats(Level(13, true));
    struct Case
    {
        int code, row, sRGBRow;
    };
    const Case cases[] = {
        {1, 13, 13},
        {2, 18, 18},
        {3, 1, 2},
        {4, 3, 4},
        {5, 9, 10},
        {6, 25, 25},
        {7, 15, 15},
        {8, 5, 6},
        {9, 14, 14},
        {10, 33, 34},
        {11, 35, 36},
        {12, 37, 38},
        {13, 17, 17},
        {14, 7, 8},
        {15, 19, 19},
        {16, 20, 20},
        {17, 21, 21},
        {18, 22, 22},
        {19, 23, 23},
        {20, 25, 25},
        {23, 24, 24},
        {30, 39, 40},
        {31, 43, 44},
        {32, 41, 42},
        {33, 45, 46},
        {34, 49, 50},
        {35, 47, 47},
        {36, 48, 48},
        {41, 57, 57},
        {42, 58, 58},
        {43, 59, 59},
        {44, 60, 60},
        {45, 51, 52},
        {46, 53, 54},
        {47, 55, 56},
        {48, 61, 62},
        {53, 71, 72},
        {54, 61, 62},
        {56, 65, 66},
        {59, 71, 72},
        // Codes without a row are unsupported (row 0) either way.
        {0, 0, 0},
        {21, 0, 0},
        {22, 0, 0},
        {28, 0, 0},
        {29, 0, 0},
        {40, 0, 0},
        {60, 0, 0},
        {61, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(tables.GetTextureFormatRow(c.code, false), c.row);
        EXPECT_EQ(tables.GetTextureFormatRow(c.code, true), c.sRGBRow);
    }
    for (int code = 48; code <= 53; ++code)
        EXPECT_EQ(tables.GetTextureFormatRow(code, false), tables.GetTextureFormatRow(code + 6, false)) << code;
}

TEST_F(GLFormatTableTest, SRGBMapTurnsEachLinearRowIntoItsTwinAndKeepsTheRest)
{
    const int linearRows[] = {1, 3, 5, 7, 9, 33, 35, 37, 39, 41, 43, 45, 49, 51, 53, 55, 61, 63, 65, 67, 69, 71};
    int twins = 0;
    for (int row = 0; row < kGLFormatRowCount; ++row) {
        const bool linear = std::find(std::begin(linearRows), std::end(linearRows), row) != std::end(linearRows);
        EXPECT_EQ(GetSRGBFormatRow(row), linear ? row + 1 : row) << row;
        twins += GetSRGBFormatRow(row) != row;
    }
    EXPECT_EQ(twins, 22);
}

// Texture-format codes come from game data: a code past the map is unsupported, reported once, never read.
TEST_F(GLFormatTableTest, TextureFormatCodesOutsideTheMapGiveNoFormatAndReportOnce)
{
    const GLTranslationTables tables = BuildFormats(Level(13, true));
    ReportCapture capture;
    EXPECT_EQ(tables.GetTextureFormatRow(kTextureFormatCount, false), 0);
    EXPECT_EQ(tables.GetTextureFormatRow(kTextureFormatCount, true), 0);
    EXPECT_EQ(tables.GetTextureFormatDesc(-5, false).internalFormat, 0u);
    EXPECT_EQ(tables.GetFormatDesc(kGLFormatRowCount).internalFormat, 0u);
    const std::string log = capture.Finish();
    EXPECT_NE(log.find("texture format 62 has no GL value"), std::string::npos);
    EXPECT_EQ(log.find("texture format 62 has no GL value"), log.rfind("texture format 62 has no GL value"));
    EXPECT_NE(log.find("texture format -5 has no GL value"), std::string::npos);
    EXPECT_NE(log.find("format row 73 has no GL value"), std::string::npos);
}

TEST_F(GLFormatTableTest, RenderTextureFormatMapAndTheDepthMap)
{
    const GLTranslationTables tables = BuildFormats(Level(13, true));
    const int rows[kRenderTextureFormatCount - 1] = {3,  0,  21, 0,  15, 17, 16, 0,  11, 0, 0,
                                                     25, 23, 20, 22, 19, 12, 28, 27, 26, 7};
    for (int code = 0; code < kRenderTextureFormatCount - 1; ++code) {
        EXPECT_EQ(tables.GetRenderTextureFormatRow(code, false), rows[code]) << code;
        EXPECT_EQ(tables.GetRenderTextureFormatRow(code, true), GetSRGBFormatRow(rows[code])) << code;
        EXPECT_EQ(tables.GetRenderTextureFormatDesc(code, false), &tables.GetFormatDesc(rows[code])) << code;
    }
    EXPECT_EQ(tables.GetRenderTextureFormatRow(kRTFormatARGB32, true), 4);
    EXPECT_EQ(tables.GetRenderTextureFormatRow(20, true), 8);
    EXPECT_EQ(tables.GetDepthFormatRow(0), 0);
    EXPECT_EQ(tables.GetDepthFormatRow(1), 29);
    EXPECT_EQ(tables.GetDepthFormatRow(2), 30);
    ReportCapture capture;
    EXPECT_EQ(tables.GetDepthFormatRow(3), 0);
}

// Format 21 has no row: it is refused where it is looked up, with or without sRGB, and never indexes a table.
TEST_F(GLFormatTableTest, RenderTextureFormat21IsRefusedOnceAndGivesNoRow)
{
    const GLTranslationTables tables = BuildFormats(Level(13, true));
    ReportCapture capture;
    EXPECT_EQ(tables.GetRenderTextureFormatRow(21, false), kGLNoFormatRow);
    EXPECT_EQ(tables.GetRenderTextureFormatRow(21, true), kGLNoFormatRow);
    EXPECT_EQ(tables.GetRenderTextureFormatDesc(21, false), nullptr);
    EXPECT_EQ(tables.GetRenderTextureFormatDesc(21, true), nullptr);
    EXPECT_EQ(tables.GetRenderTextureFormatDesc(kRenderTextureFormatCount, false), nullptr);
    EXPECT_EQ(tables.GetRenderTextureFormatDesc(-1, true), nullptr);
    const std::string log = capture.Finish();
    const std::string refusal = "render texture format 21 has no GL value";
    EXPECT_NE(log.find(refusal), std::string::npos);
    EXPECT_EQ(log.find(refusal), log.rfind(refusal));
    EXPECT_NE(log.find("render texture format 22 has no GL value"), std::string::npos);
}
