#include "Runtime/GfxDevice/GLES/GLApi.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/TextureFormats.h"

#include <algorithm>

namespace {
constexpr GLuint kDeletedSamplerName = static_cast<GLuint>(-1);
constexpr int kCubeFaceCount = 6;
constexpr int kMaxTextureLevelShift = 31;

// PVRTC images never get smaller than their smallest block image; ETC rows keep levels at least 4 x 4.
int SmallestAllowedEdge(int formatRow, const GLFormatDesc& desc, int dimension)
{
    switch (formatRow) {
    case 39:
    case 40:
    case 43:
    case 44:
        return 16;
    case 41:
    case 42:
    case 45:
    case 46:
        return dimension == kTexDim2D ? 8 : 16;
    default:
        return (desc.flags & kGLFormatMinimumBlock4) != 0 ? 4 : 1;
    }
}

int AllowedLevelCount(int formatRow, const GLFormatDesc& desc, int dimension, int mipCount, int depth)
{
    if (mipCount <= 1)
        return mipCount;
    const int edge = SmallestAllowedEdge(formatRow, desc, dimension);
    const int smallest = CalculateMipMapCount3D(edge, edge, depth);
    return mipCount > smallest - 1 ? mipCount - (smallest - 1) : 1;
}

int ShiftedSide(int side, int level)
{
    return std::max(level > kMaxTextureLevelShift ? 0 : side >> level, 1);
}

bool IsCompressedRow(const GLFormatDesc& desc)
{
    return (desc.flags & kGLFormatCompressed) != 0;
}

// Bytes GL is told about: what the region needs (the caller may hand more).
GLsizei UploadByteCount(const TextureUploadDesc& upload)
{
    return GLsizei(ComputeImageSize(upload.regionWidth, upload.regionHeight, upload.textureFormat) *
                   size_t(upload.regionDepth));
}

// The region of the bound texture's target (a cube face's target for a face).
void SendTexSubImage(GLEntryPoints& gl, GLenum target, int dimension, const GLFormatDesc& desc,
                     const TextureUploadDesc& upload, const void* data)
{
    if (IsCompressedRow(desc))
        gl.glCompressedTexSubImage2D(target, upload.level, upload.x, upload.y, upload.regionWidth, upload.regionHeight,
                                     desc.internalFormat, UploadByteCount(upload), data);
    else if (dimension == kTexDim3D)
        gl.glTexSubImage3D(target, upload.level, upload.x, upload.y, upload.z, upload.regionWidth, upload.regionHeight,
                           upload.regionDepth, desc.format, desc.type, data);
    else
        gl.glTexSubImage2D(target, upload.level, upload.x, upload.y, upload.regionWidth, upload.regionHeight,
                           desc.format, desc.type, data);
}

bool AcceptUpload(const TextureUploadDesc& upload, bool wholeLevel)
{
    TextureUploadVerdict verdict = CheckTextureUpload(upload);
    if (verdict == kTextureUploadAccepted && wholeLevel) {
        int width = 0, height = 0, depth = 0;
        GetTextureLevelSize(upload, width, height, depth);
        if (upload.x != 0 || upload.y != 0 || upload.z != 0 || upload.regionWidth != width ||
            upload.regionHeight != height || upload.regionDepth != depth)
            verdict = kTextureUploadRegionOutside;
    }
    if (verdict == kTextureUploadAccepted)
        return true;
    ReportMessageOnce(DescribeTextureUploadRefusal(upload, verdict), kReportError);
    return false;
}
} // namespace

std::optional<GLenum> GLApi::TextureTarget(int dimension) const
{
    if (dimension != kTexDim2D && dimension != kTexDim3D && dimension != kTexDimCube)
        return std::nullopt;
    return m_Tables->GetTarget(dimension);
}

GLApi::TextureBinding GLApi::BindTextureForEdit(GLuint texture, int dimension)
{
    const TextureBinding saved{m_UnitTextures[m_ActiveUnit], m_UnitDimensions[m_ActiveUnit]};
    BindTexture(texture, dimension);
    return saved;
}

void GLApi::RestoreTexture(const TextureBinding& saved)
{
    // A unit that never held a texture has no dimension to go back to.
    if (TextureTarget(saved.dimension))
        BindTexture(saved.texture, saved.dimension);
}

GLuint GLApi::GenTexture(int dimension)
{
    GLuint texture = 0;
    const std::optional<GLenum> target = TextureTarget(dimension);
    if (GetGpuCapsGLES().hasDirectStateAccess && target)
        gl.glCreateTextures(*target, 1, &texture);
    else
        gl.glGenTextures(1, &texture);
    return texture;
}

GLuint GLApi::CreateTexture(int dimension, int formatRow, int mipCount, int width, int height, int depth)
{
    const GLuint texture = GenTexture(dimension);
    CreateTextureStorage(texture, dimension, formatRow, mipCount, width, height, depth);
    return texture;
}

int GLApi::CreateTextureStorage(GLuint texture, int dimension, int formatRow, int mipCount, int width, int height,
                                int depth)
{
    const std::optional<GLenum> target = TextureTarget(dimension);
    if (!target)
        return 0;
    const GpuCapsGLES& caps = GetGpuCapsGLES();
    const GLFormatDesc& desc = m_Tables->GetFormatDesc(formatRow);
    const int allowed = AllowedLevelCount(formatRow, desc, dimension, mipCount, depth);
    const GLint minFilter = mipCount > 1 ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;

    if (caps.hasDirectStateAccess) {
        GLint immutable = 0;
        gl.glGetTextureParameteriv(texture, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
        if (immutable == 1)
            return mipCount;
        gl.glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, minFilter);
        gl.glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        if (caps.hasTextureBaseLevel)
            gl.glTextureParameteri(texture, GL_TEXTURE_BASE_LEVEL, 0);
        if (caps.hasTextureMaxLevel)
            gl.glTextureParameteri(texture, GL_TEXTURE_MAX_LEVEL, mipCount - 1);
        if (dimension == kTexDim3D)
            gl.glTextureStorage3D(texture, mipCount, desc.internalFormat, width, height, depth);
        else
            gl.glTextureStorage2D(texture, mipCount, desc.internalFormat, width, height);
        return allowed;
    }

    const TextureBinding saved = BindTextureForEdit(texture, dimension);
    if (caps.hasTextureStorage) {
        GLint immutable = 0;
        gl.glGetTexParameteriv(*target, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
        if (immutable == 1) {
            RestoreTexture(saved);
            return allowed;
        }
    }
    gl.glTexParameteri(*target, GL_TEXTURE_MIN_FILTER, minFilter);
    gl.glTexParameteri(*target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    if (caps.hasTextureBaseLevel)
        gl.glTexParameteri(*target, GL_TEXTURE_BASE_LEVEL, 0);
    if (caps.hasTextureMaxLevel)
        gl.glTexParameteri(*target, GL_TEXTURE_MAX_LEVEL, allowed - 1);

    if ((desc.flags & kGLFormatStorage) != 0) {
        if (dimension == kTexDim3D)
            gl.glTexStorage3D(*target, allowed, desc.internalFormat, width, height, depth);
        else
            gl.glTexStorage2D(*target, allowed, desc.internalFormat, width, height);
        RestoreTexture(saved);
        return allowed;
    }
    // Level 0 only; the rest of the chain comes from generating mipmaps.
    const int faces = dimension == kTexDimCube ? kCubeFaceCount : 1;
    for (int face = 0; face < faces; ++face) {
        const GLenum faceTarget = dimension == kTexDimCube ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : *target;
        if (IsCompressedRow(desc)) {
            if (dimension == kTexDim3D)
                gl.glCompressedTexImage3D(faceTarget, 0, desc.internalFormat, width, height, depth, 0, 0, nullptr);
            else
                gl.glCompressedTexImage2D(faceTarget, 0, desc.internalFormat, width, height, 0, 0, nullptr);
            continue;
        }
        const GLint internalFormat = GLint(GetTexImageInternalFormat(desc, m_Level));
        if (dimension == kTexDim3D)
            gl.glTexImage3D(faceTarget, 0, internalFormat, width, height, depth, 0, desc.format, desc.type, nullptr);
        else
            gl.glTexImage2D(faceTarget, 0, internalFormat, width, height, 0, desc.format, desc.type, nullptr);
    }
    if (mipCount > 1)
        gl.glGenerateMipmap(*target);
    RestoreTexture(saved);
    return allowed;
}

bool GLApi::UploadTextureLevel(GLuint texture, int dimension, int face, int formatRow, const TextureUploadDesc& upload,
                               const void* data)
{
    const std::optional<GLenum> target = TextureTarget(dimension);
    if (!target || face < -1 || face >= kCubeFaceCount || (face >= 0 && dimension != kTexDimCube))
        return false;
    if (!AcceptUpload(upload, true))
        return false;
    const GLFormatDesc& desc = m_Tables->GetFormatDesc(formatRow);
    const int level = upload.level;
    const int width = upload.regionWidth;
    const int height = upload.regionHeight;
    const int depth = upload.regionDepth;
    const GLsizei bytes = UploadByteCount(upload);

    if (GetGpuCapsGLES().hasDirectStateAccess && dimension != kTexDimCube) {
        if (IsCompressedRow(desc))
            gl.glCompressedTextureSubImage2D(texture, level, 0, 0, width, height, desc.internalFormat, bytes, data);
        else if (dimension == kTexDim3D)
            gl.glTextureSubImage3D(texture, level, 0, 0, 0, width, height, depth, desc.format, desc.type, data);
        else
            gl.glTextureSubImage2D(texture, level, 0, 0, width, height, desc.format, desc.type, data);
        return true;
    }

    const TextureBinding saved = BindTextureForEdit(texture, dimension);
    const GLenum uploadTarget = face >= 0 ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : *target;
    if ((desc.flags & kGLFormatStorage) != 0) {
        SendTexSubImage(gl, uploadTarget, dimension, desc, upload, data); // the whole level: offset 0
    } else if (IsCompressedRow(desc)) {
        gl.glCompressedTexImage2D(uploadTarget, level, desc.internalFormat, width, height, 0, bytes, data);
    } else {
        const GLint internalFormat = GLint(GetTexImageInternalFormat(desc, m_Level));
        if (dimension == kTexDim3D)
            gl.glTexImage3D(uploadTarget, level, internalFormat, width, height, depth, 0, desc.format, desc.type, data);
        else
            gl.glTexImage2D(uploadTarget, level, internalFormat, width, height, 0, desc.format, desc.type, data);
    }
    RestoreTexture(saved);
    return true;
}

bool GLApi::UploadTextureRegion(GLuint texture, int dimension, int formatRow, const TextureUploadDesc& upload,
                                const void* data)
{
    const std::optional<GLenum> target = TextureTarget(dimension);
    if (!target || !AcceptUpload(upload, false))
        return false;
    const GLFormatDesc& desc = m_Tables->GetFormatDesc(formatRow);
    const TextureBinding saved = BindTextureForEdit(texture, dimension);
    SendTexSubImage(gl, *target, dimension, desc, upload, data);
    RestoreTexture(saved);
    return true;
}

void GLApi::GenerateMipmaps(GLuint texture, int dimension)
{
    const std::optional<GLenum> target = TextureTarget(dimension);
    if (!target)
        return;
    const TextureBinding saved = BindTextureForEdit(texture, dimension);
    gl.glGenerateMipmap(*target);
    RestoreTexture(saved);
}

void GLApi::SetTextureSampling(GLuint, int dimension, int filter, int wrap, int anisotropy, float mipBias,
                               bool hasMipLevels, int compareMode, int sRGBMode)
{
    const std::optional<GLenum> target = TextureTarget(dimension);
    if (!target)
        return;
    const GpuCaps& caps = GetGpuCaps();
    const GpuCapsGLES& capsGLES = GetGpuCapsGLES();
    if (const std::optional<GLenum> wrapMode = GetGLWrapMode(wrap); IsSendable(wrapMode)) {
        gl.glTexParameteri(*target, GL_TEXTURE_WRAP_S, GLint(*wrapMode));
        gl.glTexParameteri(*target, GL_TEXTURE_WRAP_T, GLint(*wrapMode));
        if (caps.has3DTexture)
            gl.glTexParameteri(*target, GL_TEXTURE_WRAP_R, GLint(*wrapMode));
    }
    if (const std::optional<GLenum> mag = GetGLMagFilter(filter); IsSendable(mag))
        gl.glTexParameteri(*target, GL_TEXTURE_MAG_FILTER, GLint(*mag));
    if (const std::optional<GLenum> min = GetGLMinFilter(filter, hasMipLevels); IsSendable(min))
        gl.glTexParameteri(*target, GL_TEXTURE_MIN_FILTER, GLint(*min));
    if (caps.hasAnisoFilter && anisotropy > 0)
        gl.glTexParameteri(*target, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(anisotropy, caps.maxAnisoLevel));
    if (caps.hasMipLevelBias)
        gl.glTexParameterf(*target, GL_TEXTURE_LOD_BIAS, mipBias);
    if (capsGLES.hasShadowSamplers) {
        if (compareMode == 1) {
            gl.glTexParameteri(*target, GL_TEXTURE_COMPARE_MODE, GL_NONE);
        } else if (compareMode == 0) {
            gl.glTexParameteri(*target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            gl.glTexParameteri(*target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        }
    }
    if (capsGLES.hasSRGBDecode && (sRGBMode == 0 || sRGBMode == 1))
        gl.glTexParameteri(*target, GL_TEXTURE_SRGB_DECODE_EXT, sRGBMode == 0 ? GL_DECODE_EXT : GL_SKIP_DECODE_EXT);
}

void GLApi::SetTextureSwizzle(GLuint, int dimension, int swizzleMode)
{
    const std::optional<GLenum> target = TextureTarget(dimension);
    const GLenum* sources = GetGLSwizzle(swizzleMode);
    if (!target || sources == nullptr)
        return;
    static constexpr GLenum kChannels[4] = {GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G, GL_TEXTURE_SWIZZLE_B,
                                            GL_TEXTURE_SWIZZLE_A};
    for (int channel = 0; channel < 4; ++channel)
        gl.glTexParameteri(*target, kChannels[channel], GLint(sources[channel]));
}

GLuint GLApi::CreateSampler(int filter, int wrap, int anisotropy)
{
    GLuint sampler = 0;
    gl.glGenSamplers(1, &sampler);
    const GpuCaps& caps = GetGpuCaps();
    if (const std::optional<GLenum> wrapMode = GetGLWrapMode(wrap); IsSendable(wrapMode)) {
        gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GLint(*wrapMode));
        gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GLint(*wrapMode));
        if (caps.has3DTexture)
            gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GLint(*wrapMode));
    }
    if (const std::optional<GLenum> mag = GetGLMagFilter(filter); IsSendable(mag))
        gl.glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GLint(*mag));
    if (const std::optional<GLenum> min = GetGLMinFilter(filter, false); IsSendable(min))
        gl.glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GLint(*min));
    if (caps.hasAnisoFilter && anisotropy > 0)
        gl.glSamplerParameteri(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(anisotropy, caps.maxAnisoLevel));
    return sampler;
}

void GLApi::DeleteSampler(GLuint& sampler)
{
    if (sampler == 0 || sampler == kDeletedSamplerName)
        return;
    gl.glDeleteSamplers(1, &sampler);
    // GL unbinds a deleted sampler from every unit; the cache follows, or a new sampler given the same name would
    // never be bound.
    std::replace(std::begin(m_UnitSamplers), std::end(m_UnitSamplers), sampler, GLuint(0));
    sampler = kDeletedSamplerName;
}

bool GLApi::CreateSparseTexture(GLuint texture, int dimension, int formatRow, int mipCount, int width, int height,
                                int& tileWidth, int& tileHeight, int& sparseLevelCount)
{
    tileWidth = tileHeight = sparseLevelCount = 0;
    const std::optional<GLenum> target = TextureTarget(dimension);
    if (!target)
        return false;
    const GLFormatDesc& desc = m_Tables->GetFormatDesc(formatRow);
    GLint pageWidth = 0, pageHeight = 0;
    gl.glGetInternalformativ(*target, desc.internalFormat, GL_VIRTUAL_PAGE_SIZE_X_ARB, 1, &pageWidth);
    gl.glGetInternalformativ(*target, desc.internalFormat, GL_VIRTUAL_PAGE_SIZE_Y_ARB, 1, &pageHeight);
    tileWidth = pageWidth;
    tileHeight = pageHeight;
    // A format without pages answers no tile size: nothing can be a multiple of it.
    if (tileWidth <= 0 || tileHeight <= 0 || width % tileWidth != 0 || height % tileHeight != 0) {
        ReportMessage(FormatString("Sparse textures on OpenGL must be multiple of tile size. Tile size for this "
                                   "format is %ix%i; trying to create texture of size %ix%i",
                                   tileWidth, tileHeight, width, height)
                          .c_str(),
                      0, "", __LINE__, kReportError);
        return false;
    }
    GLint levels = 0;
    if (GetGpuCapsGLES().hasDirectStateAccess) {
        gl.glTextureParameteri(texture, GL_TEXTURE_SPARSE_ARB, GL_TRUE);
        gl.glTextureStorage2D(texture, mipCount, desc.internalFormat, width, height);
        gl.glGetTextureParameteriv(texture, GL_NUM_SPARSE_LEVELS_ARB, &levels);
    } else {
        const TextureBinding saved = BindTextureForEdit(texture, dimension);
        gl.glTexParameteri(*target, GL_TEXTURE_SPARSE_ARB, GL_TRUE);
        gl.glTexStorage2D(*target, mipCount, desc.internalFormat, width, height);
        gl.glGetTexParameteriv(*target, GL_NUM_SPARSE_LEVELS_ARB, &levels);
        RestoreTexture(saved);
    }
    sparseLevelCount = levels;
    // The levels below the sparse ones (the mip tail) are committed at once.
    if (levels >= 0 && levels < mipCount)
        CommitTexturePages(texture, dimension, levels, 0, 0, 0, ShiftedSide(width, levels), ShiftedSide(height, levels),
                           1, true);
    return true;
}

void GLApi::CommitTexturePages(GLuint texture, int dimension, int level, int x, int y, int z, int width, int height,
                               int depth, bool commit)
{
    const std::optional<GLenum> target = TextureTarget(dimension);
    if (!target)
        return;
    if (GetGpuCapsGLES().hasDirectStateAccess) {
        if (gl.glTexturePageCommitment != nullptr)
            gl.glTexturePageCommitment(texture, level, x, y, z, width, height, depth, commit);
        return;
    }
    if (gl.glTexPageCommitment == nullptr)
        return;
    const TextureBinding saved = BindTextureForEdit(texture, dimension);
    gl.glTexPageCommitment(*target, level, x, y, z, width, height, depth, commit);
    RestoreTexture(saved);
}
