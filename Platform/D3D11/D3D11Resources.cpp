// Resources: buffers and textures as byte arrays, their creation, and the context's maps, copies and updates.

#include "Platform/D3D11/D3D11Objects.h"

#include "Platform/D3D11/D3D11StandIn.h"

#include <algorithm>
#include <cstring>

using d3d11standin::Enter;
using d3d11standin::Format;
using d3d11standin::Refuse;
using d3d11standin::Track;

namespace {
// Larger resources are refused as out of memory rather than attempted.
constexpr size_t kMaxResourceBytes = size_t(1) << 30;

bool IsBlockFormat(DXGI_FORMAT format)
{
    return GetDxgiFormatLayout(format).blockWidth == 4;
}

UINT CeilDiv(UINT value, UINT divisor)
{
    return (value + divisor - 1) / divisor;
}

UINT FullMipCount(UINT width, UINT height, UINT depth)
{
    UINT largest = std::max({width, height, depth});
    UINT count = 1;
    while (largest > 1) {
        largest >>= 1;
        ++count;
    }
    return count;
}

// The region of a subresource a box covers, in elements (blocks for block formats); false when outside.
struct Region
{
    UINT x, y, z, columns, rows, slices;
};

bool BoxRegion(const D3D11Subresource& sub, DXGI_FORMAT format, const D3D11_BOX* box, Region& region)
{
    const DxgiFormatLayout layout = GetDxgiFormatLayout(format);
    const UINT physicalWidth = CeilDiv(sub.width, layout.blockWidth) * layout.blockWidth;
    const UINT physicalHeight = CeilDiv(sub.height, layout.blockHeight) * layout.blockHeight;
    D3D11_BOX whole = {0, 0, 0, sub.width, sub.height, sub.depth};
    const D3D11_BOX& b = box ? *box : whole;
    if (b.left >= b.right || b.top >= b.bottom || b.front >= b.back)
        return false;
    if (b.right > physicalWidth || b.bottom > physicalHeight || b.back > sub.depth)
        return false;
    if (b.left % layout.blockWidth || b.top % layout.blockHeight)
        return false;
    region = {b.left / layout.blockWidth,
              b.top / layout.blockHeight,
              b.front,
              CeilDiv(b.right - b.left, layout.blockWidth),
              CeilDiv(b.bottom - b.top, layout.blockHeight),
              b.back - b.front};
    return true;
}

bool RegionFits(const D3D11Subresource& sub, DXGI_FORMAT format, const Region& region)
{
    const DxgiFormatLayout layout = GetDxgiFormatLayout(format);
    const size_t columns = CeilDiv(sub.width, layout.blockWidth);
    const size_t rows = CeilDiv(sub.height, layout.blockHeight);
    return size_t(region.x) + region.columns <= columns && size_t(region.y) + region.rows <= rows &&
           size_t(region.z) + region.slices <= sub.depth;
}

// A new resource laid out from its description, or null (the object released) when it is too large.
template <typename Resource, typename Desc> Resource* MakeResource(const Desc& desc)
{
    Resource* created = Track(new Resource());
    if (created->Initialize(desc))
        return created;
    created->Release();
    return nullptr;
}
} // namespace

void* ID3D11Resource::Interface(REFIID iid)
{
    return iid == IID_ID3D11Resource ? static_cast<ID3D11Resource*>(this) : nullptr;
}

void ID3D11Resource::OnFinalRelease()
{
    std::vector<uint8_t>().swap(m_Bytes);
}

bool ID3D11Resource::Layout(DXGI_FORMAT format, UINT width, UINT height, UINT depth, UINT mips, UINT slices,
                            UINT samples)
{
    const DxgiFormatLayout layout = GetDxgiFormatLayout(format);
    m_Format = format;
    m_Subresources.clear();
    size_t offset = 0;
    for (UINT slice = 0; slice < slices; ++slice) {
        for (UINT mip = 0; mip < mips; ++mip) {
            D3D11Subresource sub;
            sub.width = std::max(1u, width >> mip);
            sub.height = std::max(1u, height >> mip);
            sub.depth = std::max(1u, depth >> mip);
            const size_t rowPitch = size_t(CeilDiv(sub.width, layout.blockWidth)) * layout.bytesPerElement;
            const size_t depthPitch = rowPitch * CeilDiv(sub.height, layout.blockHeight);
            sub.rowPitch = UINT(rowPitch);
            sub.depthPitch = UINT(depthPitch);
            sub.offset = offset;
            offset += depthPitch * sub.depth * samples;
            if (offset > kMaxResourceBytes)
                return false;
            m_Subresources.push_back(sub);
        }
    }
    m_Bytes.assign(offset, 0);
    return true;
}

bool ID3D11Texture2D::Initialize(const D3D11_TEXTURE2D_DESC& desc)
{
    m_Desc = desc;
    if (m_Desc.MipLevels == 0)
        m_Desc.MipLevels = FullMipCount(desc.Width, desc.Height, 1);
    m_Usage = desc.Usage;
    m_CPUAccess = desc.CPUAccessFlags;
    m_BindFlags = desc.BindFlags;
    return Layout(desc.Format, desc.Width, desc.Height, 1, m_Desc.MipLevels, desc.ArraySize,
                  std::max(1u, desc.SampleDesc.Count));
}

void* ID3D11Texture2D::Interface(REFIID iid)
{
    return iid == IID_ID3D11Texture2D ? this : ID3D11Resource::Interface(iid);
}

bool ID3D11Texture3D::Initialize(const D3D11_TEXTURE3D_DESC& desc)
{
    m_Desc = desc;
    if (m_Desc.MipLevels == 0)
        m_Desc.MipLevels = FullMipCount(desc.Width, desc.Height, desc.Depth);
    m_Usage = desc.Usage;
    m_CPUAccess = desc.CPUAccessFlags;
    m_BindFlags = desc.BindFlags;
    return Layout(desc.Format, desc.Width, desc.Height, desc.Depth, m_Desc.MipLevels, 1, 1);
}

void* ID3D11Texture3D::Interface(REFIID iid)
{
    return iid == IID_ID3D11Texture3D ? this : ID3D11Resource::Interface(iid);
}

bool ID3D11Buffer::Initialize(const D3D11_BUFFER_DESC& desc)
{
    m_Desc = desc;
    m_Usage = desc.Usage;
    m_CPUAccess = desc.CPUAccessFlags;
    m_BindFlags = desc.BindFlags;
    if (desc.ByteWidth > kMaxResourceBytes)
        return false;
    m_Format = DXGI_FORMAT_UNKNOWN;
    m_Subresources = {{0, desc.ByteWidth, desc.ByteWidth, desc.ByteWidth, 1, 1}};
    m_Bytes.assign(desc.ByteWidth, 0);
    return true;
}

void* ID3D11Buffer::Interface(REFIID iid)
{
    return iid == IID_ID3D11Buffer ? this : ID3D11Resource::Interface(iid);
}

HRESULT ID3D11Device::CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA*,
                                      ID3D11Texture2D** texture)
{
    const char* method = "ID3D11Device::CreateTexture2D";
    HRESULT hr = Enter(method, desc ? Format("%ux%u mips=%u array=%u fmt=%u samples=%u usage=%u bind=0x%x cpu=0x%x "
                                             "misc=0x%x",
                                             desc->Width, desc->Height, desc->MipLevels, desc->ArraySize, desc->Format,
                                             desc->SampleDesc.Count, desc->Usage, desc->BindFlags, desc->CPUAccessFlags,
                                             desc->MiscFlags)
                                    : std::string());
    if (texture)
        *texture = nullptr;
    if (FAILED(hr))
        return hr;
    if (!desc || !texture)
        return Refuse(method, E_INVALIDARG, "missing description or result");
    if (desc->Width == 0 || desc->Height == 0 || desc->Width > 16384 || desc->Height > 16384 || desc->ArraySize == 0)
        return Refuse(method, E_INVALIDARG, "bad size");
    if (GetDxgiFormatLayout(desc->Format).bytesPerElement == 0)
        return Refuse(method, E_INVALIDARG, "unknown format");
    if (desc->MipLevels > FullMipCount(desc->Width, desc->Height, 1))
        return Refuse(method, E_INVALIDARG, "too many mip levels");
    if (IsBlockFormat(desc->Format) && (desc->Width % 4 || desc->Height % 4))
        return Refuse(method, E_INVALIDARG, "block-compressed size not a multiple of 4");
    if (desc->Usage == D3D11_USAGE_STAGING && (desc->BindFlags != 0 || desc->CPUAccessFlags == 0))
        return Refuse(method, E_INVALIDARG, "staging texture with bind flags or without CPU access");
    if ((desc->MiscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE) && (desc->ArraySize % 6 || desc->Width != desc->Height))
        return Refuse(method, E_INVALIDARG, "cube texture not six square faces");
    if (desc->SampleDesc.Count == 0 || (desc->SampleDesc.Count > 1 && desc->MipLevels != 1))
        return Refuse(method, E_INVALIDARG, "bad sample count");
    ID3D11Texture2D* created = MakeResource<ID3D11Texture2D>(*desc);
    if (!created)
        return Refuse(method, E_OUTOFMEMORY, "too large");
    *texture = created;
    return S_OK;
}

HRESULT ID3D11Device::CreateTexture3D(const D3D11_TEXTURE3D_DESC* desc, const D3D11_SUBRESOURCE_DATA*,
                                      ID3D11Texture3D** texture)
{
    const char* method = "ID3D11Device::CreateTexture3D";
    HRESULT hr = Enter(method, desc ? Format("%ux%ux%u mips=%u fmt=%u usage=%u bind=0x%x", desc->Width, desc->Height,
                                             desc->Depth, desc->MipLevels, desc->Format, desc->Usage, desc->BindFlags)
                                    : std::string());
    if (texture)
        *texture = nullptr;
    if (FAILED(hr))
        return hr;
    if (!desc || !texture)
        return Refuse(method, E_INVALIDARG, "missing description or result");
    if (desc->Width == 0 || desc->Height == 0 || desc->Depth == 0 || desc->Width > 2048 || desc->Height > 2048 ||
        desc->Depth > 2048)
        return Refuse(method, E_INVALIDARG, "bad size");
    if (GetDxgiFormatLayout(desc->Format).bytesPerElement == 0)
        return Refuse(method, E_INVALIDARG, "unknown format");
    if (desc->MipLevels > FullMipCount(desc->Width, desc->Height, desc->Depth))
        return Refuse(method, E_INVALIDARG, "too many mip levels");
    ID3D11Texture3D* created = MakeResource<ID3D11Texture3D>(*desc);
    if (!created)
        return Refuse(method, E_OUTOFMEMORY, "too large");
    *texture = created;
    return S_OK;
}

HRESULT ID3D11Device::CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial,
                                   ID3D11Buffer** buffer)
{
    const char* method = "ID3D11Device::CreateBuffer";
    HRESULT hr = Enter(method, desc ? Format("size=%u usage=%u bind=0x%x cpu=0x%x misc=0x%x stride=%u", desc->ByteWidth,
                                             desc->Usage, desc->BindFlags, desc->CPUAccessFlags, desc->MiscFlags,
                                             desc->StructureByteStride)
                                    : std::string());
    if (buffer)
        *buffer = nullptr;
    if (FAILED(hr))
        return hr;
    if (!desc || !buffer || desc->ByteWidth == 0)
        return Refuse(method, E_INVALIDARG, "missing description, result or size");
    if ((desc->BindFlags & D3D11_BIND_CONSTANT_BUFFER) && desc->ByteWidth % 16)
        return Refuse(method, E_INVALIDARG, "constant buffer size not a multiple of 16");
    ID3D11Buffer* created = MakeResource<ID3D11Buffer>(*desc);
    if (!created)
        return Refuse(method, E_OUTOFMEMORY, "too large");
    if (initial && initial->pSysMem)
        std::memcpy(created->GetBytes().data(), initial->pSysMem, desc->ByteWidth);
    *buffer = created;
    return S_OK;
}

HRESULT ID3D11DeviceContext::Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT flags,
                                 D3D11_MAPPED_SUBRESOURCE* mapped)
{
    const char* method = "ID3D11DeviceContext::Map";
    HRESULT hr = Enter(method, Format("sub=%u type=%u flags=%u", subresource, type, flags));
    if (mapped)
        *mapped = {};
    if (FAILED(hr))
        return hr;
    if (!resource || !resource->IsAlive() || !mapped)
        return Refuse(method, E_INVALIDARG, "missing or dead resource");
    if (subresource >= resource->GetSubresources().size())
        return Refuse(method, E_INVALIDARG, "no such subresource");
    if (resource->GetMappedSubresource() >= 0)
        return Refuse(method, E_INVALIDARG, "already mapped");
    const bool writes = type != D3D11_MAP_READ;
    const bool reads = type == D3D11_MAP_READ || type == D3D11_MAP_READ_WRITE;
    if (resource->GetUsage() == D3D11_USAGE_STAGING) {
        if ((writes && !(resource->GetCPUAccess() & D3D11_CPU_ACCESS_WRITE)) ||
            (reads && !(resource->GetCPUAccess() & D3D11_CPU_ACCESS_READ)))
            return Refuse(method, E_INVALIDARG, "CPU access not allowed");
    } else if (resource->GetUsage() == D3D11_USAGE_DYNAMIC) {
        if (type != D3D11_MAP_WRITE_DISCARD && type != D3D11_MAP_WRITE_NO_OVERWRITE)
            return Refuse(method, E_INVALIDARG, "dynamic resources map for writing only");
    } else {
        return Refuse(method, E_INVALIDARG, "resource is not mappable");
    }
    const D3D11Subresource& sub = resource->GetSubresources()[subresource];
    resource->SetMappedSubresource(int(subresource));
    *mapped = {resource->GetBytes().data() + sub.offset, sub.rowPitch, sub.depthPitch};
    return S_OK;
}

void ID3D11DeviceContext::Unmap(ID3D11Resource* resource, UINT subresource)
{
    const char* method = "ID3D11DeviceContext::Unmap";
    Enter(method, Format("sub=%u", subresource));
    if (!resource || resource->GetMappedSubresource() != int(subresource)) {
        Refuse(method, E_INVALIDARG, "not mapped");
        return;
    }
    resource->SetMappedSubresource(-1);
}

void ID3D11DeviceContext::CopySubresourceRegion(ID3D11Resource* destination, UINT destinationSubresource, UINT x,
                                                UINT y, UINT z, ID3D11Resource* source, UINT sourceSubresource,
                                                const D3D11_BOX* box)
{
    const char* method = "ID3D11DeviceContext::CopySubresourceRegion";
    std::string boxText =
        box ? Format(" box=%u,%u,%u-%u,%u,%u", box->left, box->top, box->front, box->right, box->bottom, box->back)
            : std::string(" box=none");
    if (FAILED(Enter(method, Format("dst=%u at %u,%u,%u src=%u", destinationSubresource, x, y, z, sourceSubresource) +
                                 boxText)))
        return;
    if (!destination || !source || !destination->IsAlive() || !source->IsAlive() ||
        destination->GetDimension() == ID3D11Resource::kBuffer || source->GetDimension() == ID3D11Resource::kBuffer) {
        Refuse(method, E_INVALIDARG, "missing, dead or buffer resource");
        return;
    }
    if (destination == source && destinationSubresource == sourceSubresource) {
        Refuse(method, E_INVALIDARG, "source and destination are the same subresource");
        return;
    }
    if (destinationSubresource >= destination->GetSubresources().size() ||
        sourceSubresource >= source->GetSubresources().size()) {
        Refuse(method, E_INVALIDARG, "no such subresource");
        return;
    }
    if (destination->GetMappedSubresource() >= 0 || source->GetMappedSubresource() >= 0) {
        Refuse(method, E_INVALIDARG, "resource is mapped");
        return;
    }
    const DxgiFormatLayout sourceLayout = GetDxgiFormatLayout(source->GetFormat());
    const DxgiFormatLayout destinationLayout = GetDxgiFormatLayout(destination->GetFormat());
    if (sourceLayout.bytesPerElement != destinationLayout.bytesPerElement ||
        sourceLayout.blockWidth != destinationLayout.blockWidth) {
        Refuse(method, E_INVALIDARG, "formats differ in size");
        return;
    }
    const D3D11Subresource& sourceSub = source->GetSubresources()[sourceSubresource];
    const D3D11Subresource& destinationSub = destination->GetSubresources()[destinationSubresource];
    Region region;
    if (!BoxRegion(sourceSub, source->GetFormat(), box, region)) {
        Refuse(method, E_INVALIDARG, "box outside the source subresource");
        return;
    }
    if (x % destinationLayout.blockWidth || y % destinationLayout.blockHeight) {
        Refuse(method, E_INVALIDARG, "destination not on a block edge");
        return;
    }
    Region target = {x / destinationLayout.blockWidth,
                     y / destinationLayout.blockHeight,
                     z,
                     region.columns,
                     region.rows,
                     region.slices};
    if (!RegionFits(destinationSub, destination->GetFormat(), target)) {
        Refuse(method, E_INVALIDARG, "region outside the destination subresource");
        return;
    }
    const size_t rowBytes = size_t(region.columns) * sourceLayout.bytesPerElement;
    for (UINT slice = 0; slice < region.slices; ++slice) {
        for (UINT row = 0; row < region.rows; ++row) {
            const uint8_t* from =
                source->GetBytes().data() + sourceSub.offset + size_t(region.z + slice) * sourceSub.depthPitch +
                size_t(region.y + row) * sourceSub.rowPitch + size_t(region.x) * sourceLayout.bytesPerElement;
            uint8_t* to = destination->GetBytes().data() + destinationSub.offset +
                          size_t(target.z + slice) * destinationSub.depthPitch +
                          size_t(target.y + row) * destinationSub.rowPitch +
                          size_t(target.x) * destinationLayout.bytesPerElement;
            std::memmove(to, from, rowBytes);
        }
    }
}

void ID3D11DeviceContext::UpdateSubresource(ID3D11Resource* destination, UINT subresource, const D3D11_BOX* box,
                                            const void* data, UINT rowPitch, UINT depthPitch)
{
    const char* method = "ID3D11DeviceContext::UpdateSubresource";
    std::string boxText =
        box ? Format(" box=%u,%u,%u-%u,%u,%u", box->left, box->top, box->front, box->right, box->bottom, box->back)
            : std::string(" box=none");
    if (FAILED(Enter(method, Format("sub=%u pitch=%u,%u", subresource, rowPitch, depthPitch) + boxText)))
        return;
    if (!destination || !destination->IsAlive() || !data) {
        Refuse(method, E_INVALIDARG, "missing or dead resource or no data");
        return;
    }
    if (destination->GetUsage() != D3D11_USAGE_DEFAULT) {
        Refuse(method, E_INVALIDARG, "only default-usage resources are updated");
        return;
    }
    if (subresource >= destination->GetSubresources().size()) {
        Refuse(method, E_INVALIDARG, "no such subresource");
        return;
    }
    const D3D11Subresource& sub = destination->GetSubresources()[subresource];
    const DxgiFormatLayout layout = destination->GetDimension() == ID3D11Resource::kBuffer
                                        ? DxgiFormatLayout{1, 1, 1}
                                        : GetDxgiFormatLayout(destination->GetFormat());
    Region region;
    if (destination->GetDimension() == ID3D11Resource::kBuffer) {
        D3D11_BOX whole = {0, 0, 0, sub.width, 1, 1};
        const D3D11_BOX& b = box ? *box : whole;
        if (b.left >= b.right || b.right > sub.width) {
            Refuse(method, E_INVALIDARG, "box outside the buffer");
            return;
        }
        region = {b.left, 0, 0, b.right - b.left, 1, 1};
    } else if (!BoxRegion(sub, destination->GetFormat(), box, region)) {
        Refuse(method, E_INVALIDARG, "box outside the subresource");
        return;
    }
    const size_t rowBytes = size_t(region.columns) * layout.bytesPerElement;
    if (region.rows > 1 && rowPitch < rowBytes) {
        Refuse(method, E_INVALIDARG, "row pitch below the row size");
        return;
    }
    const uint8_t* source = static_cast<const uint8_t*>(data);
    for (UINT slice = 0; slice < region.slices; ++slice) {
        for (UINT row = 0; row < region.rows; ++row) {
            uint8_t* to = destination->GetBytes().data() + sub.offset + size_t(region.z + slice) * sub.depthPitch +
                          size_t(region.y + row) * sub.rowPitch + size_t(region.x) * layout.bytesPerElement;
            std::memcpy(to, source + size_t(slice) * depthPitch + size_t(row) * rowPitch, rowBytes);
        }
    }
}
