#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/Image.h"
#include "Runtime/GfxDevice/OpenGL/GLCaps.h"
#include "Runtime/GfxDevice/OpenGL/GfxDeviceGL.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/GfxDevice/TextureUploadConversion.h"

#include <algorithm>
#include <cstdio>

namespace {
constexpr int kUploadFlagNewStorage = 2;
// Sides beyond this come from damaged data: no driver takes them, and their sizes would pass 32 bits.
constexpr int kMaxTextureSide = 16384;

struct TextureFormatGL
{
    GLenum internal, internalSRGB, format, type;
};

constexpr TextureFormatGL kTextureFormats[] = {
    {0, 0, 0, 0},
    {GL_ALPHA, GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE},
    {GL_RGBA4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV},
    {GL_RGB8, GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE},
    {GL_RGBA8, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE},
    {GL_RGBA8, GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8},
    {GL_RGBA32F, GL_SRGB_ALPHA, GL_RGBA, GL_FLOAT},
    {GL_RGB5, GL_RGB5, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
    {GL_RGB8, GL_SRGB8, GL_BGR, GL_UNSIGNED_BYTE},
    {GL_ALPHA16, GL_ALPHA16, GL_ALPHA, GL_UNSIGNED_SHORT},
    {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, 0, 0},
    {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, 0, 0},
    {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 0, 0},
    {GL_RGBA4, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
    {GL_RGBA8, GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE},
    {GL_R16F, GL_R16F, GL_RED, GL_HALF_FLOAT},
    {GL_RG16F, GL_RG16F, GL_RG, GL_HALF_FLOAT},
    {GL_RGBA16F, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT},
    {GL_R32F, GL_R32F, GL_RED, GL_FLOAT},
    {GL_RG32F, GL_RG32F, GL_RG, GL_FLOAT},
    {GL_RGBA32F, GL_RGBA32F, GL_RGBA, GL_FLOAT},
};

constexpr GLenum kTextureTargets[] = {0, GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP};

GLenum InternalFormat(const TextureFormatGL& row, int colorSpace)
{
    return colorSpace == 1 || colorSpace == 2 ? row.internalSRGB : row.internal;
}

bool IsSizeAccepted(int width, int height)
{
    return width > 0 && height > 0 && width <= kMaxTextureSide && height <= kMaxTextureSide;
}

// Levels of a mip count that the size has and the data holds: damaged data asks for more than either.
int CountStoredLevels(int format, int width, int height, int mipCount, size_t dataSize, size_t perLevelFactor = 1)
{
    const int levels = std::clamp(mipCount, 1, CalculateMipMapCount3D(width, height, 1));
    size_t used = 0;
    for (int level = 0; level < levels; ++level) {
        const size_t size = AdvanceMipLevel(format, width, height) * perLevelFactor;
        if (size == 0 || size > dataSize - used)
            return level;
        used += size;
    }
    return levels;
}
} // namespace

bool GetTextureFormatGL(int format, unsigned& internal, unsigned& pixelFormat, unsigned& type)
{
    if (format <= 0 || format >= int(std::size(kTextureFormats)))
        return false;
    internal = kTextureFormats[format].internal;
    pixelFormat = kTextureFormats[format].format;
    type = kTextureFormats[format].type;
    return true;
}

GLTextureRecord* GfxDeviceGL::FindTexture(TextureID id)
{
    const auto found = m_Textures.find(id);
    return found == m_Textures.end() ? nullptr : &found->second;
}

GLTextureRecord& GfxDeviceGL::GetOrCreateGLTexture(TextureID id, int dimension)
{
    if (GLTextureRecord* record = FindTexture(id))
        return *record;
    GLuint name = 0;
    m_GL.GenTextures(1, &name);
    return m_Textures[id] = GLTextureRecord{name, dimension};
}

void GfxDeviceGL::BindTextureForUpload(TextureID id)
{
    const GfxTextureBinding binding{0, 0, id};
    SetTextures(2, 1, &binding); // the fragment stage
}

void GfxDeviceGL::SetTextures(int, int count, const GfxTextureBinding* bindings)
{
    for (int i = 0; bindings && i < count; ++i) {
        const GLTextureRecord* record = FindTexture(bindings[i].textureID);
        const int unit = bindings[i].bindIndex;
        if (!record || record->name == 0 || unit < 0 || unit >= kGLMaxTextureUnits || record->dimension < 1 ||
            record->dimension >= int(std::size(kTextureTargets)))
            continue;
        if (m_State.activeTextureUnit != unit) {
            m_GL.ActiveTextureARB(GLenum(GL_TEXTURE0 + unit));
            m_State.activeTextureUnit = unit;
        }
        if (m_State.textures[unit] != int(record->name)) {
            m_GL.BindTexture(kTextureTargets[record->dimension], record->name);
            m_State.textures[unit] = int(record->name);
        }
    }
}

void GfxDeviceGL::SetTextureParams(TextureID id, int dimension, int filter, int wrap, int anisoLevel, float mipBias,
                                   bool hasMipMaps, int, int compareMode)
{
    if (dimension < 1 || dimension >= int(std::size(kTextureTargets)))
        return;
    GetOrCreateGLTexture(id, dimension);
    BindTextureForUpload(id);
    const GLenum target = kTextureTargets[dimension];
    if (m_Caps.hasAnisoFilter && target != GL_TEXTURE_3D)
        m_GL.TexParameteri(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::clamp(anisoLevel, 1, m_Caps.maxAnisoLevel));
    const GLint wrapMode = wrap == 0 ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    m_GL.TexParameteri(target, GL_TEXTURE_WRAP_S, wrapMode);
    m_GL.TexParameteri(target, GL_TEXTURE_WRAP_T, wrapMode);
    if (target == GL_TEXTURE_3D || target == GL_TEXTURE_CUBE_MAP)
        m_GL.TexParameteri(target, GL_TEXTURE_WRAP_R, wrapMode);
    filter = std::clamp(filter, 0, 2);
    if (filter == 2 && !hasMipMaps)
        filter = 1;
    const GLint magnification = filter == 0 ? GL_NEAREST : GL_LINEAR;
    static constexpr GLint kMipFilters[] = {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST,
                                            GL_LINEAR_MIPMAP_LINEAR};
    m_GL.TexParameteri(target, GL_TEXTURE_MAG_FILTER, magnification);
    m_GL.TexParameteri(target, GL_TEXTURE_MIN_FILTER, hasMipMaps ? kMipFilters[filter] : magnification);
    if (m_Caps.hasMipLevelBias)
        m_GL.TexParameterf(target, GL_TEXTURE_LOD_BIAS, mipBias);
    if (compareMode == 1)
        m_GL.TexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_NONE);
    else if (compareMode == 0)
        m_GL.TexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
}

void GfxDeviceGL::BeginTextureUpload(TextureID id, int dimension, int levels)
{
    GetOrCreateGLTexture(id, dimension);
    BindTextureForUpload(id);
    const GLenum target = kTextureTargets[dimension];
    m_GL.TexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    m_GL.TexParameteri(target, GL_TEXTURE_MAX_LEVEL, levels - 1);
    SetUnpackSettings();
}

void GfxDeviceGL::SetUnpackSettings()
{
    m_GL.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    m_GL.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

bool GfxDeviceGL::CanDecodeRGBM() const
{
    return m_Caps.maxTexUnits > 2 && m_Caps.hasRGBMLightmaps;
}

// The pixels of one level in the upload format: decompressed, converted or the data as it is; null when the
// level cannot be read.
const uint8_t* GfxDeviceGL::PrepareUploadLevel(const uint8_t* data, size_t size, int format, int uploadFormat,
                                               const TextureUploadPath& path, int usageMode, int colorSpace,
                                               int width, int height)
{
    if (path.decompress) {
        if (!IsCompressedDXTFormat(format))
            return nullptr; // no decoder for the mobile block formats on this device
        m_UploadPixels.resize_uninitialized(size_t(width) * size_t(height) * 4);
        ImageBuffer rgba(width, height, width * 4, kTexFormatRGBA32, m_UploadPixels.data());
        if (!DecompressDXTLevel(format, width, height, data, size, rgba, m_UploadScratch))
            return nullptr;
        if (usageMode == kTextureUsageRGBM)
            DecodeRGBM(rgba, kRGBMRange);
        return m_UploadPixels.data();
    }
    if (uploadFormat == format && usageMode == 0)
        return data;
    const ImageBuffer source(width, height, int(ComputeRowBytes(width, format)), format, const_cast<uint8_t*>(data));
    const int rowBytes = int(ComputeRowBytes(width, uploadFormat));
    m_UploadPixels.resize_uninitialized(ComputeImageSize(width, height, uploadFormat));
    ImageBuffer destination(width, height, rowBytes, uploadFormat, m_UploadPixels.data());
    if (!ConvertTextureLevel(source, destination, 0, usageMode, colorSpace, m_UploadScratch))
        ImageBuffer::BlitImage(destination, source);
    return m_UploadPixels.data();
}

void GfxDeviceGL::UploadTexture2D(TextureID id, int dimension, const uint8_t* data, size_t dataSize, int width,
                                  int height, int format, int mipCount, uint32_t uploadFlags, int colorSpace,
                                  int usageMode)
{
    if (dimension != 2) {
        ORBEL_ERROR("Incorrect texture dimension!");
        return;
    }
    if (!data || !IsSizeAccepted(width, height) || format <= 0 || format >= int(std::size(kTextureFormats)))
        return;
    const TextureUploadPath path = ChooseTextureUploadPath(format, usageMode, colorSpace,
                                                           m_Caps.hasS3TCCompression, CanDecodeRGBM());
    const int uploadFormat = path.decompress ? kTexFormatRGBA32 : format;
    const bool compressed = IsCompressedDXTFormat(uploadFormat);
    const int levels = CountStoredLevels(format, width, height, mipCount, dataSize);
    if (levels == 0)
        return;
    const TextureFormatGL& row = kTextureFormats[uploadFormat];
    const GLenum internal = InternalFormat(row, colorSpace);
    const GLTextureRecord* existing = FindTexture(id);
    bool newStorage = (uploadFlags & kUploadFlagNewStorage) != 0 || !existing || !m_GL.IsTexture(existing->name) ||
                      !existing->HoldsStorage(width, height, levels, internal);
    BeginTextureUpload(id, 2, levels);
    GLTextureRecord& record = *FindTexture(id);
    if (newStorage)
        record.SetStorage(width, height, levels, internal);
    for (int level = 0; level < levels; ++level) {
        const int levelWidth = width, levelHeight = height;
        const size_t sourceSize = AdvanceMipLevel(format, width, height);
        const uint8_t* pixels = PrepareUploadLevel(data, sourceSize, format, uploadFormat, path, usageMode,
                                                   colorSpace, levelWidth, levelHeight);
        data += sourceSize;
        if (!pixels)
            continue;
        if (compressed && (levelWidth < 4 || levelHeight < 4))
            newStorage = true;
        const GLsizei imageSize = GLsizei(ComputeImageSize(levelWidth, levelHeight, uploadFormat));
        if (newStorage && compressed)
            m_GL.CompressedTexImage2DARB(GL_TEXTURE_2D, level, internal, levelWidth, levelHeight, 0, imageSize, pixels);
        else if (newStorage)
            m_GL.TexImage2D(GL_TEXTURE_2D, level, GLint(internal), levelWidth, levelHeight, 0, row.format, row.type,
                            pixels);
        else if (compressed)
            m_GL.CompressedTexSubImage2DARB(GL_TEXTURE_2D, level, 0, 0, levelWidth, levelHeight, internal, imageSize,
                                            pixels);
        else
            m_GL.TexSubImage2D(GL_TEXTURE_2D, level, 0, 0, levelWidth, levelHeight, row.format, row.type, pixels);
    }
}

void GfxDeviceGL::UploadTextureCube(TextureID id, const uint8_t* data, size_t dataSize, size_t faceDataSize, int size,
                                    int format, int mipCount, uint32_t, int colorSpace)
{
    if (!data || !IsSizeAccepted(size, size) || format <= 0 || format >= int(std::size(kTextureFormats)) ||
        faceDataSize > dataSize / 6)
        return;
    int usageMode = 0;
    const TextureUploadPath path = ChooseTextureUploadPath(format, usageMode, colorSpace,
                                                           m_Caps.hasS3TCCompression, CanDecodeRGBM());
    const int uploadFormat = path.decompress ? kTexFormatRGBA32 : format;
    const bool compressed = IsCompressedDXTFormat(uploadFormat);
    // Every face reads only its own stride of the data.
    const int levels = CountStoredLevels(format, size, size, mipCount, faceDataSize);
    if (levels == 0)
        return;
    BeginTextureUpload(id, 4, levels);
    const TextureFormatGL& row = kTextureFormats[uploadFormat];
    const GLenum internal = InternalFormat(row, colorSpace);
    for (int face = 0; face < 6; ++face) {
        const uint8_t* faceData = data + size_t(face) * faceDataSize;
        int width = size, height = size;
        for (int level = 0; level < levels; ++level) {
            const int side = width;
            const size_t sourceSize = AdvanceMipLevel(format, width, height);
            const uint8_t* pixels = PrepareUploadLevel(faceData, sourceSize, format, uploadFormat, path, usageMode,
                                                       colorSpace, side, side);
            faceData += sourceSize;
            if (!pixels)
                continue;
            const GLenum target = GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face);
            if (compressed)
                m_GL.CompressedTexImage2DARB(target, level, internal, side, side, 0,
                                             GLsizei(ComputeImageSize(side, side, uploadFormat)), pixels);
            else
                m_GL.TexImage2D(target, level, GLint(internal), side, side, 0, row.format, row.type, pixels);
        }
    }
}

void GfxDeviceGL::UploadTexture3D(TextureID id, const uint8_t* data, size_t dataSize, int width, int height,
                                  int depth, int format, int mipCount, uint32_t)
{
    if (!m_Caps.has3DTexture || !data || !IsSizeAccepted(width, height) || depth <= 0 || depth > 2048 ||
        format <= 0 || format >= int(std::size(kTextureFormats)) || IsCompressedDXTFormat(format))
        return;
    // The depth halves with the other sides: count levels on the whole volume.
    int levels = std::clamp(mipCount, 1, CalculateMipMapCount3D(width, height, depth));
    {
        int w = width, h = height, d = depth;
        size_t used = 0;
        for (int level = 0; level < levels; ++level) {
            const size_t size = ComputeImageSize(w, h, format) * size_t(d);
            if (size == 0 || size > dataSize - used) {
                levels = level;
                break;
            }
            used += size;
            w = std::max(1, w / 2), h = std::max(1, h / 2), d = std::max(1, d / 2);
        }
    }
    if (levels == 0)
        return;
    BeginTextureUpload(id, 3, levels);
    const TextureFormatGL& row = kTextureFormats[format];
    for (int level = 0; level < levels; ++level) {
        m_GL.TexImage3D(GL_TEXTURE_3D, level, GLint(row.internal), width, height, depth, 0, row.format, row.type, data);
        data += ComputeImageSize(width, height, format) * size_t(depth);
        width = std::max(1, width / 2), height = std::max(1, height / 2), depth = std::max(1, depth / 2);
    }
}

void GfxDeviceGL::UploadTextureSubData2D(TextureID id, const uint8_t* data, size_t dataSize, int mipLevel, int x,
                                         int y, int width, int height, int format, int)
{
    const GLTextureRecord* record = FindTexture(id);
    if (!record || record->name == 0 || !data || !IsSizeAccepted(width, height) || x < 0 || y < 0 || mipLevel < 0 ||
        format <= 0 || format >= int(std::size(kTextureFormats)) || IsCompressedDXTFormat(format) ||
        ComputeImageSize(width, height, format) > dataSize)
        return;
    BindTextureForUpload(id);
    SetUnpackSettings();
    const TextureFormatGL& row = kTextureFormats[format];
    m_GL.TexSubImage2D(GL_TEXTURE_2D, mipLevel, x, y, width, height, row.format, row.type, data);
}

void GfxDeviceGL::DeleteTexture(TextureID id)
{
    const GLTextureRecord* record = FindTexture(id);
    if (!record || record->name == 0)
        return;
    m_SparseTextures.erase(id);
    GLuint name = record->name;
    if (!record->native)
        m_GL.DeleteTextures(1, &name);
    for (int& bound : m_State.textures)
        if (bound == int(name))
            bound = kGLUnset;
    m_Textures.erase(id);
}

void GfxDeviceGL::CreateSparseTexture(TextureID id, int width, int height, int format, int mipCount, int colorSpace,
                                      int& tileWidth, int& tileHeight)
{
    tileWidth = tileHeight = 1;
    m_SparseTextures.erase(id);
    if (!IsSizeAccepted(width, height) || format <= 0 || format >= int(std::size(kTextureFormats)) ||
        !m_GL.GetInternalformativ || !m_GL.TexStorage2D || !m_GL.TexPageCommitmentARB || !m_GL.GetTexParameteriv)
        return;
    GetOrCreateGLTexture(id, 2);
    BindTextureForUpload(id);
    if (format == kTexFormatAlpha8) {
        ORBEL_ERROR("Sparse textures on OpenGL can't use Alpha8 format");
        return;
    }
    const TextureFormatGL& row = kTextureFormats[format];
    const GLenum internal = InternalFormat(row, colorSpace);
    GLint pageX = 0, pageY = 0;
    m_GL.GetInternalformativ(GL_TEXTURE_2D, internal, GL_VIRTUAL_PAGE_SIZE_X_ARB, 1, &pageX);
    m_GL.GetInternalformativ(GL_TEXTURE_2D, internal, GL_VIRTUAL_PAGE_SIZE_Y_ARB, 1, &pageY);
    // A driver answer of 0 would divide by zero below.
    if (pageX <= 0 || pageY <= 0 || width % pageX != 0 || height % pageY != 0) {
        char message[256];
        std::snprintf(message, sizeof(message),
                      "Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is %ix%i; "
                      "trying to create texture of size %ix%i",
                      int(pageX), int(pageY), width, height);
        ORBEL_ERROR(message);
        return;
    }
    const int levels = std::clamp(mipCount, 1, CalculateMipMapCount3D(width, height, 1));
    SetUnpackSettings();
    m_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SPARSE_ARB, GL_TRUE);
    m_GL.TexStorage2D(GL_TEXTURE_2D, levels, internal, width, height);
    GLint sparseLevels = 0;
    m_GL.GetTexParameteriv(GL_TEXTURE_2D, GL_NUM_SPARSE_LEVELS_ARB, &sparseLevels);
    sparseLevels = std::clamp(sparseLevels, 0, levels);
    if (sparseLevels < levels)
        m_GL.TexPageCommitmentARB(GL_TEXTURE_2D, sparseLevels, 0, 0, 0, std::max(1, width >> sparseLevels),
                                  std::max(1, height >> sparseLevels), 1, GL_TRUE);
    m_SparseTextures[id] = SparseTextureGL{width, height, pageX, pageY, sparseLevels, levels, format, row.format, row.type};
    tileWidth = pageX;
    tileHeight = pageY;
}

void GfxDeviceGL::UploadSparseTextureTile(TextureID id, int tileX, int tileY, int mip, const uint8_t* data,
                                          size_t dataSize, int)
{
    const auto found = m_SparseTextures.find(id);
    if (found == m_SparseTextures.end() || mip < 0 || tileX < 0 || tileY < 0)
        return;
    const SparseTextureGL& sparse = found->second;
    if (mip >= sparse.levels)
        return;
    const int levelWidth = std::max(1, sparse.width >> mip), levelHeight = std::max(1, sparse.height >> mip);
    const int64_t x = int64_t(tileX) * sparse.tileWidth, y = int64_t(tileY) * sparse.tileHeight;
    if (x >= levelWidth || y >= levelHeight)
        return;
    const int width = int(std::min<int64_t>(sparse.tileWidth, levelWidth - x));
    const int height = int(std::min<int64_t>(sparse.tileHeight, levelHeight - y));
    BindTextureForUpload(id);
    const bool sparseLevel = mip < sparse.sparseLevels;
    if (!data) {
        if (sparseLevel)
            m_GL.TexPageCommitmentARB(GL_TEXTURE_2D, mip, GLint(x), GLint(y), 0, width, height, 1, GL_FALSE);
        return;
    }
    // The tile's rows are read from the data: it must hold them.
    if (IsCompressedTextureFormat(sparse.engineFormat) ||
        ComputeImageSize(width, height, sparse.engineFormat) > dataSize)
        return;
    if (sparseLevel)
        m_GL.TexPageCommitmentARB(GL_TEXTURE_2D, mip, GLint(x), GLint(y), 0, width, height, 1, GL_TRUE);
    SetUnpackSettings();
    m_GL.TexSubImage2D(GL_TEXTURE_2D, mip, GLint(x), GLint(y), width, height, sparse.format, sparse.type, data);
}

void GfxDeviceGL::RegisterNativeTexture(TextureID id, void* nativeTexture, intptr_t dimension)
{
    if (FindTexture(id))
        return;
    m_Textures[id] = GLTextureRecord{GLuint(reinterpret_cast<uintptr_t>(nativeTexture)), int(dimension), true};
}

void GfxDeviceGL::UnregisterNativeTexture(TextureID id)
{
    m_Textures.erase(id);
}

void* GfxDeviceGL::GetNativeTexturePointer(TextureID id)
{
    const GLTextureRecord* record = FindTexture(id);
    return record ? reinterpret_cast<void*>(uintptr_t(record->name)) : nullptr;
}
