// Texture uploads of the legacy OpenGL device with sizes, formats, mip counts and flags from the input, the rest
// being the texel data (copied to a buffer of exactly its size). The device is made once on the machine's GL
// driver (SDL's offscreen driver); while an input runs, the image entry points are replaced by recorders that read
// every byte GL would read for the call's size, format and type under the device's unpack settings, so a level
// sent past its data shows, and that check a compressed image's size against its blocks.
#include "FuzzSupport.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLCaps.h"
#include "Runtime/GfxDevice/OpenGL/GfxDeviceGL.h"
#include "Runtime/GfxDevice/TextureFormats.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {
uint8_t g_Sink = 0;
size_t g_ImageCalls = 0;

void ReadAll(const void* pixels, size_t bytes)
{
    if (bytes > 0 && pixels == nullptr)
        __builtin_trap();
    const uint8_t* from = static_cast<const uint8_t*>(pixels);
    uint8_t sum = 0;
    for (size_t i = 0; i < bytes; ++i)
        sum = uint8_t(sum + from[i]);
    g_Sink = uint8_t(g_Sink ^ sum);
    ++g_ImageCalls;
}

size_t Components(GLenum format)
{
    switch (format) {
    case GL_ALPHA:
    case GL_RED:
        return 1;
    case GL_RG:
        return 2;
    case GL_RGB:
    case GL_BGR:
        return 3;
    case GL_RGBA:
    case GL_BGRA:
        return 4;
    default:
        __builtin_trap(); // the device sent a pixel format it has no row for
    }
}

size_t BytesPerPixel(GLenum format, GLenum type)
{
    switch (type) {
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_4_4_4_4_REV:
    case GL_UNSIGNED_SHORT_5_6_5:
    case GL_UNSIGNED_SHORT_5_5_5_1:
        return 2;
    case GL_UNSIGNED_INT_8_8_8_8:
    case GL_UNSIGNED_INT_10_10_10_2:
        return 4;
    case GL_UNSIGNED_BYTE:
        return Components(format);
    case GL_UNSIGNED_SHORT:
    case GL_HALF_FLOAT:
        return 2 * Components(format);
    case GL_FLOAT:
        return 4 * Components(format);
    default:
        __builtin_trap();
    }
}

// Sizes the device sends must be real sizes: positive and within what it accepts.
size_t Pixels(GLsizei width, GLsizei height, GLsizei depth = 1)
{
    if (width <= 0 || height <= 0 || depth <= 0 || width > 16384 || height > 16384)
        __builtin_trap();
    return size_t(width) * size_t(height) * size_t(depth);
}

void GLAPIENTRY RecordTexImage2D(GLenum, GLint, GLint, GLsizei width, GLsizei height, GLint, GLenum format, GLenum type,
                                 const void* pixels)
{
    ReadAll(pixels, Pixels(width, height) * BytesPerPixel(format, type));
}

void GLAPIENTRY RecordTexSubImage2D(GLenum, GLint, GLint, GLint, GLsizei width, GLsizei height, GLenum format,
                                    GLenum type, const void* pixels)
{
    ReadAll(pixels, Pixels(width, height) * BytesPerPixel(format, type));
}

void GLAPIENTRY RecordTexImage3D(GLenum, GLint, GLint, GLsizei width, GLsizei height, GLsizei depth, GLint,
                                 GLenum format, GLenum type, const void* pixels)
{
    ReadAll(pixels, Pixels(width, height, depth) * BytesPerPixel(format, type));
}

size_t BlockBytes(GLenum internal)
{
    switch (internal) {
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
    case GL_COMPRESSED_SRGB_S3TC_DXT1_EXT:
        return 8;
    case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT:
    case GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT:
    case GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT:
        return 16;
    default:
        __builtin_trap();
    }
}

void CheckCompressed(GLenum internal, GLsizei width, GLsizei height, GLsizei imageSize, const void* data)
{
    const size_t blocks = size_t((width + 3) / 4) * size_t((height + 3) / 4);
    if (Pixels(width, height) == 0 || size_t(imageSize) != blocks * BlockBytes(internal))
        __builtin_trap();
    ReadAll(data, size_t(imageSize));
}

void GLAPIENTRY RecordCompressedTexImage2D(GLenum, GLint, GLenum internal, GLsizei width, GLsizei height, GLint,
                                           GLsizei imageSize, const void* data)
{
    CheckCompressed(internal, width, height, imageSize, data);
}

void GLAPIENTRY RecordCompressedTexSubImage2D(GLenum, GLint, GLint, GLint, GLsizei width, GLsizei height,
                                              GLenum internal, GLsizei imageSize, const void* data)
{
    CheckCompressed(internal, width, height, imageSize, data);
}

GfxDeviceGL* Device()
{
    static GfxDeviceGL* s_Device = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        GetGpuCaps().Initialize();
        auto* device = static_cast<GfxDeviceGL*>(CreateGfxDeviceGL());
        if (!device)
            std::abort(); // no GL driver: nothing to fuzz
        SetRealGfxDevice(device);
        return device;
    }();
    return s_Device;
}

// Replaces the image entry points for one input and puts the driver's back afterwards.
class RecordedImages
{
public:
    RecordedImages() : m_Table(GetGLLegacyEntryPoints()), m_Saved(m_Table)
    {
        m_Table.TexImage2D = &RecordTexImage2D;
        m_Table.TexSubImage2D = &RecordTexSubImage2D;
        m_Table.TexImage3D = &RecordTexImage3D;
        m_Table.CompressedTexImage2DARB = &RecordCompressedTexImage2D;
        m_Table.CompressedTexSubImage2DARB = &RecordCompressedTexSubImage2D;
    }
    ~RecordedImages() { m_Table = m_Saved; }
    RecordedImages(const RecordedImages&) = delete;
    RecordedImages& operator=(const RecordedImages&) = delete;

private:
    GLLegacyEntryPoints& m_Table;
    GLLegacyEntryPoints m_Saved;
};

// Mostly small sides, at times the raw number, its negative or one far past any driver's limit.
int TakeSide(FuzzInput& input)
{
    const int value = int(input.TakeSize(0xFFFF));
    switch (input.TakeSize(3)) {
    case 0:
        return 1 + value % 64;
    case 1:
        return value;
    case 2:
        return -value;
    default:
        return value << 15;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    GfxDeviceGL* device = Device();
    FuzzInput input(data, size);
    const size_t call = input.TakeSize(3);
    const int format = int(input.TakeSize(63));
    const int width = TakeSide(input), height = TakeSide(input);
    const int mipCount = int(input.TakeSize(40)) - 4;
    const uint32_t flags = uint32_t(input.TakeSize(7));
    const int colorSpace = int(input.TakeSize(3));
    const int usageMode = int(input.TakeSize(3));
    GetGpuCaps().hasS3TCCompression = input.TakeFlag();
    const int extra = int(input.TakeSize(0xFFFF)) - 8; // depth, face stride or sub-rectangle corner
    const std::vector<uint8_t> texels(input.Rest(), input.Rest() + input.RestSize());

    const TextureID id = device->CreateTextureID();
    {
        RecordedImages recorded;
        switch (call) {
        case 0:
            device->UploadTexture2D(id, 2, texels.data(), texels.size(), width, height, format, mipCount, flags,
                                    colorSpace, usageMode);
            break;
        case 1:
            device->UploadTextureCube(id, texels.data(), texels.size(), size_t(std::max(extra, 0)) * 16, width, format,
                                      mipCount, flags, colorSpace);
            break;
        case 2:
            device->UploadTexture3D(id, texels.data(), texels.size(), width, height, extra, format, mipCount, flags);
            break;
        default: {
            // A level first, then a rectangle of it from the same bytes.
            const uint8_t texel[4] = {};
            device->UploadTexture2D(id, 2, texel, sizeof(texel), 1, 1, kTexFormatRGBA32, 1, 0, 0, 0);
            device->UploadTextureSubData2D(id, texels.data(), texels.size(), mipCount, extra, extra / 3, width, height,
                                           format, colorSpace);
            break;
        }
        }
    }
    device->DeleteTexture(id);
    return 0;
}
