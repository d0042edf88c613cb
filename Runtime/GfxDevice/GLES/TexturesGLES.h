#pragma once

#include "Runtime/GfxDevice/GLES/GLEntryPoints.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstddef>
#include <cstdint>

// What the core and ES device keeps for each texture ID that reached it (the texture-ID map holds a pointer to
// it). The sizes are those of the last full upload, so that region uploads can be checked against the texture.
struct TextureGLES
{
    GLuint texture = 0;
    uint64_t lastShaderWriteTime = 0;
    int dimension = 2; // 2 2D, 3 3D, 4 cube
    bool native = false; // registered by a plug-in: the device never deletes it
    int width = 0;
    int height = 0;
    int depth = 0;
    int mipCount = 0;
    int format = 0; // as uploaded
    // A render texture's format and the internal format of its row (GL_NONE for other textures).
    int renderTextureFormat = -1;
    GLenum renderInternalFormat = GL_NONE;
};

// A sparse texture as GL reported it. Only levels below sparseLevelCount have pages of their own; the rest (the
// mip tail) is committed when the storage is made.
struct SparseTextureGLES
{
    int width = 0;
    int height = 0;
    int format = 0;
    int mipCount = 0;
    int tileWidth = 0;
    int tileHeight = 0;
    int sparseLevelCount = 0;
};

// The format actually uploaded for an engine format on the current context (formats GL lacks become RGBA32).
int GetUploadTextureFormatGLES(int format);

enum TextureUploadPathGLES
{
    kTextureUploadDirect = 0,
    kTextureUploadDecompress = 1,
    kTextureUploadConvert = 2,
};
TextureUploadPathGLES ChooseTextureUploadPath(int format, int uploadFormat);

// One level into RGBA32 rows of the level's own width; false (nothing written) for a short or foreign level.
bool DecompressDXTLevel(int format, int width, int height, const uint8_t* source, size_t sourceSize,
                        uint8_t* rgba);
// depth slices of width x height texels from one format into another; false when a format has no texel layout
// or the source holds fewer bytes than the level.
bool ConvertTextureLevel(int format, int uploadFormat, int width, int height, int depth, const uint8_t* source,
                         size_t sourceSize, uint8_t* destination);
