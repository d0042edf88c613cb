#include "Runtime/GfxDevice/GLES/TexturesGLES.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/Image.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
constexpr int kCubeFaces = 6;
constexpr int kMaxLevelShift = 31;

bool IsTextureDimension(int dimension)
{
    return dimension == kTexDim2D || dimension == kTexDim3D || dimension == kTexDimCube;
}

bool IsSRGBColorSpace(int colorSpace)
{
    return colorSpace == 1 || colorSpace == 2;
}

int ShiftedLevelSide(int side, int level)
{
    return std::max(level > kMaxLevelShift ? 0 : side >> level, 1);
}

// Formats whose engine channel order GL reads through a swizzle.
bool TakesSwizzle(int format)
{
    return format == kTexFormatAlpha8 || format == kTexFormatBGR24 || format == kTexFormatR16 ||
           format == kTexFormatBGRA32;
}

void ReportShortLevel(int format, int width, int height, int depth, int mipCount, int level, size_t bytes)
{
    const TextureUploadDesc upload = MakeWholeLevelUpload(format, width, height, depth, mipCount, level, bytes);
    ReportMessageOnce(DescribeTextureUploadRefusal(upload, kTextureUploadTooFewBytes), kReportError);
}

GLsizei LabelLength(const char* name)
{
    return GLsizei(std::min(std::strlen(name), size_t(INT32_MAX)));
}
} // namespace

int GetUploadTextureFormatGLES(int format)
{
    const GpuCaps& caps = GetGpuCaps();
    if (IsCompressedTextureFormat(format) && !caps.SupportsTextureFormat(format))
        return kTexFormatRGBA32;
    switch (format) {
    case kTexFormatAlpha8: {
        const GpuCapsGLES& capsGLES = GetGpuCapsGLES();
        return caps.glTextureSwizzleMode == 2 || !capsGLES.isDesktopContext ? format : kTexFormatRGBA32;
    }
    case kTexFormatARGB32:
        return kTexFormatRGBA32;
    case kTexFormatBGR24:
        return kTexFormatRGB24;
    case kTexFormatARGBFloat:
        if (caps.SupportsTextureFormat(kTexFormatARGBFloat))
            return format;
        return caps.SupportsTextureFormat(kTexFormatRGBAFloat) ? kTexFormatRGBAFloat : kTexFormatRGBA32;
    case kTexFormatBGRA32:
        return caps.SupportsTextureFormat(format) ? format : kTexFormatRGBA32;
    case kTexFormatARGB4444:
        return kTexFormatRGBA4444;
    default:
        return format;
    }
}

TextureUploadPathGLES ChooseTextureUploadPath(int format, int uploadFormat)
{
    if (IsCompressedTextureFormat(format) && uploadFormat != format)
        return kTextureUploadDecompress;
    return uploadFormat != format ? kTextureUploadConvert : kTextureUploadDirect;
}

bool DecompressDXTLevel(int format, int width, int height, const uint8_t* source, size_t sourceSize, uint8_t* rgba)
{
    ImageBuffer destination(width, height, width * 4, kTexFormatRGBA32, rgba);
    return DecompressDXT(format, width, height, source, sourceSize, destination);
}

bool ConvertTextureLevel(int format, int uploadFormat, int width, int height, int depth, const uint8_t* source,
                         size_t sourceSize, uint8_t* destination)
{
    const size_t rows = size_t(height) * size_t(depth);
    const size_t sourceRow = ComputeRowBytes(width, format);
    const size_t destinationRow = ComputeRowBytes(width, uploadFormat);
    if (sourceRow == 0 || destinationRow == 0 || sourceSize / sourceRow < rows)
        return false;
    for (size_t row = 0; row < rows; ++row)
        if (!ConvertPixelRow(source + row * sourceRow, format, destination + row * destinationRow, uploadFormat,
                             size_t(width)))
            return false;
    return true;
}

TextureGLES* GfxDeviceGLES::FindGLTexture(TextureID texture) const
{
    const auto found = m_TextureRecords.find(texture);
    return found != m_TextureRecords.end() ? found->second.get() : nullptr;
}

TextureGLES* GfxDeviceGLES::AddTextureRecord(TextureID texture)
{
    auto made = std::make_unique<TextureGLES>();
    TextureGLES* record = made.get();
    m_TextureRecords[texture] = std::move(made);
    TextureIdMap::Update(texture, record);
    return record;
}

TextureGLES* GfxDeviceGLES::GetOrCreateGLTexture(TextureID texture, int dimension)
{
    TextureGLES* record = FindGLTexture(texture);
    if (record == nullptr)
        record = AddTextureRecord(texture);
    if (record->texture == 0) {
        record->dimension = dimension;
        record->texture = m_Api.GenTexture(dimension);
    }
    return record;
}

void GfxDeviceGLES::SetTextures(int, int count, const GfxTextureBinding* textures)
{
    const int units = std::min(GetGpuCaps().maxTexImageUnits, kGLMaxTextureUnits);
    for (int i = 0; i < count; ++i) {
        const int unit = textures[i].bindIndex;
        if (unit < 0 || unit >= units)
            continue;
        if (const TextureGLES* record = FindGLTexture(textures[i].textureID)) {
            m_Barriers.SetPending(kGLBarrierTextureFetch, record->lastShaderWriteTime);
            m_Api.BindTextureToUnit(unit, record->texture, record->dimension);
        } else
            m_Api.BindTextureToUnit(unit, 0, kTexDim2D);
    }
}

void GfxDeviceGLES::SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int anisoLevel,
                                     float mipBias, bool hasMipMaps, int, int depthSampling)
{
    if (!IsTextureDimension(dimension))
        return;
    TextureGLES* record = GetOrCreateGLTexture(texture, dimension);
    m_Api.BindTextureToUnit(0, record->texture, record->dimension);
    // Trilinear filtering needs mip levels to blend between.
    if (filter == 2 && !hasMipMaps)
        filter = 1;
    m_Api.SetTextureSampling(record->texture, record->dimension, filter, wrap, anisoLevel, mipBias, hasMipMaps,
                             depthSampling, 0);
}

void GfxDeviceGLES::UploadTextureLevels(TextureGLES& record, int dimension, const uint8_t* data, size_t dataSize,
                                        size_t faceDataSize, int format, int width, int height, int depth,
                                        int mipCount, int colorSpace)
{
    if (width <= 0 || height <= 0 || depth <= 0 || mipCount <= 0 || !IsKnownTextureFormat(format))
        return;
    m_Api.BindTextureToUnit(0, record.texture, dimension);
    const GLTranslationTables& tables = m_Api.GetTables();
    const int uploadFormat = GetUploadTextureFormatGLES(format);
    const int row = tables.GetTextureFormatRow(uploadFormat, IsSRGBColorSpace(colorSpace));
    const GLFormatDesc& desc = tables.GetFormatDesc(row);
    if (GetGpuCaps().glTextureSwizzleMode != 0 && TakesSwizzle(uploadFormat))
        m_Api.SetTextureSwizzle(record.texture, dimension, int(desc.swizzle));

    const TextureUploadPathGLES path = ChooseTextureUploadPath(format, uploadFormat);
    if (path == kTextureUploadDecompress && !IsCompressedDXTFormat(format)) {
        // Only DXT blocks can be decoded here.
        const TextureUploadDesc upload = MakeWholeLevelUpload(format, width, height, depth, mipCount, 0, dataSize);
        ReportMessageOnce(DescribeTextureUploadRefusal(upload, kTextureUploadUnknownFormat), kReportError);
        return;
    }
    if (path == kTextureUploadDecompress)
        PrintToLog("WARNING: DXT texture format is not supported, decompressing texture\n");
    int levels = mipCount;
    if ((desc.flags & kGLFormatStorage) != 0) {
        // Storage once made keeps its size, format and levels: a texture changing them (a 1 x 1 texture loading a
        // picture) gets a new GL texture, or its levels would go to the old storage and fail.
        const bool reshaped = record.width != width || record.height != height || record.depth != depth ||
                              record.mipCount != mipCount || record.format != uploadFormat;
        if (record.width != 0 && reshaped && !record.native) {
            m_Api.DeleteTexture(record.texture);
            record.texture = m_Api.GenTexture(dimension);
            m_Api.BindTextureToUnit(0, record.texture, dimension);
        }
        levels = m_Api.CreateTextureStorage(record.texture, dimension, row, mipCount, width, height, depth);
    }
    record.dimension = dimension;
    record.width = width;
    record.height = height;
    record.depth = depth;
    record.mipCount = mipCount;
    record.format = uploadFormat;

    std::vector<uint8_t> temporary;
    if (path != kTextureUploadDirect) {
        const int block = GetFormatBlockAlignment(uploadFormat);
        temporary.resize(ComputeImageSize(std::max(width, block), std::max(height, block), uploadFormat) *
                         size_t(depth));
    }
    const int faces = dimension == kTexDimCube ? kCubeFaces : 1;
    for (int face = 0; face < faces; ++face) {
        const size_t faceStart = size_t(face) * faceDataSize;
        if (faceStart > dataSize)
            break;
        const size_t faceBytes = std::min(dataSize - faceStart, faces > 1 ? faceDataSize : dataSize);
        size_t offset = 0;
        for (int level = 0; level < levels; ++level) {
            const int w = ShiftedLevelSide(width, level), h = ShiftedLevelSide(height, level),
                      d = ShiftedLevelSide(depth, level);
            const size_t levelBytes = ComputeImageSize(w, h, format) * size_t(d);
            const uint8_t* source = data + faceStart + offset;
            if (levelBytes == 0 || faceBytes - offset < levelBytes) {
                ReportShortLevel(format, width, height, depth, mipCount, level, faceBytes - offset);
                break;
            }
            const void* pixels = source;
            bool ready = true;
            if (path == kTextureUploadDecompress) {
                ready = d == 1 && DecompressDXTLevel(format, w, h, source, levelBytes, temporary.data());
            } else if (path == kTextureUploadConvert) {
                ready = ConvertTextureLevel(format, uploadFormat, w, h, d, source, levelBytes, temporary.data());
            }
            if (path != kTextureUploadDirect)
                pixels = temporary.data();
            const size_t uploadBytes = path == kTextureUploadDirect
                                           ? levelBytes
                                           : ComputeImageSize(w, h, uploadFormat) * size_t(d);
            const TextureUploadDesc upload =
                MakeWholeLevelUpload(uploadFormat, width, height, depth, mipCount, level, uploadBytes);
            if (ready)
                m_Api.UploadTextureLevel(record.texture, dimension, faces > 1 ? face : -1, row, upload, pixels);
            offset += levelBytes;
        }
    }
}

void GfxDeviceGLES::UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, size_t dataSize, int width,
                                    int height, int format, int mipCount, uint32_t, int colorSpace, int)
{
    if (dimension != kTexDim2D || data == nullptr)
        return;
    TextureGLES* record = GetOrCreateGLTexture(texture, kTexDim2D);
    m_Barriers.SetPending(kGLBarrierTextureUpdate, record->lastShaderWriteTime);
    UploadTextureLevels(*record, kTexDim2D, data, dataSize, dataSize, format, width, height, 1, mipCount, colorSpace);
}

void GfxDeviceGLES::UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceDataSize,
                                      int size, int format, int mipCount, uint32_t, int colorSpace)
{
    if (data == nullptr)
        return;
    TextureGLES* record = GetOrCreateGLTexture(texture, kTexDimCube);
    UploadTextureLevels(*record, kTexDimCube, data, dataSize, faceDataSize, format, size, size, 1, mipCount,
                        colorSpace);
}

void GfxDeviceGLES::UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height,
                                    int depth, int format, int mipCount, uint32_t)
{
    if (data == nullptr)
        return;
    TextureGLES* record = GetOrCreateGLTexture(texture, kTexDim3D);
    UploadTextureLevels(*record, kTexDim3D, data, dataSize, dataSize, format, width, height, depth, mipCount, 0);
}

void GfxDeviceGLES::UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int mipLevel,
                                           int x, int y, int width, int height, int format, int colorSpace)
{
    if (data == nullptr || width <= 0 || height <= 0)
        return;
    TextureGLES* record = GetOrCreateGLTexture(texture, kTexDim2D);
    m_Barriers.SetPending(kGLBarrierTextureUpdate, record->lastShaderWriteTime);
    m_Api.BindTextureToUnit(0, record->texture, record->dimension);
    const int uploadFormat = GetUploadTextureFormatGLES(format);
    const GLTranslationTables& tables = m_Api.GetTables();
    const int row = tables.GetTextureFormatRow(uploadFormat, IsSRGBColorSpace(colorSpace));
    TextureUploadDesc upload;
    upload.textureFormat = uploadFormat;
    upload.width = record->width;
    upload.height = record->height;
    upload.mipCount = record->mipCount;
    upload.level = mipLevel;
    upload.x = x;
    upload.y = y;
    upload.regionWidth = width;
    upload.regionHeight = height;
    upload.byteSize = dataSize;
    if (uploadFormat == format) {
        m_Api.UploadTextureRegion(record->texture, record->dimension, row, upload, data);
        return;
    }
    const int block = GetFormatBlockAlignment(uploadFormat);
    std::vector<uint8_t> converted(
        ComputeImageSize(std::max(width, block), std::max(height, block), uploadFormat));
    const bool decompress = ChooseTextureUploadPath(format, uploadFormat) == kTextureUploadDecompress;
    const bool ready = decompress ? DecompressDXTLevel(format, width, height, data, dataSize, converted.data())
                                  : ConvertTextureLevel(format, uploadFormat, width, height, 1, data, dataSize,
                                                        converted.data());
    if (!ready) {
        upload.textureFormat = format;
        const bool known = !decompress || IsCompressedDXTFormat(format);
        ReportMessageOnce(
            DescribeTextureUploadRefusal(upload, known ? kTextureUploadTooFewBytes : kTextureUploadUnknownFormat),
            kReportError);
        return;
    }
    upload.byteSize = converted.size();
    m_Api.UploadTextureRegion(record->texture, record->dimension, row, upload, converted.data());
}

void GfxDeviceGLES::DeleteTexture(TextureID texture)
{
    const auto found = m_TextureRecords.find(texture);
    if (found == m_TextureRecords.end())
        return;
    m_SparseTextures.erase(texture);
    // The wrapper unbinds it from every unit, so its cached bindings go with it.
    m_Api.DeleteTexture(found->second->texture);
    TextureIdMap::Remove(texture);
    m_TextureRecords.erase(found);
}

void GfxDeviceGLES::ReleaseTextures()
{
    for (auto& [id, record] : m_TextureRecords) {
        if (!record->native)
            m_Api.DeleteTexture(record->texture);
        if (TextureIdMap::Find(id) == record.get())
            TextureIdMap::Remove(id);
    }
    m_TextureRecords.clear();
    m_SparseTextures.clear();
}

void GfxDeviceGLES::CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount,
                                        int colorSpace, int& tileWidth, int& tileHeight)
{
    tileWidth = tileHeight = 1;
    m_SparseTextures.erase(texture);
    GetOrCreateGLTexture(texture, kTexDim2D);
    const GfxTextureBinding binding{0, -1, texture};
    SetTextures(2, 1, &binding);
    TextureGLES* record = FindGLTexture(texture);
    const int uploadFormat = GetUploadTextureFormatGLES(format);
    const int row = m_Api.GetTables().GetTextureFormatRow(uploadFormat, IsSRGBColorSpace(colorSpace));
    SparseTextureGLES sparse{width, height, uploadFormat, mipCount, 0, 0, 0};
    if (!m_Api.CreateSparseTexture(record->texture, record->dimension, row, mipCount, width, height, sparse.tileWidth,
                                   sparse.tileHeight, sparse.sparseLevelCount))
        return;
    m_SparseTextures[texture] = sparse;
    tileWidth = sparse.tileWidth;
    tileHeight = sparse.tileHeight;
}

void GfxDeviceGLES::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data,
                                            size_t dataSize, int rowPitch)
{
    const auto found = m_SparseTextures.find(texture);
    TextureGLES* record = FindGLTexture(texture);
    if (found == m_SparseTextures.end() || record == nullptr)
        return;
    const SparseTextureGLES& sparse = found->second;
    const GfxTextureBinding binding{0, -1, texture};
    SetTextures(2, 1, &binding);
    if (mip < 0 || mip >= sparse.mipCount || tileX < 0 || tileY < 0)
        return;
    const int x = tileX * sparse.tileWidth, y = tileY * sparse.tileHeight;
    // The mip tail has no pages of its own: it was committed with the storage.
    if (mip < sparse.sparseLevelCount)
        m_Api.CommitTexturePages(record->texture, record->dimension, mip, x, y, 0, sparse.tileWidth, sparse.tileHeight,
                                 1, data != nullptr);
    if (data == nullptr)
        return;
    const int levelWidth = ShiftedLevelSide(sparse.width, mip), levelHeight = ShiftedLevelSide(sparse.height, mip);
    TextureUploadDesc upload;
    upload.textureFormat = sparse.format;
    upload.width = sparse.width;
    upload.height = sparse.height;
    upload.mipCount = sparse.mipCount;
    upload.level = mip;
    upload.x = x;
    upload.y = y;
    upload.regionWidth = std::min(sparse.tileWidth, levelWidth);
    upload.regionHeight = std::min(sparse.tileHeight, levelHeight);
    upload.byteSize = dataSize;
    // Tile rows are rowPitch apart; a region narrower than the tile reads only the start of each row.
    const size_t regionRow = ComputeRowBytes(upload.regionWidth, sparse.format);
    const int bytesPerPixel = GetBytesPerPixel(sparse.format);
    const bool pitched = rowPitch > 0 && size_t(rowPitch) != regionRow && bytesPerPixel > 0 &&
                         rowPitch % bytesPerPixel == 0 && size_t(rowPitch) > regionRow;
    if (pitched) {
        // What GL reads: every row but the last at the pitch.
        const size_t needed = size_t(rowPitch) * size_t(upload.regionHeight - 1) + regionRow;
        if (dataSize < needed) {
            ReportMessageOnce(DescribeTextureUploadRefusal(upload, kTextureUploadTooFewBytes), kReportError);
            return;
        }
        m_Api.gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, rowPitch / bytesPerPixel);
    }
    m_Api.UploadTextureRegion(record->texture, record->dimension, m_Api.GetTables().GetTextureFormatRow(sparse.format, false),
                              upload, data);
    if (pitched)
        m_Api.gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void GfxDeviceGLES::RegisterNativeTexture(TextureID texture, void* nativeTexture, intptr_t backEndWord)
{
    const int dimension = IsTextureDimension(int(backEndWord)) ? int(backEndWord) : kTexDim2D;
    TextureGLES* record = FindGLTexture(texture);
    if (record == nullptr)
        record = AddTextureRecord(texture);
    else if (!record->native)
        m_Api.DeleteTexture(record->texture);
    record->texture = GLuint(reinterpret_cast<uintptr_t>(nativeTexture));
    record->dimension = dimension;
    record->native = true;
}

void GfxDeviceGLES::UnregisterNativeTexture(TextureID texture)
{
    const auto found = m_TextureRecords.find(texture);
    if (found == m_TextureRecords.end())
        return;
    m_SparseTextures.erase(texture);
    TextureIdMap::Remove(texture);
    m_TextureRecords.erase(found);
}

void* GfxDeviceGLES::GetNativeTexturePointer(TextureID texture)
{
    const TextureGLES* record = FindGLTexture(texture);
    return record != nullptr ? reinterpret_cast<void*>(uintptr_t(record->texture)) : nullptr;
}

void GfxDeviceGLES::SetTextureName(TextureID texture, const char* name)
{
    const TextureGLES* record = FindGLTexture(texture);
    if (record != nullptr && name != nullptr)
        m_Api.ObjectLabel(kGLObjectTexture, record->texture, LabelLength(name), name);
}

void GfxDeviceGLES::SetRenderSurfaceName(RenderSurface* surface, const char* name)
{
    if (surface == nullptr || name == nullptr || IsPlaceholderSurface(surface))
        return;
    if (surface->textureID != 0) {
        SetTextureName(surface->textureID, name);
        return;
    }
    const GLuint renderbuffer = AsGLSurface(surface)->renderbuffer;
    if (renderbuffer != 0)
        m_Api.ObjectLabel(kGLObjectRenderbuffer, renderbuffer, LabelLength(name), name);
}

void GfxDeviceGLES::TextureBarrierNow(int barrierType, TextureID texture)
{
    if (const TextureGLES* record = FindGLTexture(texture))
        m_Barriers.BarrierNow(m_Api, barrierType, record->lastShaderWriteTime);
}
