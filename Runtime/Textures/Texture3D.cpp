#include "Runtime/Textures/Texture3D.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TransferSlots.h"

#include <algorithm>
#include <vector>

namespace {
int HalfSide(int side, int mip)
{
    return std::max(side >> mip, 1);
}
} // namespace

Texture3D::Texture3D(int label, ObjectCreationMode mode) : Texture(label, mode), m_Data(kMemTexture)
{
}

Texture3D::~Texture3D()
{
    if (m_IsUploaded && HasGfxDevice())
        GetGfxDevice()->DeleteTexture(m_TexID);
}

void Texture3D::RegisterClass()
{
    RegisterDerivedClass<Texture3D, Texture>("Texture3D", false);
}

Texture3D* Texture3D::Create(int width, int height, int depth, int format, bool mipmaps)
{
    auto* volume = static_cast<Texture3D*>(ProduceObject(kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    if (volume && !volume->InitTexture(width, height, depth, format, mipmaps)) {
        DeleteObject(volume);
        return nullptr;
    }
    return volume;
}

bool Texture3D::InitTexture(int width, int height, int depth, int format, bool mipmaps)
{
    if (width <= 0 || height <= 0 || depth <= 0 || width > kMaxSize || height > kMaxSize || depth > kMaxSize) {
        ReportTextureError("Texture3D has out of range width / height / depth");
        return false;
    }
    if (!CanReadWriteTexels(format)) {
        ReportTextureError("Invalid texture format for Texture3D");
        return false;
    }
    const auto powerOfTwo = [](int value) { return (value & (value - 1)) == 0; };
    if (GetGpuCaps().npot < 2 && (!powerOfTwo(width) || !powerOfTwo(height) || !powerOfTwo(depth))) {
        ReportTextureError("Texture3D has non-power of two size");
        return false;
    }
    const int mipCount = mipmaps ? CalculateMipMapCount3D(width, height, depth) : 1;
    size_t total = 0;
    for (int mip = 0; mip < mipCount; ++mip)
        total += ComputeImageSize(HalfSide(width, mip), HalfSide(height, mip), format) * size_t(HalfSide(depth, mip));
    if (total > kMaxDataSize) {
        ReportTextureError("Texture3D is too large");
        return false;
    }
    m_Data.clear_dealloc();
    m_Data.resize_initialized(total, 0);
    if (m_Data.size() != total)
        return false;
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    m_MipCount = mipCount;
    SetTexelSize(1.0f / float(width), 1.0f / float(height));
    return true;
}

size_t Texture3D::LevelTexels(int mip) const
{
    return size_t(HalfSide(m_Width, mip)) * size_t(HalfSide(m_Height, mip)) * size_t(HalfSide(m_Depth, mip));
}

size_t Texture3D::LevelOffset(int mip) const
{
    size_t offset = 0;
    for (int level = 0; level < mip; ++level)
        offset += LevelTexels(level) * size_t(GetBytesPerPixel(m_Format));
    return offset;
}

bool Texture3D::CheckLevel(const void* colors, size_t count, int mip) const
{
    if (!colors)
        return false;
    if (m_Data.empty()) {
        ReportTextureError("Texture has no data");
        return false;
    }
    if (mip < 0 || mip >= m_MipCount) {
        ReportTextureError("Invalid mip level");
        return false;
    }
    if (count < LevelTexels(mip)) {
        ReportTextureError("Texture3D: the colour array is smaller than the mip level");
        return false;
    }
    return true;
}

bool Texture3D::GetPixels(ColorRGBAf* colors, size_t count, int mip) const
{
    return CheckLevel(colors, count, mip) &&
           ReadTexelsAsFloat(m_Data.data() + LevelOffset(mip), m_Format, colors, LevelTexels(mip));
}

bool Texture3D::GetPixels32(PackedColor32* colors, size_t count, int mip) const
{
    return CheckLevel(colors, count, mip) &&
           ConvertPixelRow(m_Data.data() + LevelOffset(mip), m_Format, colors, kTexFormatRGBA32, LevelTexels(mip));
}

bool Texture3D::SetPixels(size_t count, const ColorRGBAf* colors, int mip)
{
    return CheckLevel(colors, count, mip) &&
           WriteTexelsFromFloat(colors, m_Format, m_Data.data() + LevelOffset(mip), LevelTexels(mip));
}

bool Texture3D::SetPixels32(size_t count, const PackedColor32* colors, int mip)
{
    return CheckLevel(colors, count, mip) &&
           ConvertPixelRow(colors, kTexFormatRGBA32, m_Data.data() + LevelOffset(mip), m_Format, LevelTexels(mip));
}

void Texture3D::RebuildMipMaps()
{
    std::vector<ColorRGBAf> above(LevelTexels(0));
    std::vector<ColorRGBAf> below;
    ReadTexelsAsFloat(m_Data.data(), m_Format, above.data(), above.size());
    for (int mip = 1; mip < m_MipCount; ++mip) {
        const int sw = HalfSide(m_Width, mip - 1), sh = HalfSide(m_Height, mip - 1), sd = HalfSide(m_Depth, mip - 1);
        const int w = HalfSide(m_Width, mip), h = HalfSide(m_Height, mip), d = HalfSide(m_Depth, mip);
        below.assign(LevelTexels(mip), ColorRGBAf());
        for (int z = 0; z < d; ++z)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    ColorRGBAf sum;
                    for (int corner = 0; corner < 8; ++corner) {
                        const int sx = std::min(x * 2 + (corner & 1), sw - 1);
                        const int sy = std::min(y * 2 + ((corner >> 1) & 1), sh - 1);
                        const int sz = std::min(z * 2 + (corner >> 2), sd - 1);
                        const ColorRGBAf& c = above[(size_t(sz) * size_t(sh) + size_t(sy)) * size_t(sw) + size_t(sx)];
                        sum = ColorRGBAf(sum.r + c.r, sum.g + c.g, sum.b + c.b, sum.a + c.a);
                    }
                    below[(size_t(z) * size_t(h) + size_t(y)) * size_t(w) + size_t(x)] =
                        ColorRGBAf(sum.r * 0.125f, sum.g * 0.125f, sum.b * 0.125f, sum.a * 0.125f);
                }
        WriteTexelsFromFloat(below.data(), m_Format, m_Data.data() + LevelOffset(mip), below.size());
        std::swap(above, below);
    }
}

void Texture3D::Apply(bool updateMipmaps)
{
    if (m_Data.empty())
        return;
    if (updateMipmaps && m_MipCount > 1)
        RebuildMipMaps();
    UploadToGfxDevice();
}

void Texture3D::UnloadFromGfxDevice(bool)
{
    if (m_IsUploaded && HasGfxDevice())
        GetGfxDevice()->DeleteTexture(m_TexID);
    m_IsUploaded = false;
}

void Texture3D::UploadToGfxDevice()
{
    if (m_Data.empty() || !HasGfxDevice())
        return;
    GetGfxDevice()->UploadTexture3D(m_TexID, m_Data.data(), m_Data.size(), m_Width, m_Height, m_Depth, m_Format,
                                    m_MipCount, 0);
    m_IsUploaded = true;
    ApplySamplingSettings();
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(Texture3D)
