#include "Runtime/Textures/Texture2D.h"

#include "Runtime/Foundation/Math/PowerOfTwo.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/Image.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Textures/ScreenReadPermission.h"
#include "Runtime/Textures/Texture2DTransfer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {
bool IsPowerOfTwoSize(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

int WrapCoordinate(int value, int size, bool clamp)
{
    if (clamp)
        return std::clamp(value, 0, size - 1);
    const int wrapped = value % size;
    return wrapped < 0 ? wrapped + size : wrapped;
}

bool IsReadPixelsFormat(int format)
{
    return format == kTexFormatARGB32 || format == kTexFormatRGB24 || format == kTexFormatRGBAFloat ||
           format == kTexFormatRGBAHalf;
}

// Whether the device renders into the back buffer (no colour surface counts as the back buffer).
bool IsBackBufferActive(GfxDevice& device)
{
    const RenderSurface* surface = device.GetActiveRenderColorSurface(0);
    return surface == nullptr || surface->backBuffer != 0;
}

ColorRGBAf Lerp(const ColorRGBAf& a, const ColorRGBAf& b, float t)
{
    return ColorRGBAf(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t);
}

ColorRGBAf FromColor32(const PackedColor32& c)
{
    constexpr float kScale = 1.0f / 255.0f;
    return ColorRGBAf(c.r * kScale, c.g * kScale, c.b * kScale, c.a * kScale);
}

PackedColor32 ToColor32(const ColorRGBAf& c)
{
    auto byte = [](float v) { return uint8_t(ClampToUnit(v) * 255.0f + 0.5f); };
    return PackedColor32(byte(c.r), byte(c.g), byte(c.b), byte(c.a));
}

// One level from the one above: each texel the mean of the (up to) 2 x 2 texels it covers.
void DownsampleLevel(const ColorRGBAf* source, int sourceWidth, int sourceHeight, ColorRGBAf* destination, int width,
                     int height)
{
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int x0 = std::min(x * 2, sourceWidth - 1);
            const int x1 = std::min(x * 2 + 1, sourceWidth - 1);
            const int y0 = std::min(y * 2, sourceHeight - 1);
            const int y1 = std::min(y * 2 + 1, sourceHeight - 1);
            const ColorRGBAf& a = source[y0 * sourceWidth + x0];
            const ColorRGBAf& b = source[y0 * sourceWidth + x1];
            const ColorRGBAf& c = source[y1 * sourceWidth + x0];
            const ColorRGBAf& d = source[y1 * sourceWidth + x1];
            destination[y * width + x] = ColorRGBAf((a.r + b.r + c.r + d.r) * 0.25f, (a.g + b.g + c.g + d.g) * 0.25f,
                                                    (a.b + b.b + c.b + d.b) * 0.25f, (a.a + b.a + c.a + d.a) * 0.25f);
        }
    }
}
// The levels of a chain copied into the corner at texture coordinate 0 of a larger chain, the last column and row
// of texels (or blocks) repeated into the padding so that filtering at the used edge stays clean.
std::vector<uint8_t> PadLevels(const uint8_t* source, int format, int width, int height, int paddedWidth,
                               int paddedHeight, int mipCount)
{
    const int unit = GetFormatBlockAlignment(format);
    const size_t unitBytes = ComputeRowBytes(1, format);
    std::vector<uint8_t> padded(ComputeMipChainSize(paddedWidth, paddedHeight, format, mipCount));
    uint8_t* out = padded.data();
    for (int level = 0; level < mipCount; ++level) {
        const int columns = (width + unit - 1) / unit, rows = (height + unit - 1) / unit;
        const int paddedColumns = (paddedWidth + unit - 1) / unit, paddedRows = (paddedHeight + unit - 1) / unit;
        const size_t rowBytes = size_t(columns) * unitBytes, paddedRowBytes = size_t(paddedColumns) * unitBytes;
        for (int row = 0; row < paddedRows; ++row) {
            const uint8_t* in = source + size_t(std::min(row, rows - 1)) * rowBytes;
            uint8_t* line = out + size_t(row) * paddedRowBytes;
            std::memcpy(line, in, rowBytes);
            for (int column = columns; column < paddedColumns; ++column)
                std::memcpy(line + size_t(column) * unitBytes, in + rowBytes - unitBytes, unitBytes);
        }
        source += AdvanceMipLevel(format, width, height);
        out += AdvanceMipLevel(format, paddedWidth, paddedHeight);
    }
    return padded;
}
} // namespace

Texture2D::Texture2D(int label, ObjectCreationMode mode) : Texture(label, mode)
{
}

bool Texture2D::CheckLevel(int mip) const
{
    if (!m_TexData) {
        ReportTextureError("Unable to retrieve image reference");
        return false;
    }
    if (mip < 0 || mip >= m_TexData->GetMipCount()) {
        ReportTextureError("Invalid mip level");
        return false;
    }
    return true;
}

Texture2D::~Texture2D()
{
    if (m_IsUploaded && HasGfxDevice())
        GetGfxDevice()->DeleteTexture(m_TexID);
    if (m_TexData)
        m_TexData->Release();
}

void Texture2D::RegisterClass()
{
    RegisterDerivedClass<Texture2D, Texture>("Texture2D", false);
}

void Texture2D::AwakeAfterLoad(int)
{
    UploadTexture();
}

int64_t Texture2D::GetRuntimeMemorySize() const
{
    return m_TexData ? int64_t(m_TexData->GetDataSize()) : 0;
}

bool Texture2D::CanUseAtOwnSize() const
{
    if (IsPowerOfTwoSize(m_Width) && IsPowerOfTwoSize(m_Height))
        return true;
    const int npot = GetGpuCaps().npot;
    return npot == 2 || (npot == 1 && !HasMipLevels());
}

bool Texture2D::IsHeldPadded() const
{
    const int format = GetTextureFormat();
    return !CanUseAtOwnSize() && !IsCrunchTextureFormat(format) && GetFormatBlockAlignment(format) <= 4;
}

int Texture2D::GetStoredWidth() const
{
    return IsHeldPadded() ? int(NextPowerOfTwo(uint32_t(m_Width))) : m_Width;
}

int Texture2D::GetStoredHeight() const
{
    return IsHeldPadded() ? int(NextPowerOfTwo(uint32_t(m_Height))) : m_Height;
}

bool Texture2D::InitTexture(int width, int height, int format, int flags, int imageCount, int mipCount,
                            intptr_t nativeTexture)
{
    if (width <= 0 || height <= 0 || width > kMaxTextureSize || height > kMaxTextureSize) {
        ReportTextureError("Texture has out of range width / height");
        return false;
    }
    if (!IsKnownTextureFormat(format)) {
        ReportTextureError("TextureFormat is invalid!");
        return false;
    }
    const int fullChain = CalculateMipMapCount3D(width, height, 1);
    if (mipCount < 0)
        mipCount = (flags & kMipmapMask) ? fullChain : 1;
    mipCount = std::clamp(mipCount, 1, fullChain);
    TextureImageData* data = TextureImageData::Create(width, height, format, mipCount, imageCount);
    if (!data) {
        ReportTextureError(FormatString("Failed to create texture because of invalid parameters (%dx%d, format %d)",
                                        width, height, format));
        return false;
    }
    DropImageData();
    m_TexData = data;
    m_Width = width;
    m_Height = height;
    m_TextureFormat = format;
    m_MipCount = mipCount;
    m_ImageCount = imageCount;
    SetTexelSize(1.0f / float(width), 1.0f / float(height));
    if (nativeTexture != 0 && HasGfxDevice()) {
        GetGfxDevice()->RegisterNativeTexture(m_TexID, reinterpret_cast<void*>(nativeTexture), 0);
        m_IsUploaded = true;
    }
    return true;
}

int Texture2D::GetTextureFormat() const
{
    if (m_TexData)
        return m_TexData->GetFormat();
    return m_TextureFormat == -1 ? kTexFormatARGB32 : m_TextureFormat;
}

int Texture2D::CountMipmaps() const
{
    return HasMipLevels() ? CalculateMipMapCount3D(GetStoredWidth(), GetStoredHeight(), 1) : 1;
}

void Texture2D::UnshareTextureData()
{
    if (!m_TexData || m_TexData->GetRefCount() == 1)
        return;
    TextureImageData* copy = m_TexData->Clone();
    if (!copy)
        return;
    m_TexData->Release();
    m_TexData = copy;
}

bool Texture2D::GetWritableImage(int image, int mip, TextureImageView& view)
{
    if (!m_TexData || image < 0 || image >= m_TexData->GetImageCount() || mip < 0 || mip >= m_TexData->GetMipCount())
        return false;
    UnshareTextureData();
    view.width = m_TexData->GetLevelWidth(mip);
    view.height = m_TexData->GetLevelHeight(mip);
    view.format = m_TexData->GetFormat();
    view.rowBytes = ComputeRowBytes(view.width, view.format);
    view.data = m_TexData->GetLevelData(image, mip);
    return true;
}

void Texture2D::DropImageData()
{
    if (m_TexData)
        m_TexData->Release();
    m_TexData = nullptr;
}

void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    if (makeNoLongerReadable) {
        m_IsReadable = false;
        m_IsUnreloadable = true;
    }
    if (IsCompressedTextureFormat(GetTextureFormat()) || !updateMipmaps)
        UpdateImageDataDontTouchMipmap();
    else
        UpdateImageData();
}

void Texture2D::UpdateImageData()
{
    RebuildMipMap();
    UploadTexture();
}

void Texture2D::UpdateImageDataDontTouchMipmap()
{
    UploadTexture();
}

void Texture2D::RebuildMipMap()
{
    if (!m_TexData || m_TexData->GetMipCount() <= 1)
        return;
    const int format = m_TexData->GetFormat();
    if (IsCompressedTextureFormat(format)) {
        ReportTextureError("Rebuilding mipmaps of compressed textures is not supported");
        return;
    }
    if (!CanReadWriteTexels(format))
        return;
    UnshareTextureData();
    const int width = m_TexData->GetWidth();
    const int height = m_TexData->GetHeight();
    std::vector<ColorRGBAf> above(size_t(width) * size_t(height));
    std::vector<ColorRGBAf> below(above.size());
    for (int image = 0; image < m_TexData->GetImageCount(); ++image) {
        ReadTexelsAsFloat(m_TexData->GetLevelData(image, 0), format, above.data(), above.size());
        for (int mip = 1; mip < m_TexData->GetMipCount(); ++mip) {
            const int w = m_TexData->GetLevelWidth(mip);
            const int h = m_TexData->GetLevelHeight(mip);
            DownsampleLevel(above.data(), m_TexData->GetLevelWidth(mip - 1), m_TexData->GetLevelHeight(mip - 1),
                            below.data(), w, h);
            WriteTexelsFromFloat(below.data(), format, m_TexData->GetLevelData(image, mip), size_t(w) * size_t(h));
            std::swap(above, below);
        }
    }
}

void Texture2D::UploadTexture()
{
    if (!m_TexData || !HasGfxDevice())
        return;
    GfxDevice& device = *GetGfxDevice();
    const int format = m_TexData->GetFormat();
    const int mipCount = m_TexData->GetMipCount();
    // The limit drops top levels only while one level is left.
    const int skip = std::clamp(GetMasterTextureLimit(), 0, mipCount - 1);
    int width = m_TexData->GetWidth();
    int height = m_TexData->GetHeight();
    size_t skipped = 0;
    for (int level = 0; level < skip; ++level)
        skipped += AdvanceMipLevel(format, width, height);
    const size_t imageBytes = m_TexData->GetImageSize() - skipped;
    if (GetDimension() == kTexDimCube) {
        // Faces are stored one after another, each with its levels; the device wants them without the skipped
        // levels.
        std::vector<uint8_t> faces(imageBytes * size_t(m_TexData->GetImageCount()));
        for (int face = 0; face < m_TexData->GetImageCount(); ++face)
            std::memcpy(faces.data() + imageBytes * size_t(face), m_TexData->GetImageData(face) + skipped, imageBytes);
        device.UploadTextureCube(m_TexID, faces.data(), faces.size(), imageBytes, width, format, mipCount - skip, 0,
                                 GetActiveTextureColorSpace());
    } else if (IsHeldPadded()) {
        // From the pixels' own size (the stored size follows it), so that the padded chain always holds them.
        int paddedWidth = int(NextPowerOfTwo(uint32_t(m_TexData->GetWidth())));
        int paddedHeight = int(NextPowerOfTwo(uint32_t(m_TexData->GetHeight())));
        for (int level = 0; level < skip; ++level)
            AdvanceMipLevel(format, paddedWidth, paddedHeight);
        const std::vector<uint8_t> padded = PadLevels(m_TexData->GetData() + skipped, format, width, height,
                                                      paddedWidth, paddedHeight, mipCount - skip);
        device.UploadTexture2D(m_TexID, kTexDim2D, padded.data(), padded.size(), paddedWidth, paddedHeight, format,
                               mipCount - skip, 0, GetActiveTextureColorSpace(), m_LightmapFormat);
    } else {
        device.UploadTexture2D(m_TexID, kTexDim2D, m_TexData->GetData() + skipped, imageBytes, width, height, format,
                               mipCount - skip, 0, GetActiveTextureColorSpace(), m_LightmapFormat);
    }
    m_IsUploaded = true;
    ApplySamplingSettings();
    if (!m_IsReadable)
        DropImageData();
}

void Texture2D::UnloadFromGfxDevice(bool forced)
{
    if (m_IsUnreloadable && !forced)
        return;
    if (m_IsUploaded && HasGfxDevice())
        GetGfxDevice()->DeleteTexture(m_TexID);
    m_IsUploaded = false;
}

void Texture2D::UploadToGfxDevice()
{
    if (m_IsUnreloadable)
        return;
    UploadTexture();
}

ColorRGBAf Texture2D::ReadTexel(int image, int mip, int x, int y) const
{
    const int format = m_TexData->GetFormat();
    const int width = m_TexData->GetLevelWidth(mip);
    const uint8_t* texel = m_TexData->GetLevelData(image, mip) +
                           (size_t(y) * size_t(width) + size_t(x)) * size_t(GetBytesPerPixel(format));
    ColorRGBAf color;
    ReadTexelsAsFloat(texel, format, &color, 1);
    return color;
}

ColorRGBAf Texture2D::GetPixel(int image, int x, int y) const
{
    if (image < 0 || image >= m_ImageCount) {
        ReportTextureError(
            FormatString("GetPixel called on an undefined image (valid values are 0 - %d", m_ImageCount - 1));
        return ColorRGBAf(0, 0, 0, 0);
    }
    if (!m_TexData || !CanReadWriteTexels(m_TexData->GetFormat()))
        return ColorRGBAf(1, 1, 1, 1);
    const bool clamp = m_TextureSettings.m_WrapMode == kTexWrapClamp;
    return ReadTexel(image, 0, WrapCoordinate(x, m_TexData->GetWidth(), clamp),
                     WrapCoordinate(y, m_TexData->GetHeight(), clamp));
}

void Texture2D::SetPixel(int image, int x, int y, const ColorRGBAf& color)
{
    if (image < 0 || image >= m_ImageCount) {
        ReportTextureError(
            FormatString("SetPixel called on an undefined image (valid values are 0 - %d", m_ImageCount - 1));
        return;
    }
    if (!m_TexData) {
        ReportTextureError("Unable to retrieve image reference");
        return;
    }
    const int format = m_TexData->GetFormat();
    if (!CanReadWriteTexels(format)) {
        ReportTextureError("Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float "
                           "formats");
        return;
    }
    if (x < 0 || y < 0 || x >= m_TexData->GetWidth() || y >= m_TexData->GetHeight())
        return;
    UnshareTextureData();
    uint8_t* texel = m_TexData->GetLevelData(image, 0) +
                     (size_t(y) * size_t(m_TexData->GetWidth()) + size_t(x)) * size_t(GetBytesPerPixel(format));
    WriteTexelsFromFloat(&color, format, texel, 1);
}

ColorRGBAf Texture2D::GetPixelBilinear(int image, float u, float v) const
{
    if (image < 0 || image >= m_ImageCount) {
        ReportTextureError(
            FormatString("GetPixelBilinear called on an undefined image (valid values are 0 - %d", m_ImageCount - 1));
        return ColorRGBAf(0, 0, 0, 0);
    }
    if (!m_TexData || !CanReadWriteTexels(m_TexData->GetFormat()) || !std::isfinite(u) || !std::isfinite(v))
        return ColorRGBAf(1, 1, 1, 1);
    const bool clamp = m_TextureSettings.m_WrapMode == kTexWrapClamp;
    // Texel centres sit at half coordinates; far-out coordinates are brought into one period (or clamped) first
    // so that they stay inside int range.
    auto place = [clamp](float coordinate, int size, int& first, int& second, float& fraction) {
        float texel = coordinate * float(size) - 0.5f;
        texel = clamp ? std::clamp(texel, -1.0f, float(size)) : std::fmod(texel, float(size));
        const float whole = std::floor(texel);
        fraction = texel - whole;
        first = WrapCoordinate(int(whole), size, clamp);
        second = WrapCoordinate(int(whole) + 1, size, clamp);
    };
    int x0, x1, y0, y1;
    float tx, ty;
    place(u, m_TexData->GetWidth(), x0, x1, tx);
    place(v, m_TexData->GetHeight(), y0, y1, ty);
    const ColorRGBAf top = Lerp(ReadTexel(image, 0, x0, y0), ReadTexel(image, 0, x1, y0), tx);
    const ColorRGBAf bottom = Lerp(ReadTexel(image, 0, x0, y1), ReadTexel(image, 0, x1, y1), tx);
    return Lerp(top, bottom, ty);
}

bool Texture2D::CheckBlock(const char* operation, int x, int y, int width, int height, int mip, int image) const
{
    if (image < 0 || image >= m_ImageCount) {
        ReportTextureError(
            FormatString("%s called on an undefined image (valid values are 0 - %d", operation, m_ImageCount - 1));
        return false;
    }
    if (!CheckLevel(mip))
        return false;
    if (!CanReadWriteTexels(m_TexData->GetFormat())) {
        ReportTextureError("Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float "
                           "formats");
        return false;
    }
    const int levelWidth = m_TexData->GetLevelWidth(mip);
    const int levelHeight = m_TexData->GetLevelHeight(mip);
    if (x < 0 || y < 0 || width < 0 || height < 0 || x > levelWidth - width || y > levelHeight - height) {
        ReportTextureError(FormatString("Texture rectangle is out of bounds (%d, %d, %d x %d in %d x %d)", x, y, width,
                                        height, levelWidth, levelHeight));
        return false;
    }
    return true;
}

bool Texture2D::SetPixels(int x, int y, int width, int height, int count, const ColorRGBAf* colors, int mip, int image)
{
    if (width == 0 || height == 0)
        return true;
    if (!CheckBlock("SetPixels", x, y, width, height, mip, image))
        return false;
    if (!colors || int64_t(count) < int64_t(width) * height) {
        ReportTextureError("SetPixels: not enough colors for the block");
        return false;
    }
    UnshareTextureData();
    const int format = m_TexData->GetFormat();
    const size_t rowBytes = ComputeRowBytes(m_TexData->GetLevelWidth(mip), format);
    const size_t texelBytes = size_t(GetBytesPerPixel(format));
    uint8_t* level = m_TexData->GetLevelData(image, mip);
    for (int row = 0; row < height; ++row)
        WriteTexelsFromFloat(colors + size_t(row) * size_t(width), format,
                             level + size_t(y + row) * rowBytes + size_t(x) * texelBytes, size_t(width));
    return true;
}

bool Texture2D::GetPixels(int x, int y, int width, int height, int mip, ColorRGBAf* colors, int image) const
{
    if (width == 0 || height == 0)
        return true;
    if (!colors)
        return false;
    if (!CheckBlock("GetPixels", x, y, width, height, mip, image))
        return false;
    const int format = m_TexData->GetFormat();
    const size_t rowBytes = ComputeRowBytes(m_TexData->GetLevelWidth(mip), format);
    const size_t texelBytes = size_t(GetBytesPerPixel(format));
    const uint8_t* level = m_TexData->GetLevelData(image, mip);
    for (int row = 0; row < height; ++row)
        ReadTexelsAsFloat(level + size_t(y + row) * rowBytes + size_t(x) * texelBytes, format,
                          colors + size_t(row) * size_t(width), size_t(width));
    return true;
}

namespace {
// RGBA32 texels are Color32s as stored: a checked block moves row by row without the float round trip.
void CopyRGBA32Rows(TextureImageData& data, int x, int y, int width, int height, int mip, PackedColor32* colors,
                    bool intoTexture)
{
    const size_t rowBytes = ComputeRowBytes(data.GetLevelWidth(mip), kTexFormatRGBA32);
    const size_t spanBytes = size_t(width) * sizeof(PackedColor32);
    uint8_t* level = data.GetLevelData(0, mip);
    for (int row = 0; row < height; ++row) {
        uint8_t* texels = level + size_t(y + row) * rowBytes + size_t(x) * sizeof(PackedColor32);
        PackedColor32* block = colors + size_t(row) * size_t(width);
        if (intoTexture)
            std::memcpy(texels, block, spanBytes);
        else
            std::memcpy(block, texels, spanBytes);
    }
}
} // namespace

bool Texture2D::GetPixels32Block(int x, int y, int width, int height, int mip, PackedColor32* colors) const
{
    // The block is checked before its scratch copy is sized by it.
    if (width == 0 || height == 0)
        return true;
    if (!colors || !CheckBlock("GetPixels32", x, y, width, height, mip, 0))
        return false;
    if (m_TexData->GetFormat() == kTexFormatRGBA32) {
        CopyRGBA32Rows(*m_TexData, x, y, width, height, mip, colors, false);
        return true;
    }
    std::vector<ColorRGBAf> block(size_t(std::max(width, 0)) * size_t(std::max(height, 0)));
    if (!GetPixels(x, y, width, height, mip, block.data(), 0))
        return false;
    for (size_t i = 0; i < block.size(); ++i)
        colors[i] = ToColor32(block[i]);
    return true;
}

bool Texture2D::GetPixels32(int mip, PackedColor32* colors, int count) const
{
    if (!colors || !CheckLevel(mip))
        return false;
    const int width = m_TexData->GetLevelWidth(mip);
    const int height = m_TexData->GetLevelHeight(mip);
    if (width <= 0 || height <= 0) {
        ReportTextureError(FormatString("GetPixels32 called on a degenerate image (dimensions %dx%d)", width, height));
        return false;
    }
    if (int64_t(count) < int64_t(width) * height) {
        ReportTextureError(FormatString(
            "GetPixels32 failed: insufficent pixel buffer size (%d), must be at least %d x %d", count, width, height));
        return false;
    }
    return GetPixels32Block(0, 0, width, height, mip, colors);
}

bool Texture2D::SetPixels32Block(int x, int y, int width, int height, int mip, const PackedColor32* colors)
{
    if (width == 0 || height == 0)
        return true;
    if (!colors || !CheckBlock("SetPixels32", x, y, width, height, mip, 0))
        return false;
    if (m_TexData->GetFormat() == kTexFormatRGBA32) {
        UnshareTextureData();
        CopyRGBA32Rows(*m_TexData, x, y, width, height, mip, const_cast<PackedColor32*>(colors), true);
        return true;
    }
    std::vector<ColorRGBAf> block(size_t(std::max(width, 0)) * size_t(std::max(height, 0)));
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = FromColor32(colors[i]);
    return SetPixels(x, y, width, height, int(std::min<size_t>(block.size(), INT32_MAX)), block.data(), mip, 0);
}

bool Texture2D::SetPixels32(int mip, const PackedColor32* colors, int count)
{
    if (!colors || !CheckLevel(mip))
        return false;
    const int width = m_TexData->GetLevelWidth(mip);
    const int height = m_TexData->GetLevelHeight(mip);
    if (int64_t(count) < int64_t(width) * height) {
        ReportTextureError("SetPixels32: not enough colors for the level");
        return false;
    }
    return SetPixels32Block(0, 0, width, height, mip, colors);
}

bool Texture2D::Resize(int width, int height, int format, bool mipmaps)
{
    if (!m_IsReadable) {
        ReportTextureError("Texture is not readable.");
        return false;
    }
    if (IsCompressedTextureFormat(format)) {
        ReportTextureError("Can't resize to a compressed texture format");
        return false;
    }
    return InitTexture(width, height, format, mipmaps ? kMipmapMask : 0, 1, -1, 0);
}

void Texture2D::ReadPixels(int image, int x, int y, int width, int height, int destX, int destY, bool flip,
                           bool computeMipMap)
{
    if (image < 0 || image >= m_ImageCount) {
        ReportTextureError(
            FormatString("ReadPixels called on undefined image %d (valid values are 0 - %d", image, m_ImageCount - 1));
        return;
    }
    if (!m_TexData || image >= m_TexData->GetImageCount()) {
        ReportTextureError("Unable to retrieve image reference");
        return;
    }
    const int format = m_TexData->GetFormat();
    if (!IsReadPixelsFormat(format)) {
        ReportTextureError(
            "Unsupported texture format for ReadPixels - needs to be ARGB32, RGB24, RGBAFloat or RGBAHalf");
        return;
    }
    if (width < 0 || height < 0) {
        ReportTextureError("Negative read pixels rectangle width|height");
        return;
    }
    const int textureWidth = m_TexData->GetWidth();
    const int textureHeight = m_TexData->GetHeight();
    if (destX < 0 || destY < 0 || destX >= textureWidth || destY >= textureHeight) {
        ReportTextureError("Trying to read pixels out of bounds");
        return;
    }
    if (!HasGfxDevice())
        return;
    GfxDevice& device = *GetGfxDevice();
    if (IsBackBufferActive(device)) {
        if (!device.IsInsideFrame()) {
            ReportTextureError(
                "ReadPixels was called to read pixels from system frame buffer, while not inside drawing frame.");
            return;
        }
        if (const char* denied = ScreenReadPermission::CheckReadScreen()) {
            ReportTextureError(denied);
            return;
        }
    }
    width = std::min(width, textureWidth - destX);
    height = std::min(height, textureHeight - destY);
    if (width == 0 || height == 0)
        return;
    UnshareTextureData();
    const int rowBytes = int(ComputeRowBytes(textureWidth, format));
    ImageBuffer level(textureWidth, textureHeight, rowBytes, format, m_TexData->GetLevelData(image, 0));
    if (!device.ReadbackImage(level, x, y, width, height, destX, destY))
        return;
    if (flip) {
        // Only the copied columns: the rest of each row keeps its place.
        const size_t offset = size_t(destX) * size_t(GetBytesPerPixel(format));
        const size_t span = size_t(width) * size_t(GetBytesPerPixel(format));
        for (int top = destY, bottom = destY + height - 1; top < bottom; ++top, --bottom)
            std::swap_ranges(level.GetRowPtr(top) + offset, level.GetRowPtr(top) + offset + span,
                             level.GetRowPtr(bottom) + offset);
    }
    if (computeMipMap)
        UpdateImageData();
}

bool Texture2D::LoadRawTextureData(const uint8_t* bytes, size_t count)
{
    if (!bytes || count == 0)
        return false;
    if (IsCrunchTextureFormat(GetTextureFormat())) {
        // Crunched data has no fixed size: the buffer becomes the image.
        const int format = GetTextureFormat();
        TextureImageData* data =
            TextureImageData::Create(std::max(m_Width, 1), std::max(m_Height, 1), format, 1, 1, count);
        if (!data)
            return false;
        DropImageData();
        m_TexData = data;
        m_MipCount = 1;
        std::memcpy(m_TexData->GetData(), bytes, count);
        return true;
    }
    if (!m_TexData || m_TexData->GetDataSize() > count)
        return false;
    UnshareTextureData();
    std::memcpy(m_TexData->GetData(), bytes, m_TexData->GetDataSize());
    return true;
}

bool Texture2D::AcceptStoredLayout(int width, int height, int format, int mipCount, int imageCount,
                                   int completeImageSize, uint32_t dataSize)
{
    DropImageData();
    m_Width = m_Height = 0;
    m_MipCount = 1;
    m_ImageCount = GetDimension() == kTexDimCube ? 6 : 1;
    m_TextureFormat = -1;
    // Checked before anything is allocated: every figure must agree with the byte count.
    const bool sizeValid = width > 0 && height > 0 && width <= kMaxTextureSize && height <= kMaxTextureSize;
    const bool countsValid = sizeValid && IsKnownTextureFormat(format) && mipCount >= 1 &&
                             mipCount <= CalculateMipMapCount3D(width, height, 1) && imageCount == m_ImageCount;
    const uint64_t expected =
        countsValid ? uint64_t(ComputeMipChainSize(width, height, format, mipCount)) * uint64_t(imageCount) : 0;
    if (!countsValid) {
        ReportTextureError(FormatString("Texture '%s' refused: invalid size, format or counts (%dx%d, format %d, %d "
                                        "mip levels, %d images)",
                                        GetName(), width, height, format, mipCount, imageCount));
        return false;
    }
    if (expected != uint64_t(dataSize) || completeImageSize < 0 || uint64_t(completeImageSize) != expected) {
        ReportTextureError(FormatString("Texture '%s' refused: %dx%d, format %d, %d mip levels and %d images need "
                                        "%llu bytes of image data, %u are stored (%d recorded)",
                                        GetName(), width, height, format, mipCount, imageCount,
                                        static_cast<unsigned long long>(expected), dataSize, completeImageSize));
        return false;
    }
    m_TexData = TextureImageData::Create(width, height, format, mipCount, imageCount);
    if (!m_TexData)
        return false;
    m_Width = width;
    m_Height = height;
    m_TextureFormat = format;
    m_MipCount = mipCount;
    SetTexelSize(1.0f / float(width), 1.0f / float(height));
    // An unreadable texture drops its pixels once uploaded; nothing could send them again after a reload.
    m_IsUnreloadable = !m_IsReadable;
    return true;
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(Texture2D)
