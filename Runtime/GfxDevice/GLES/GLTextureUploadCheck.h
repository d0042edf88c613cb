#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <cstddef>

// One texture upload in engine terms. Sizes, level counts and regions come from game data through the texture
// classes, so every upload is checked against the texture it writes before anything reaches GL.
struct TextureUploadDesc
{
    int textureFormat = 0; // engine texture format: what the byte count is measured in
    int width = 0;         // level 0
    int height = 0;
    int depth = 1;
    int mipCount = 1;
    int level = 0;
    int x = 0; // region within the level
    int y = 0;
    int z = 0;
    int regionWidth = 0;
    int regionHeight = 0;
    int regionDepth = 1;
    size_t byteSize = 0;
};

enum TextureUploadVerdict
{
    kTextureUploadAccepted = 0,
    kTextureUploadUnknownFormat,
    kTextureUploadBadTexture, // texture size or level count impossible
    kTextureUploadBadLevel,
    kTextureUploadRegionOutside,
    kTextureUploadTooFewBytes,
};

// The size of a level: each side halved per level, not below 1. Zero sides for a level outside 0..31.
void GetTextureLevelSize(const TextureUploadDesc& upload, int& width, int& height, int& depth);
// The whole of a level as the region, with the byte count given.
TextureUploadDesc MakeWholeLevelUpload(int textureFormat, int width, int height, int depth, int mipCount, int level,
                                       size_t byteSize);
// Pure: whether the region lies inside its level and the bytes cover it (ComputeImageSize per slice).
TextureUploadVerdict CheckTextureUpload(const TextureUploadDesc& upload);
// The text a refusal is reported with.
EngineString DescribeTextureUploadRefusal(const TextureUploadDesc& upload, TextureUploadVerdict verdict);
