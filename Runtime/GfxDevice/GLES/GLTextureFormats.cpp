#include "Runtime/GfxDevice/GLES/GLTableLookup.h"
#include "Runtime/GfxDevice/GLES/GLTranslationTables.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GpuCaps.h"

#include <algorithm>
#include <iterator>

namespace {
// Engine texture-format code to format row; 0 is "unsupported".
constexpr std::array<int, kTextureFormatCount> kTextureFormatRows = {
    0,  13, 18, 1,  3,  9,  25, 15, 5,  14, // 0-9
    33, 35, 37, 17, 7,  19, 20, 21, 22, 23, // 10-19
    25, 0,  0,  24, 0,  0,  0,  0,  0,  0,  // 20-29
    39, 43, 41, 45, 49, 47, 48, 0,  0,  0,  // 30-39
    0,  57, 58, 59, 60, 51, 53, 55, 61, 63, // 40-49
    65, 67, 69, 71, 61, 63, 65, 67, 69, 71, // 50-59
    0,  0,                                  // 60-61
};

// Render-texture format code to row; the depth formats (1, 3) go through the depth map, 21 has no row at all.
constexpr std::array<int, kRenderTextureFormatCount> kRenderTextureFormatRows = {
    3, 0,  21, 0,  15, 17, 16, 0,  11, 0,  // 0-9
    0, 25, 23, 20, 22, 19, 12, 28, 27, 26, // 10-19
    7, -1,                                 // 20-21
};
static_assert(kRenderTextureFormatRows[21] == kGLNoFormatRow);

constexpr std::array<int, kGLDepthFormatCount> kDepthFormatRows = {0, 29, 30};

// Linear rows whose next row is their sRGB twin.
constexpr int kRowsWithSRGBTwin[] = {1, 3, 5, 7, 9, 33, 35, 37, 39, 41, 43, 45, 49, 51, 53, 55, 61, 63, 65, 67, 69, 71};

bool HasSRGBTwin(int row)
{
    return std::find(std::begin(kRowsWithSRGBTwin), std::end(kRowsWithSRGBTwin), row) != std::end(kRowsWithSRGBTwin);
}

bool IsDesktopLevel(int level)
{
    return level >= 6 && level <= 13;
}

const GLFormatDesc kNoFormat = {0, 0, 0, 0, 0, 0};
} // namespace

bool IsDepthStencilFormatRow(const GLFormatDesc& desc)
{
    return (desc.flags & (kGLFormatDepth | kGLFormatStencil)) == (kGLFormatDepth | kGLFormatStencil);
}

bool IsFloatFormatRow(const GLFormatDesc& desc)
{
    return (desc.flags & (kGLFormatFloat32 | kGLFormatFloat16)) != 0;
}

bool IsIntegerFormatRow(const GLFormatDesc& desc)
{
    return (desc.flags & kGLFormatInteger) != 0;
}

GLenum GetTexImageInternalFormat(const GLFormatDesc& desc, int level)
{
    return level == 1 ? desc.format : desc.internalFormat;
}

int GetSRGBFormatRow(int row)
{
    return HasSRGBTwin(row) ? row + 1 : row;
}

GLTranslationTables::GLTranslationTables()
{
    m_Targets.fill(kGLInvalidEnum);
    m_FormatRows.fill(kNoFormat);
    m_VertexTypes.fill(kGLInvalidEnum);
    m_BufferTargets.fill(kGLInvalidEnum);
    m_LabelIdentifiers.fill(kGLInvalidEnum);
}

// Every value here is worked out again on each build: a device created later at another level or on another
// context must not inherit the first device's half-float type, label identifiers or framebuffer targets.
void GLTranslationTables::Build(const GpuCaps& caps, const GpuCapsGLES& capsGLES, int level)
{
    BuildFormatRows(caps, capsGLES, level);

    const bool separateTargets = capsGLES.hasMultisampleResolve;
    m_Targets = {
        separateTargets ? GLenum(GL_DRAW_FRAMEBUFFER) : GLenum(GL_FRAMEBUFFER),
        separateTargets ? GLenum(GL_READ_FRAMEBUFFER) : GLenum(GL_FRAMEBUFFER),
        GL_TEXTURE_2D,
        caps.has3DTexture ? GLenum(GL_TEXTURE_3D) : kGLInvalidEnum,
        GL_TEXTURE_CUBE_MAP,
    };

    m_VertexTypes = {
        GL_FLOAT,        level == 1 ? GLenum(GL_HALF_FLOAT_OES) : GLenum(GL_HALF_FLOAT), GL_UNSIGNED_BYTE, GL_BYTE,
        GL_UNSIGNED_INT,
    };

    m_BufferTargets = {
        GL_ELEMENT_ARRAY_BUFFER,  GL_ARRAY_BUFFER,          GL_COPY_WRITE_BUFFER,        GL_COPY_READ_BUFFER,
        GL_PIXEL_PACK_BUFFER,     GL_PIXEL_UNPACK_BUFFER,   GL_DISPATCH_INDIRECT_BUFFER, GL_DRAW_INDIRECT_BUFFER,
        GL_PARAMETER_BUFFER_ARB,  GL_QUERY_BUFFER,          GL_UNIFORM_BUFFER,           GL_TRANSFORM_FEEDBACK_BUFFER,
        GL_SHADER_STORAGE_BUFFER, GL_ATOMIC_COUNTER_BUFFER,
    };

    const bool khr = capsGLES.hasKHRDebug;
    m_LabelIdentifiers = {
        khr ? GLenum(GL_BUFFER) : GLenum(GL_BUFFER_OBJECT_EXT),
        khr ? GLenum(GL_SHADER) : GLenum(GL_SHADER_OBJECT_EXT),
        khr ? GLenum(GL_PROGRAM) : GLenum(GL_PROGRAM_OBJECT_EXT),
        khr ? GLenum(GL_VERTEX_ARRAY) : GLenum(GL_VERTEX_ARRAY_OBJECT_EXT),
        khr ? GLenum(GL_QUERY) : GLenum(GL_QUERY_OBJECT_EXT),
        khr ? GLenum(GL_PROGRAM_PIPELINE) : GLenum(GL_PROGRAM_PIPELINE_OBJECT_EXT),
        GL_TRANSFORM_FEEDBACK,
        GL_SAMPLER,
        GL_TEXTURE,
        GL_RENDERBUFFER,
        GL_FRAMEBUFFER,
    };
}

void GLTranslationTables::BuildFormatRows(const GpuCaps& caps, const GpuCapsGLES& capsGLES, int level)
{
    const bool storage = capsGLES.hasTextureStorage;
    const uint32_t storageFlag = storage ? uint32_t(kGLFormatStorage) : 0u;
    const bool sized = level > 1 || storage;
    const bool sRGB = caps.hasSRGBTextures;
    const int swizzleWord = caps.glTextureSwizzleMode;
    const GLenum half = level == 1 ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT;
    const uint32_t s3tcFlags = kGLFormatCompressed | (capsGLES.isVivante ? 0 : storageFlag);
    const uint32_t etcFlags =
        kGLFormatCompressed | kGLFormatMinimumBlock4 | (capsGLES.hasETCStorageWorkaround ? 0 : storageFlag);
    const uint32_t compressed = kGLFormatCompressed | storageFlag;

    const GLenum rgbInternal = sRGB ? (sized ? GL_SRGB8 : GL_SRGB_EXT) : (sized ? GL_RGB8 : GL_RGB);
    const GLenum rgbFormat = sRGB && !sized ? GL_SRGB_EXT : GL_RGB;
    const GLenum rgbaInternal = sRGB ? (sized ? GL_SRGB8_ALPHA8 : GL_SRGB_ALPHA_EXT) : (sized ? GL_RGBA8 : GL_RGBA);
    const GLenum rgbaFormat = sRGB && !sized ? GL_SRGB_ALPHA_EXT : GL_RGBA;
    // BGRA uploads: desktop takes them into an RGBA texture, ES needs the BGRA internal format.
    GLenum bgraInternal = sized ? GL_RGBA8 : GL_RGBA;
    if (swizzleWord == 1)
        bgraInternal = IsDesktopLevel(level) ? GL_RGBA8 : (storage ? GL_BGRA8_EXT : GL_BGRA_EXT);
    const GLenum bgraFormat = swizzleWord == 1 ? GL_BGRA_EXT : GL_RGBA;
    const bool alphaAsRed = swizzleWord == 2;

    const GLenum depth16 = caps.hasNonLinearDepthNV ? GL_DEPTH_COMPONENT16_NONLINEAR_NV : GL_DEPTH_COMPONENT16;
    GLFormatDesc depth24 = {
        depth16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, storageFlag | kGLFormatDepth | kGLFormatStencil, 4, 3};
    if (caps.hasPackedDepthStencil) {
        depth24.internalFormat = GL_DEPTH24_STENCIL8;
        depth24.format = GL_DEPTH_STENCIL;
        depth24.type = GL_UNSIGNED_INT_24_8;
    } else if (caps.has24BitDepth) {
        // Uploads of this row need a type glTexImage accepts with a 24-bit depth format.
        depth24.internalFormat = GL_DEPTH_COMPONENT24;
        depth24.type = GL_UNSIGNED_INT;
    }

    const auto s3tcSRGB = [&](GLenum srgbFormat, GLenum linearFormat) {
        return caps.hasSRGBS3TCFormats ? srgbFormat : linearFormat;
    };
    const auto pvrtcSRGB = [&](GLenum srgbFormat, GLenum linearFormat) {
        return caps.hasSRGBPVRTCFormats ? srgbFormat : linearFormat;
    };
    const GLenum etcRGB = level == 1 ? GL_ETC1_RGB8_OES : GL_COMPRESSED_RGB8_ETC2;
    const GLenum etcSRGB = level == 1 ? GL_ETC1_RGB8_OES : GL_COMPRESSED_SRGB8_ETC2;

    m_FormatRows = {{
        kNoFormat,
        {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, storageFlag, 3, 3},
        {rgbInternal, rgbFormat, GL_UNSIGNED_BYTE, storageFlag, 3, 3},
        {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, storageFlag, 4, 4},
        {rgbaInternal, rgbaFormat, GL_UNSIGNED_BYTE, storageFlag, 4, 4},
        {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, storageFlag, 5, 3},
        {rgbInternal, rgbFormat, GL_UNSIGNED_BYTE, storageFlag, 5, 3},
        {bgraInternal, bgraFormat, GL_UNSIGNED_BYTE, storageFlag, 6, 4},
        {rgbaInternal, bgraFormat, GL_UNSIGNED_BYTE, storageFlag, 6, 4},
        {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, storageFlag, 8, 4},
        {sized ? GLenum(GL_SRGB8_ALPHA8) : GLenum(GL_SRGB_ALPHA_EXT), GL_RGBA, GL_UNSIGNED_BYTE, storageFlag, 8, 4},
        {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, storageFlag, 4, 4},
        {GL_R8, GL_RED, GL_UNSIGNED_BYTE, storageFlag, 1, 1},
        {alphaAsRed ? GLenum(GL_R8) : GLenum(GL_ALPHA), alphaAsRed ? GLenum(GL_RED) : GLenum(GL_ALPHA),
         GL_UNSIGNED_BYTE, level > 1 && storage && swizzleWord != 0 ? uint32_t(kGLFormatStorage) : 0u, 7, 1},
        {GL_R16, GL_RED, GL_UNSIGNED_SHORT, storageFlag, 7, 2},
        {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, storageFlag, 3, 2},
        {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, storageFlag, 4, 2},
        {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, storageFlag, 4, 2},
        {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, storageFlag, 6, 2},
        {GL_R16F, GL_RED, half, storageFlag | kGLFormatFloat16, 1, 2},
        {GL_RG16F, GL_RG, half, storageFlag | kGLFormatFloat16, 2, 4},
        {GL_RGBA16F, GL_RGBA, half, storageFlag | kGLFormatFloat16, 4, 8},
        {GL_R32F, GL_RED, GL_FLOAT, storageFlag | kGLFormatFloat32, 1, 4},
        {GL_RG32F, GL_RG, GL_FLOAT, storageFlag | kGLFormatFloat32, 2, 8},
        {GL_RGB32F, GL_RGB, GL_FLOAT, storageFlag | kGLFormatFloat32, 3, 12},
        {GL_RGBA32F, GL_RGBA, GL_FLOAT, storageFlag | kGLFormatFloat32, 4, 16},
        {GL_R32I, GL_RED_INTEGER, GL_INT, storageFlag | kGLFormatInteger, 1, 4},
        {GL_RG32I, GL_RG_INTEGER, GL_INT, storageFlag | kGLFormatInteger, 2, 8},
        {GL_RGBA32I, GL_RGBA_INTEGER, GL_INT, storageFlag | kGLFormatInteger, 4, 16},
        {depth16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, storageFlag | kGLFormatDepth, 4, 2},
        depth24,
        {GL_STENCIL_INDEX8, 0, 0, storageFlag | kGLFormatStencil, 4, 1},
        {GL_COVERAGE_COMPONENT4_NV, 0, 0, storageFlag, 4, 0},
        {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, 0, s3tcFlags, 3, 8},
        {s3tcSRGB(GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGB_S3TC_DXT1_EXT), 0, 0, s3tcFlags, 3, 8},
        {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, s3tcFlags, 4, 16},
        {s3tcSRGB(GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT), 0, 0, s3tcFlags, 4, 16},
        {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, s3tcFlags, 4, 16},
        {s3tcSRGB(GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT), 0, 0, s3tcFlags, 4, 16},
        {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 0, 0, compressed, 3, 32},
        {pvrtcSRGB(GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT, GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG), 0, 0, compressed, 3, 32},
        {GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 0, 0, compressed, 3, 32},
        {pvrtcSRGB(GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT, GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG), 0, 0, compressed, 3, 32},
        {GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 0, 0, compressed, 4, 32},
        {pvrtcSRGB(GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT, GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG), 0, 0, compressed, 4,
         32},
        {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 0, 0, compressed, 4, 32},
        {pvrtcSRGB(GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG), 0, 0, compressed, 4,
         32},
        {GL_ATC_RGB_AMD, 0, 0, compressed, 3, 8},
        {GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, 0, 0, compressed, 4, 16},
        {etcRGB, 0, 0, etcFlags, 3, 8},
        {etcSRGB, 0, 0, etcFlags, 3, 8},
        {GL_COMPRESSED_RGB8_ETC2, 0, 0, etcFlags, 3, 8},
        {GL_COMPRESSED_SRGB8_ETC2, 0, 0, etcFlags, 3, 8},
        {GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, 0, 0, etcFlags, 4, 8},
        {GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2, 0, 0, etcFlags, 4, 8},
        {GL_COMPRESSED_RGBA8_ETC2_EAC, 0, 0, etcFlags, 4, 16},
        {GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, 0, 0, etcFlags, 4, 16},
        {GL_COMPRESSED_R11_EAC, 0, 0, etcFlags, 1, 8},
        {GL_COMPRESSED_SIGNED_R11_EAC, 0, 0, etcFlags, 1, 8},
        {GL_COMPRESSED_RG11_EAC, 0, 0, etcFlags, 2, 16},
        {GL_COMPRESSED_SIGNED_RG11_EAC, 0, 0, etcFlags, 2, 16},
        {GL_COMPRESSED_RGBA_ASTC_4x4_KHR, 0, 0, compressed, 4, 16},
        {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR, 0, 0, compressed, 4, 16},
        {GL_COMPRESSED_RGBA_ASTC_5x5_KHR, 0, 0, compressed, 4, 16},
        {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5_KHR, 0, 0, compressed, 4, 16},
        {GL_COMPRESSED_RGBA_ASTC_6x6_KHR, 0, 0, compressed, 4, 16},
        {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6_KHR, 0, 0, compressed, 4, 16},
        {GL_COMPRESSED_RGBA_ASTC_8x8_KHR, 0, 0, compressed, 4, 16},
        {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8_KHR, 0, 0, compressed, 4, 16},
        {GL_COMPRESSED_RGBA_ASTC_10x10_KHR, 0, 0, compressed, 4, 16},
        {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10_KHR, 0, 0, compressed, 4, 16},
        {GL_COMPRESSED_RGBA_ASTC_12x12_KHR, 0, 0, compressed, 4, 16},
        {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR, 0, 0, compressed, 4, 16},
    }};
}

std::optional<GLenum> GLTranslationTables::GetTarget(int index) const
{
    return LookupGLTable(m_Targets, index, "target");
}

std::optional<GLenum> GLTranslationTables::GetVertexComponentType(int channelFormat) const
{
    return LookupGLTable(m_VertexTypes, channelFormat, "vertex channel format");
}

std::optional<GLenum> GLTranslationTables::GetBufferTarget(int index) const
{
    return LookupGLTable(m_BufferTargets, index, "buffer target");
}

std::optional<GLenum> GLTranslationTables::GetObjectLabelIdentifier(int kind) const
{
    return LookupGLTable(m_LabelIdentifiers, kind, "object kind");
}

const GLFormatDesc& GLTranslationTables::GetFormatDesc(int row) const
{
    const std::optional<GLFormatDesc> found = LookupGLTable(m_FormatRows, row, "format row");
    return found ? m_FormatRows[row] : kNoFormat;
}

int GLTranslationTables::GetTextureFormatRow(int textureFormat, bool sRGB) const
{
    const std::optional<int> row = LookupGLTable(kTextureFormatRows, textureFormat, "texture format");
    if (!row)
        return 0;
    return sRGB ? GetSRGBFormatRow(*row) : *row;
}

const GLFormatDesc& GLTranslationTables::GetTextureFormatDesc(int textureFormat, bool sRGB) const
{
    return m_FormatRows[GetTextureFormatRow(textureFormat, sRGB)];
}

int GLTranslationTables::GetRenderTextureFormatRow(int renderTextureFormat, bool sRGB) const
{
    const std::optional<int> row =
        LookupGLTable(kRenderTextureFormatRows, renderTextureFormat, "render texture format");
    if (!row)
        return kGLNoFormatRow;
    if (*row == kGLNoFormatRow) {
        ReportOutsideGLTable("render texture format", renderTextureFormat);
        return kGLNoFormatRow;
    }
    return sRGB ? GetSRGBFormatRow(*row) : *row;
}

const GLFormatDesc* GLTranslationTables::GetRenderTextureFormatDesc(int renderTextureFormat, bool sRGB) const
{
    const int row = GetRenderTextureFormatRow(renderTextureFormat, sRGB);
    return row == kGLNoFormatRow ? nullptr : &m_FormatRows[row];
}

int GLTranslationTables::GetDepthFormatRow(int depthFormat) const
{
    return LookupGLTable(kDepthFormatRows, depthFormat, "depth format").value_or(0);
}
