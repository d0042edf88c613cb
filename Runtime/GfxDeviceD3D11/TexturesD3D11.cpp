#include "Runtime/GfxDeviceD3D11/TexturesD3D11.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDeviceD3D11/D3D11Context.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <vector>

namespace {
TextureDecompressor g_Decompressor = nullptr;
uint64_t g_UploadedBytes = 0;
constexpr uint64_t kUploadFlushBytes = uint64_t(1) << 26;

// Adds staged bytes; every 64 MiB the context is flushed and the count starts again.
void CountUploadedBytes(uint64_t bytes)
{
    if (g_UploadedBytes + bytes < kUploadFlushBytes) {
        g_UploadedBytes += bytes;
        return;
    }
    g_UploadedBytes = 0;
    if (ID3D11DeviceContext* context = GetD3D11Context())
        context->Flush();
}

bool IsSRGBColorSpace(int colorSpace)
{
    return colorSpace == 1 || colorSpace == 2;
}

DXGI_FORMAT GdiFormat(DXGI_FORMAT format)
{
    if (format == DXGI_FORMAT_R8G8B8A8_UNORM)
        return DXGI_FORMAT_B8G8R8A8_UNORM;
    if (format == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB)
        return DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
    return format;
}

// Whether a level must be decompressed on the CPU before upload.
bool NeedsDecompression(int format, int usageMode, int colorSpace)
{
    if ((format >= 30 && format <= 36) || (format >= 45 && format <= 59))
        return true;
    if (IsCompressedDXTFormat(format))
        return !GetGpuCaps().hasS3TCCompression || usageMode != 0 || colorSpace == 2;
    return false;
}

// Bytes of one row of texels, or of blocks for block formats.
size_t UploadRowBytes(int width, int format)
{
    return ComputeRowBytes(width, format);
}

// Converts rows of texels into 8-bit RGBA (or BGRA) rows at the destination pitch.
void ConvertRows(const uint8_t* source, int format, int width, int height, uint8_t* destination, size_t pitch,
                 bool bgra)
{
    const size_t sourceRow = ComputeRowBytes(width, format);
    for (int row = 0; row < height; ++row) {
        uint8_t* out = destination + size_t(row) * pitch;
        if (!ConvertToRGBA32(source + size_t(row) * sourceRow, format, out, size_t(width)))
            std::memset(out, 0, size_t(width) * 4);
        if (bgra)
            for (int x = 0; x < width; ++x)
                std::swap(out[x * 4], out[x * 4 + 2]);
    }
}

UINT MipCountOf(ID3D11Resource* resource)
{
    if (resource->GetDimension() == ID3D11Resource::kTexture2D) {
        D3D11_TEXTURE2D_DESC desc;
        static_cast<ID3D11Texture2D*>(resource)->GetDesc(&desc);
        return desc.MipLevels;
    }
    if (resource->GetDimension() == ID3D11Resource::kTexture3D) {
        D3D11_TEXTURE3D_DESC desc;
        static_cast<ID3D11Texture3D*>(resource)->GetDesc(&desc);
        return desc.MipLevels;
    }
    return 0;
}
} // namespace

// Record pool.

TextureRecordPool::~TextureRecordPool()
{
    for (Block* block = m_First; block;) {
        Block* next = block->next;
        FreeWithLabel(block, kMemGfxDevice);
        block = next;
    }
}

TextureRecordPool::Block* TextureRecordPool::AddBlock()
{
    Block* block = static_cast<Block*>(AllocateWithLabel(sizeof(Block), kMemGfxDevice, 16, __FILE__, __LINE__));
    if (!block)
        return nullptr;
    std::memset(block, 0, sizeof(Block));
    for (int i = 0; i < kRecordsPerBlock - 1; ++i)
        *reinterpret_cast<uint8_t*>(&block->records[i]) = uint8_t(i + 1);
    block->firstFree = 0;
    block->freeCount = kRecordsPerBlock;
    Block** tail = &m_First;
    while (*tail)
        tail = &(*tail)->next;
    *tail = block;
    return block;
}

TextureD3D11* TextureRecordPool::Allocate()
{
    Block* block = m_Current && m_Current->freeCount ? m_Current : nullptr;
    for (Block* candidate = m_First; !block && candidate; candidate = candidate->next)
        if (candidate->freeCount)
            block = candidate;
    if (!block && !(block = AddBlock()))
        return nullptr;
    m_Current = block;
    TextureD3D11* record = &block->records[block->firstFree];
    block->firstFree = *reinterpret_cast<const uint8_t*>(record);
    --block->freeCount;
    std::memset(record, 0, sizeof(*record));
    return record;
}

bool TextureRecordPool::Contains(const Block* block, const TextureD3D11* record)
{
    return record >= block->records && record < block->records + kRecordsPerBlock;
}

void TextureRecordPool::Free(TextureD3D11* record)
{
    if (!record)
        return;
    if (!m_LastFreed || !Contains(m_LastFreed, record)) {
        m_LastFreed = nullptr;
        for (Block* block = m_First; block; block = block->next) {
            if (Contains(block, record)) {
                m_LastFreed = block;
                break;
            }
        }
        if (!m_LastFreed)
            return;
    }
    *reinterpret_cast<uint8_t*>(record) = m_LastFreed->firstFree;
    ++m_LastFreed->freeCount;
    m_LastFreed->firstFree = uint8_t(record - m_LastFreed->records);
}

int TextureRecordPool::GetBlockCount() const
{
    int count = 0;
    for (const Block* block = m_First; block; block = block->next)
        ++count;
    return count;
}

const TextureRecordPool::Block* TextureRecordPool::FindBlock(const TextureD3D11* record) const
{
    for (const Block* block = m_First; block; block = block->next)
        if (Contains(block, record))
            return block;
    return nullptr;
}

// Formats.

UploadFormat GetUploadFormat(int format)
{
    const int d = GetGpuCaps().d3d11FeatureLevelClass;
    switch (format) {
    case 1: {
        const DXGI_FORMAT f = d < 3 ? DXGI_FORMAT_R8G8B8A8_UNORM : DXGI_FORMAT_A8_UNORM;
        return {format, f, f};
    }
    case 2:
    case 3:
    case 4:
    case 5:
    case 7:
    case 8:
    case 13:
        return {format, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB};
    case 6:
        return {format, DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_UNKNOWN};
    case 9: {
        const DXGI_FORMAT f = d == 0 ? DXGI_FORMAT_R8G8B8A8_UNORM : DXGI_FORMAT_R16_UNORM;
        return {format, f, f};
    }
    case 10:
        return {format, DXGI_FORMAT_BC1_UNORM, DXGI_FORMAT_BC1_UNORM_SRGB};
    case 11:
        return {format, DXGI_FORMAT_BC2_UNORM, DXGI_FORMAT_BC2_UNORM_SRGB};
    case 12:
        return {format, DXGI_FORMAT_BC3_UNORM, DXGI_FORMAT_BC3_UNORM_SRGB};
    case 14:
        return {format, DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM};
    case 15:
        return {format, DXGI_FORMAT_R16_FLOAT, DXGI_FORMAT_UNKNOWN};
    case 16:
        return {format, DXGI_FORMAT_R16G16_FLOAT, DXGI_FORMAT_UNKNOWN};
    case 17:
        return {format, DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_UNKNOWN};
    case 18:
        return {format, DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_UNKNOWN};
    case 19:
        return {format, DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_UNKNOWN};
    case 20:
        return {format, DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_UNKNOWN};
    case 21:
        return {format, DXGI_FORMAT_G8R8_G8B8_UNORM, DXGI_FORMAT_G8R8_G8B8_UNORM};
    default:
        PrintToLog("Invalid argument passed to GetUploadFormat. Returning unknown\n");
        return {0, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN};
    }
}

bool IsUploadFormatSupported(ID3D11Device* device, int format)
{
    UINT support = 0;
    if (!device || FAILED(device->CheckFormatSupport(GetUploadFormat(format).linearFormat, &support)))
        return false;
    return (support & D3D11_FORMAT_SUPPORT_TEXTURE2D) != 0;
}

void SetTextureDecompressor(TextureDecompressor decompressor)
{
    g_Decompressor = decompressor;
}

// The store.

bool TexturesD3D11::SamplerLess::operator()(const SamplerDesc& a, const SamplerDesc& b) const
{
    return std::memcmp(&a, &b, sizeof(SamplerDesc)) < 0;
}

TexturesD3D11::TexturesD3D11() = default;

TexturesD3D11::~TexturesD3D11()
{
    for (const auto& [texture, owning] : m_Ids) {
        auto* record = static_cast<TextureD3D11*>(TextureIdMap::Find(texture));
        if (record && owning) {
            SafeRelease(record->uav);
            SafeRelease(record->srv);
            SafeRelease(record->resource);
        }
        if (record)
            TextureIdMap::Remove(texture);
    }
    for (auto& entry : m_Samplers)
        SafeRelease(entry.second);
}

uint64_t TexturesD3D11::GetUploadedByteCount()
{
    return g_UploadedBytes;
}

TextureD3D11* TexturesD3D11::CreateRecord(TextureID texture, ID3D11Resource* resource, ID3D11ShaderResourceView* srv)
{
    TextureD3D11* record = m_Pool.Allocate();
    if (!record)
        return nullptr;
    record->resource = resource;
    record->srv = srv;
    TextureIdMap::Update(texture, record);
    m_Ids[texture] = true;
    return record;
}

void TexturesD3D11::UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, size_t dataSize, int width,
                                    int height, int format, int mipCount, uint32_t uploadFlags, int usageMode,
                                    int colorSpace)
{
    if (dimension != 2) {
        ORBEL_ERROR("Incorrect texture dimension!");
        return;
    }
    if (width <= 0 || height <= 0)
        return;
    const bool decompress = NeedsDecompression(format, usageMode, colorSpace);
    const UploadFormat entry = GetUploadFormat(decompress ? kTexFormatRGBA32 : format);
    DXGI_FORMAT dxgiFormat = IsSRGBColorSpace(colorSpace) ? entry.sRGBFormat : entry.linearFormat;
    const bool gdi = (uploadFlags & 4) != 0;
    ID3D11Device* device = GetD3D11Device();

    auto* record = static_cast<TextureD3D11*>(TextureIdMap::Find(texture));
    if (!record && device) {
        D3D11_TEXTURE2D_DESC desc = {};
        desc.Width = UINT(width);
        desc.Height = UINT(height);
        desc.MipLevels = UINT(mipCount);
        desc.ArraySize = 1;
        desc.Format = dxgiFormat;
        desc.SampleDesc = {1, 0};
        desc.Usage = D3D11_USAGE_DEFAULT;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        if (gdi) {
            desc.BindFlags |= D3D11_BIND_RENDER_TARGET;
            desc.MiscFlags = D3D11_RESOURCE_MISC_GDI_COMPATIBLE;
            desc.Format = GdiFormat(desc.Format);
        }
        ID3D11Texture2D* created = nullptr;
        HRESULT hr = device->CreateTexture2D(&desc, nullptr, &created);
        ID3D11ShaderResourceView* view = nullptr;
        if (FAILED(hr)) {
            PrintToLog("d3d11: failed to create 2D texture id=%i w=%i h=%i mips=%i d3dfmt=%i [%x]\n", texture, width,
                       height, mipCount, int(desc.Format), unsigned(hr));
        } else {
            SetD3D11DebugName(created, FormatString("Texture2D-%d-%dx%d", texture, width, height).c_str());
            D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc = {desc.Format, D3D11_SRV_DIMENSION_TEXTURE2D, 0, UINT(-1), 0, 1};
            hr = device->CreateShaderResourceView(created, &viewDesc, &view);
            if (FAILED(hr))
                PrintToLog("d3d11: failed to create 2D texture view id=%i [%x]\n", texture, unsigned(hr));
            SetD3D11DebugName(view, FormatString("Texture2D-SRV-%d-%dx%d", texture, width, height).c_str());
        }
        record = CreateRecord(texture, created, view);
    }
    if (!record || !record->resource || !data)
        return;
    // A texture uploaded again keeps its first size: levels it does not have are not sent.
    const int levels = std::min(mipCount, int(MipCountOf(record->resource)));
    size_t offset = 0;
    for (int i = 0; i < levels; ++i) {
        const size_t levelBytes = ComputeImageSize(width, height, format);
        if (levelBytes > dataSize - std::min(offset, dataSize))
            break;
        UploadTextureLevelStaged(data + offset, format, width, height, decompress, record->resource, entry.linearFormat,
                                 usageMode, gdi, UINT(i));
        offset += levelBytes;
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
    }
}

void TexturesD3D11::UploadTextureLevelStaged(const uint8_t* data, int format, int width, int height, bool decompress,
                                             ID3D11Resource* destination, DXGI_FORMAT dxgiFormat, int usageMode,
                                             bool gdi, UINT subresource)
{
    (void)usageMode; // per-texel decodes of usage modes belong to the texture module
    ID3D11Device* device = GetD3D11Device();
    ID3D11DeviceContext* context = GetD3D11Context();
    if (!device || !context)
        return;
    if (gdi)
        dxgiFormat = GdiFormat(dxgiFormat);
    const bool dxt = IsCompressedDXTFormat(format);
    int stagingWidth = width;
    int stagingHeight = height;
    UINT stagingMips = 1;
    if (decompress) {
        stagingWidth = std::max(width, 4);
        stagingHeight = std::max(height, 4);
    } else if (dxt) {
        // A block-compressed texture cannot be smaller than a block: the level becomes the last of a chain.
        while (stagingWidth < 4 || stagingHeight < 4) {
            stagingWidth *= 2;
            stagingHeight *= 2;
            ++stagingMips;
        }
    }
    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = UINT(stagingWidth);
    desc.Height = UINT(stagingHeight);
    desc.MipLevels = stagingMips;
    desc.ArraySize = 1;
    desc.Format = decompress ? (gdi ? DXGI_FORMAT_B8G8R8A8_UNORM : DXGI_FORMAT_R8G8B8A8_UNORM) : dxgiFormat;
    desc.SampleDesc = {1, 0};
    desc.Usage = D3D11_USAGE_STAGING;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    ID3D11Texture2D* staging = nullptr;
    HRESULT hr = device->CreateTexture2D(&desc, nullptr, &staging);
    if (FAILED(hr)) {
        PrintToLog("d3d11: failed to create staging 2D texture w=%i h=%i d3dfmt=%i [%x]\n", width, height,
                   int(desc.Format), unsigned(hr));
        return;
    }
    const UINT lastLevel = stagingMips - 1;
    D3D11_MAPPED_SUBRESOURCE mapped;
    hr = context->Map(staging, lastLevel, D3D11_MAP_WRITE, 0, &mapped);
    if (FAILED(hr)) {
        PrintToLog("d3d11: failed to map staging 2D texture w=%i h=%i d3dfmt=%i [%x]\n", width, height,
                   int(desc.Format), unsigned(hr));
        staging->Release();
        return;
    }
    uint8_t* out = static_cast<uint8_t*>(mapped.pData);
    bool filled = true;
    if (decompress) {
        std::vector<uint8_t> rgba(size_t(stagingWidth) * size_t(stagingHeight) * 4);
        // The callers checked that the data holds the whole level.
        filled = g_Decompressor &&
                 g_Decompressor(data, ComputeImageSize(width, height, format), format, width, height, rgba.data());
        for (int row = 0; filled && row < stagingHeight; ++row)
            std::memcpy(out + size_t(row) * mapped.RowPitch, rgba.data() + size_t(row) * stagingWidth * 4,
                        size_t(stagingWidth) * 4);
    } else if (dxgiFormat == DXGI_FORMAT_R8G8B8A8_UNORM && format == kTexFormatR16) {
        ConvertRows(data, format, width, height, out, mapped.RowPitch, false);
    } else if (dxt || format == kTexFormatYUY2 || format == kTexFormatR16 || IsHalfTextureFormat(format) ||
               IsFloatTextureFormat(format)) {
        const size_t bytes = ComputeImageSize(width, height, format);
        const size_t rows = dxt ? size_t((std::max(height, 4) + 3) / 4) : size_t(height);
        const size_t rowBytes = std::min(bytes / rows, size_t(mapped.RowPitch));
        if (rows * mapped.RowPitch == bytes)
            std::memcpy(out, data, bytes);
        else
            for (size_t row = 0; row < rows; ++row)
                std::memcpy(out + row * mapped.RowPitch, data + row * (bytes / rows), rowBytes);
    } else if (dxgiFormat == DXGI_FORMAT_R8G8B8A8_UNORM || dxgiFormat == DXGI_FORMAT_B8G8R8A8_UNORM) {
        ConvertRows(data, format, width, height, out, mapped.RowPitch, dxgiFormat == DXGI_FORMAT_B8G8R8A8_UNORM);
    } else {
        const size_t rowBytes = std::min(ComputeRowBytes(width, format), size_t(mapped.RowPitch));
        for (int row = 0; row < height; ++row)
            std::memcpy(out + size_t(row) * mapped.RowPitch, data + size_t(row) * ComputeRowBytes(width, format),
                        rowBytes);
    }
    context->Unmap(staging, lastLevel);

    if (filled) {
        // Only what fits the destination's subresource is copied (a texture uploaded again keeps its size).
        UINT destinationWidth = UINT(width);
        UINT destinationHeight = UINT(height);
        if (destination->GetDimension() == ID3D11Resource::kTexture2D) {
            const auto& subresources = destination->GetSubresources();
            if (subresource < subresources.size()) {
                destinationWidth = subresources[subresource].width;
                destinationHeight = subresources[subresource].height;
            }
        }
        const bool clipped = destinationWidth < UINT(width) || destinationHeight < UINT(height);
        if (decompress || clipped) {
            D3D11_BOX box = {
                0, 0, 0, std::min(UINT(width), destinationWidth), std::min(UINT(height), destinationHeight), 1};
            context->CopySubresourceRegion(destination, subresource, 0, 0, 0, staging, lastLevel, &box);
        } else {
            context->CopySubresourceRegion(destination, subresource, 0, 0, 0, staging, lastLevel, nullptr);
        }
    }
    CountUploadedBytes(ComputeImageSize(stagingWidth, stagingHeight, format));
    staging->Release();
}

void TexturesD3D11::UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceDataSize,
                                      int size, int format, int mipCount, int colorSpace)
{
    const GpuCaps& caps = GetGpuCaps();
    if (caps.hasLowFeatureLevelWorkaroundA)
        mipCount = 1;
    const bool decompress = NeedsDecompression(format, 0, colorSpace);
    const int requestedSize = size;
    while (size > caps.maxCubeMapSize) {
        size /= 2;
        --mipCount;
    }
    if (mipCount < 1) {
        ORBEL_ERROR(FormatString("Failed to create cubemap because it is too large for the GPU.\n\tMax cubemap size "
                                 "supported by hardware: %d\n\tCubemap size: %d\nPossible solutions include enabling "
                                 "mip mapping on the cubemap or reducing cubemap resolution.",
                                 caps.maxCubeMapSize, requestedSize)
                        .c_str());
        return;
    }
    if (size <= 0)
        return;
    const UploadFormat entry = GetUploadFormat(decompress ? kTexFormatRGBA32 : format);
    const DXGI_FORMAT dxgiFormat = IsSRGBColorSpace(colorSpace) ? entry.sRGBFormat : entry.linearFormat;
    ID3D11Device* device = GetD3D11Device();
    auto* record = static_cast<TextureD3D11*>(TextureIdMap::Find(texture));
    if (!record && device) {
        D3D11_TEXTURE2D_DESC desc = {};
        desc.Width = desc.Height = UINT(size);
        desc.MipLevels = UINT(mipCount);
        desc.ArraySize = 6;
        desc.Format = dxgiFormat;
        desc.SampleDesc = {1, 0};
        desc.Usage = D3D11_USAGE_DEFAULT;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        desc.MiscFlags = D3D11_RESOURCE_MISC_TEXTURECUBE;
        ID3D11Texture2D* created = nullptr;
        HRESULT hr = device->CreateTexture2D(&desc, nullptr, &created);
        ID3D11ShaderResourceView* view = nullptr;
        if (FAILED(hr)) {
            PrintToLog("d3d11: failed to create Cube texture id=%i s=%i mips=%i d3dfmt=%i [%x]\n", texture, size,
                       mipCount, int(dxgiFormat), unsigned(hr));
        } else {
            SetD3D11DebugName(created, FormatString("TextureCube-%d-%dx%d", texture, size, size).c_str());
            D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc = {dxgiFormat, D3D11_SRV_DIMENSION_TEXTURECUBE, 0, UINT(-1), 0, 6};
            hr = device->CreateShaderResourceView(created, &viewDesc, &view);
            if (FAILED(hr))
                PrintToLog("d3d11: failed to create Cube texture view id=%i [%x]\n", texture, unsigned(hr));
            SetD3D11DebugName(view, FormatString("TextureCube-SRV-%d-%d", texture, size).c_str());
        }
        record = CreateRecord(texture, created, view);
    }
    if (!record || !record->resource || !data)
        return;
    const int existingMips = int(MipCountOf(record->resource));
    size_t skip = 0;
    for (int s = requestedSize; s > size; s /= 2)
        skip += ComputeImageSize(s, s, format);
    for (int face = 0; face < 6; ++face) {
        size_t offset = skip + size_t(face) * faceDataSize;
        int s = size;
        for (int i = 0; i < mipCount; ++i) {
            const size_t levelBytes = ComputeImageSize(s, s, format);
            if (offset > dataSize || levelBytes > dataSize - offset)
                break;
            if (i < existingMips)
                UploadTextureLevelStaged(data + offset, format, s, s, decompress, record->resource, entry.linearFormat,
                                         0, false, UINT(face * existingMips + i));
            offset += levelBytes;
            s = std::max(1, s / 2);
        }
    }
}

void TexturesD3D11::UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height,
                                    int depth, int format, int mipCount)
{
    if (GetGpuCaps().hasLowFeatureLevelWorkaroundB)
        mipCount = 1;
    if (width <= 0 || height <= 0 || depth <= 0)
        return;
    const UploadFormat entry = GetUploadFormat(format);
    ID3D11Device* device = GetD3D11Device();
    ID3D11DeviceContext* context = GetD3D11Context();
    auto* record = static_cast<TextureD3D11*>(TextureIdMap::Find(texture));
    if (!record && device) {
        D3D11_TEXTURE3D_DESC desc = {};
        desc.Width = UINT(width);
        desc.Height = UINT(height);
        desc.Depth = UINT(depth);
        desc.MipLevels = UINT(mipCount);
        desc.Format = entry.linearFormat;
        desc.Usage = D3D11_USAGE_DEFAULT;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        ID3D11Texture3D* created = nullptr;
        HRESULT hr = device->CreateTexture3D(&desc, nullptr, &created);
        ID3D11ShaderResourceView* view = nullptr;
        if (FAILED(hr)) {
            PrintToLog("d3d11: failed to create 3D texture id=%i s=%ix%ix%i mips=%i d3dfmt=%i [%x]\n", texture, width,
                       height, depth, mipCount, int(entry.linearFormat), unsigned(hr));
        } else {
            SetD3D11DebugName(created, FormatString("Texture3D-%d-%dx%dx%d", texture, width, height, depth).c_str());
            D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc = {
                entry.linearFormat, D3D11_SRV_DIMENSION_TEXTURE3D, 0, UINT(-1), 0, 1};
            hr = device->CreateShaderResourceView(created, &viewDesc, &view);
            if (FAILED(hr))
                PrintToLog("d3d11: failed to create 3D texture view id=%i [%x]\n", texture, unsigned(hr));
            SetD3D11DebugName(view, FormatString("Texture3D-SRV-%d-%dx%dx%d", texture, width, height, depth).c_str());
        }
        record = CreateRecord(texture, created, view);
    }
    if (!record || !record->resource || !data || !context)
        return;
    const bool convert = entry.linearFormat == DXGI_FORMAT_R8G8B8A8_UNORM;
    std::vector<uint8_t> converted;
    if (convert)
        converted.resize(size_t(width) * size_t(height) * size_t(depth) * 4);
    const int levels = std::min(mipCount, int(MipCountOf(record->resource)));
    size_t offset = 0;
    for (int i = 0; i < levels; ++i) {
        const size_t sliceBytes = ComputeImageSize(width, height, format);
        if (sliceBytes * size_t(depth) > dataSize - std::min(offset, dataSize))
            break;
        const uint8_t* level = data + offset;
        UINT rowPitch = UINT(UploadRowBytes(width, format));
        UINT depthPitch = UINT(height) * rowPitch;
        const void* source = level;
        if (convert) {
            for (int slice = 0; slice < depth; ++slice)
                if (!ConvertToRGBA32(level + size_t(slice) * sliceBytes, format,
                                     converted.data() + size_t(slice) * width * height * 4, size_t(width) * height))
                    std::memset(converted.data() + size_t(slice) * width * height * 4, 0, size_t(width) * height * 4);
            rowPitch = UINT(width) * 4;
            depthPitch = UINT(height) * rowPitch;
            source = converted.data();
        }
        context->UpdateSubresource(record->resource, UINT(i), nullptr, source, rowPitch, depthPitch);
        offset += sliceBytes * size_t(depth);
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
        depth = std::max(1, depth / 2);
    }
}

void TexturesD3D11::UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int mipLevel, int x,
                                           int y, int width, int height, int format)
{
    auto* record = static_cast<TextureD3D11*>(TextureIdMap::Find(texture));
    ID3D11DeviceContext* context = GetD3D11Context();
    if (!record || !record->resource || !context || !data || width <= 0 || height <= 0 || x < 0 || y < 0 ||
        mipLevel < 0 || ComputeImageSize(width, height, format) > dataSize)
        return;
    D3D11_BOX box = {UINT(x), UINT(y), 0, UINT(x + width), UINT(y + height), 1};
    // Block formats step by rows of blocks, not by texel rows.
    UINT pitch = UINT(UploadRowBytes(width, format));
    const void* source = data;
    std::vector<uint8_t> converted;
    if (GetUploadFormat(format).linearFormat == DXGI_FORMAT_R8G8B8A8_UNORM) {
        converted.resize(size_t(width) * size_t(height) * 4);
        ConvertRows(data, format, width, height, converted.data(), size_t(width) * 4, false);
        pitch = UINT(width) * 4;
        source = converted.data();
    }
    context->UpdateSubresource(record->resource, UINT(mipLevel), &box, source, pitch, 0);
}

void TexturesD3D11::DeleteTexture(TextureID texture)
{
    auto* record = static_cast<TextureD3D11*>(TextureIdMap::Find(texture));
    if (!record)
        return;
    auto owned = m_Ids.find(texture);
    if (owned != m_Ids.end() && owned->second) {
        SafeRelease(record->uav);
        SafeRelease(record->srv);
        SafeRelease(record->resource);
    }
    if (owned != m_Ids.end()) {
        m_Pool.Free(record);
        m_Ids.erase(owned);
    }
    TextureIdMap::Remove(texture);
}

TextureD3D11* TexturesD3D11::MakeNativeTextureRecord(ID3D11ShaderResourceView* view)
{
    TextureD3D11* record = m_Pool.Allocate();
    if (!record)
        return nullptr;
    record->srv = view;
    if (!view)
        return record;
    ID3D11Resource* resource = nullptr;
    view->GetResource(&resource);
    resource->Release();
    void* texture = nullptr;
    if (SUCCEEDED(resource->QueryInterface(IID_ID3D11Texture2D, &texture))) {
        record->resource = static_cast<ID3D11Texture2D*>(texture);
        record->resource->Release();
    }
    return record;
}

void TexturesD3D11::SetTextureFromNativeView(TextureID texture, ID3D11ShaderResourceView* view)
{
    auto* record = static_cast<TextureD3D11*>(TextureIdMap::Find(texture));
    if (record) {
        TextureD3D11* made = MakeNativeTextureRecord(view);
        if (!made)
            return;
        record->srv = made->srv;
        record->resource = made->resource;
        m_Pool.Free(made);
        return;
    }
    record = MakeNativeTextureRecord(view);
    if (!record)
        return;
    TextureIdMap::Update(texture, record);
    m_Ids[texture] = false;
}

void TexturesD3D11::AddRenderTextureRecord(TextureID texture, ID3D11Resource* resource, ID3D11ShaderResourceView* srv,
                                           ID3D11UnorderedAccessView* uav, uint8_t samplerFlags)
{
    if (texture == 0)
        return;
    RemoveRenderTextureRecord(texture);
    TextureD3D11* record = m_Pool.Allocate();
    if (!record)
        return;
    *record = {resource, srv, uav, {0.0f, 0, 0, 0, samplerFlags}};
    TextureIdMap::Update(texture, record);
    m_Ids[texture] = false;
}

void TexturesD3D11::RemoveRenderTextureRecord(TextureID texture)
{
    auto owned = m_Ids.find(texture);
    if (owned == m_Ids.end() || owned->second)
        return;
    if (auto* record = static_cast<TextureD3D11*>(TextureIdMap::Find(texture)))
        m_Pool.Free(record);
    TextureIdMap::Remove(texture);
    m_Ids.erase(owned);
}

// Binding and samplers.

void SetStageShaderResources(ID3D11DeviceContext* context, int shaderType, UINT slot, UINT count,
                             ID3D11ShaderResourceView* const* views)
{
    if (!context)
        return;
    switch (shaderType) {
    case 1:
        context->VSSetShaderResources(slot, count, views);
        break;
    case 2:
        context->PSSetShaderResources(slot, count, views);
        break;
    case 3:
        context->GSSetShaderResources(slot, count, views);
        break;
    case 4:
        context->HSSetShaderResources(slot, count, views);
        break;
    case 5:
        context->DSSetShaderResources(slot, count, views);
        break;
    default:
        break;
    }
}

void SetStageSamplers(ID3D11DeviceContext* context, int shaderType, UINT slot, UINT count,
                      ID3D11SamplerState* const* samplers)
{
    if (!context)
        return;
    switch (shaderType) {
    case 1:
        context->VSSetSamplers(slot, count, samplers);
        break;
    case 2:
        context->PSSetSamplers(slot, count, samplers);
        break;
    case 3:
        context->GSSetSamplers(slot, count, samplers);
        break;
    case 4:
        context->HSSetSamplers(slot, count, samplers);
        break;
    case 5:
        context->DSSetSamplers(slot, count, samplers);
        break;
    default:
        break;
    }
}

bool TexturesD3D11::SetTexture(int shaderType, int textureSlot, int samplerSlot, TextureID texture,
                               const ID3D11Resource* renderTarget0)
{
    auto* record = static_cast<TextureD3D11*>(TextureIdMap::Find(texture));
    if (!record)
        return false;
    if (textureSlot < 0 || textureSlot >= kD3D11TextureSlotCount || samplerSlot >= kD3D11TextureSlotCount)
        return false;
    if (renderTarget0 && record->resource == renderTarget0 && !record->uav)
        return false;
    ID3D11SamplerState* sampler = GetSamplerState(record->sampler);
    ID3D11DeviceContext* context = GetD3D11Context();
    if (!context)
        return false;
    if (shaderType < 1 || shaderType >= kD3D11ShaderTypeCount)
        return true;
    SetStageShaderResources(context, shaderType, UINT(textureSlot), 1, &record->srv);
    if (samplerSlot >= 0 && m_BoundSamplers[shaderType][samplerSlot] != sampler) {
        SetStageSamplers(context, shaderType, UINT(samplerSlot), 1, &sampler);
        m_BoundSamplers[shaderType][samplerSlot] = sampler;
    }
    return true;
}

void TexturesD3D11::SetTextureParams(TextureID texture, int filter, int wrap, int anisoLevel, float mipBias,
                                     bool hasMipMaps, int depthSampling)
{
    auto* record = static_cast<TextureD3D11*>(TextureIdMap::Find(texture));
    if (!record)
        return;
    SamplerDesc& desc = record->sampler;
    desc.filter = uint8_t(filter);
    desc.wrap = uint8_t(wrap);
    desc.anisoLevel = uint8_t(anisoLevel);
    desc.mipBias = mipBias;
    desc.flags = uint8_t((desc.flags & kSamplerShadowCompare) | (hasMipMaps ? kSamplerHasMipMaps : 0) |
                         (depthSampling == 1 ? kSamplerRawDepth : 0));
}

ID3D11SamplerState* TexturesD3D11::GetSamplerState(const SamplerDesc& desc)
{
    auto found = m_Samplers.find(desc);
    if (found != m_Samplers.end())
        return found->second;
    const int d = GetGpuCaps().d3d11FeatureLevelClass;
    const int filter = std::clamp(int(desc.filter), 0, 2);
    static constexpr D3D11_FILTER kCompare[] = {D3D11_FILTER_COMPARISON_MIN_MAG_MIP_POINT,
                                                D3D11_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT,
                                                D3D11_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT};
    static constexpr D3D11_FILTER kPlain[] = {D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT,
                                              D3D11_FILTER_MIN_MAG_MIP_LINEAR};
    D3D11_SAMPLER_DESC samplerDesc = {};
    if ((desc.flags & kSamplerShadowCompare) && !(desc.flags & kSamplerRawDepth))
        samplerDesc.Filter = kCompare[filter];
    else if (desc.anisoLevel < 2 || d <= 1)
        samplerDesc.Filter = kPlain[filter];
    else
        samplerDesc.Filter = D3D11_FILTER_ANISOTROPIC;
    const D3D11_TEXTURE_ADDRESS_MODE address =
        desc.wrap == 1 ? D3D11_TEXTURE_ADDRESS_CLAMP : D3D11_TEXTURE_ADDRESS_WRAP;
    samplerDesc.AddressU = samplerDesc.AddressV = samplerDesc.AddressW = address;
    samplerDesc.MipLODBias = desc.mipBias;
    samplerDesc.MaxAnisotropy = desc.anisoLevel;
    samplerDesc.ComparisonFunc = d < 3 ? D3D11_COMPARISON_LESS_EQUAL : D3D11_COMPARISON_LESS;
    samplerDesc.MinLOD = -FLT_MAX;
    samplerDesc.MaxLOD = FLT_MAX;
    ID3D11SamplerState* sampler = nullptr;
    if (ID3D11Device* device = GetD3D11Device())
        device->CreateSamplerState(&samplerDesc, &sampler);
    SetD3D11DebugName(sampler, FormatString("SamplerState-%d-%d", desc.filter, desc.wrap).c_str());
    m_Samplers.emplace(desc, sampler);
    return sampler;
}

ID3D11SamplerState* TexturesD3D11::GetBuiltinSampler(int kind)
{
    static constexpr uint8_t kFilter[] = {0, 1, 0, 1};
    static constexpr uint8_t kWrap[] = {1, 1, 0, 0};
    SamplerDesc desc = {0.0f, 0, 0, 0, 0};
    if (kind >= 0 && kind < 4) {
        desc.filter = kFilter[kind];
        desc.wrap = kWrap[kind];
    }
    return GetSamplerState(desc);
}

void TexturesD3D11::InvalidateState()
{
    std::memset(m_BoundSamplers, 0, sizeof(m_BoundSamplers));
}
