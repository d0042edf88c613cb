#include "Runtime/GfxDevice/GLES/GLTextureUploadCheck.h"

#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/GfxDevice/TextureFormats.h"

#include <algorithm>
#include <cstdint>

namespace {
constexpr int kMaxTextureLevels = 32;

int LevelSide(int side, int level)
{
    return std::max(side >> level, 1);
}

bool RegionFits(int offset, int size, int levelSize)
{
    return offset >= 0 && size > 0 && int64_t(offset) + int64_t(size) <= int64_t(levelSize);
}
} // namespace

void GetTextureLevelSize(const TextureUploadDesc& upload, int& width, int& height, int& depth)
{
    if (upload.level < 0 || upload.level >= kMaxTextureLevels) {
        width = height = depth = 0;
        return;
    }
    width = LevelSide(upload.width, upload.level);
    height = LevelSide(upload.height, upload.level);
    depth = LevelSide(upload.depth, upload.level);
}

TextureUploadDesc MakeWholeLevelUpload(int textureFormat, int width, int height, int depth, int mipCount, int level,
                                       size_t byteSize)
{
    TextureUploadDesc upload;
    upload.textureFormat = textureFormat;
    upload.width = width;
    upload.height = height;
    upload.depth = depth;
    upload.mipCount = mipCount;
    upload.level = level;
    upload.byteSize = byteSize;
    GetTextureLevelSize(upload, upload.regionWidth, upload.regionHeight, upload.regionDepth);
    return upload;
}

TextureUploadVerdict CheckTextureUpload(const TextureUploadDesc& upload)
{
    if (!IsKnownTextureFormat(upload.textureFormat))
        return kTextureUploadUnknownFormat;
    if (upload.width <= 0 || upload.height <= 0 || upload.depth <= 0 || upload.mipCount <= 0 ||
        upload.mipCount > CalculateMipMapCount3D(upload.width, upload.height, upload.depth))
        return kTextureUploadBadTexture;
    if (upload.level < 0 || upload.level >= upload.mipCount)
        return kTextureUploadBadLevel;
    int width = 0, height = 0, depth = 0;
    GetTextureLevelSize(upload, width, height, depth);
    if (!RegionFits(upload.x, upload.regionWidth, width) || !RegionFits(upload.y, upload.regionHeight, height) ||
        !RegionFits(upload.z, upload.regionDepth, depth))
        return kTextureUploadRegionOutside;
    // Region sides are at most 2^31, so one slice's size and the slice count cannot overflow 64 bits.
    const uint64_t slice = ComputeImageSize(upload.regionWidth, upload.regionHeight, upload.textureFormat);
    if (slice == 0 || uint64_t(upload.byteSize) < slice * uint64_t(upload.regionDepth))
        return kTextureUploadTooFewBytes;
    return kTextureUploadAccepted;
}

EngineString DescribeTextureUploadRefusal(const TextureUploadDesc& upload, TextureUploadVerdict verdict)
{
    switch (verdict) {
    case kTextureUploadAccepted:
        return EngineString();
    case kTextureUploadUnknownFormat:
        return FormatString("Texture upload refused: unknown texture format %d", upload.textureFormat);
    case kTextureUploadBadTexture:
        return FormatString("Texture upload refused: invalid texture %dx%dx%d with %d mip levels", upload.width,
                            upload.height, upload.depth, upload.mipCount);
    case kTextureUploadBadLevel:
        return FormatString("Texture upload refused: mip level %d of a texture with %d", upload.level, upload.mipCount);
    case kTextureUploadRegionOutside:
        return FormatString("Texture upload refused: region (%d, %d, %d) %dx%dx%d lies outside mip level %d", upload.x,
                            upload.y, upload.z, upload.regionWidth, upload.regionHeight, upload.regionDepth,
                            upload.level);
    case kTextureUploadTooFewBytes:
        return FormatString("Texture upload refused: %zu bytes for a %dx%dx%d region of format %d", upload.byteSize,
                            upload.regionWidth, upload.regionHeight, upload.regionDepth, upload.textureFormat);
    }
    return EngineString();
}
