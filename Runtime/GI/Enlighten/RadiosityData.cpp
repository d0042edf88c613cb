#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Platform/GIKit/GIKitRecords.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/GI/Enlighten/GIValueGrid.h"

#include <cstring>

namespace {
// A 16-aligned block of the kit's allocator, or null for a zero size.
void* AllocateKitBlock(size_t size)
{
    return size ? Geo::GeoAlignedMalloc(size, 16) : nullptr;
}

template <typename T> void FreeKitBlock(T*& block)
{
    Geo::GeoAlignedFree(block);
    block = nullptr;
}

// A made object, or null with its block freed.
template <typename T> T* KeepOrFree(T* made, void* block)
{
    if (!made)
        Geo::GeoAlignedFree(block);
    return made;
}

uint8_t* AllocateZeroedTexture(int32_t width, int32_t height)
{
    const size_t bytes = size_t(width) * size_t(height) * 4;
    auto* data = static_cast<uint8_t*>(AllocateKitBlock(bytes));
    if (data)
        std::memset(data, 0, bytes);
    return data;
}

// The albedo texture's sides are the core's own: at most the kit's largest output side each.
bool IsBoundedTextureSize(int32_t width, int32_t height)
{
    return width > 0 && height > 0 && width <= Enlighten::kMaxOutputSide && height <= Enlighten::kMaxOutputSide;
}

template <typename T> T* GetOrAllocate(RadiosityData& data, T* RadiosityData::*field)
{
    if (!(data.*field))
        data.AllocateBuffers();
    return data.*field;
}
} // namespace

bool RadiosityData::GetAlbedoTextureSize(int32_t& width, int32_t& height) const
{
    return m_RadiosityCore && Enlighten::GetTextureSize(m_RadiosityCore, Enlighten::kAlbedoTexture, &width, &height);
}

bool RadiosityData::AllocateBuffers()
{
    if (!m_RadiosityCore || !m_AlbedoMaterialData || !m_InputWorkspace)
        return false;
    // Whatever an earlier, partly failed call left is dropped: the buffers are made together or not at all.
    FreeBuffers();
    using namespace Enlighten;
    void* block = AllocateKitBlock(CalcDynamicMaterialWorkspaceSize(m_AlbedoMaterialData));
    m_DynamicMaterialWorkspace = KeepOrFree(CreateDynamicMaterialWorkspace(m_AlbedoMaterialData, block), block);
    block = AllocateKitBlock(CalcAlbedoBufferSize(m_InputWorkspace));
    m_AlbedoBuffer = KeepOrFree(CreateAlbedoBuffer(m_InputWorkspace, m_AlbedoMaterialData, block), block);
    block = AllocateKitBlock(CalcEmissiveBufferSize(m_InputWorkspace));
    m_EmissiveBuffer = KeepOrFree(CreateEmissiveBuffer(m_InputWorkspace, block), block);
    int32_t width = 0, height = 0;
    if (GetAlbedoTextureSize(width, height) && IsBoundedTextureSize(width, height)) {
        m_AlbedoTextureData = AllocateZeroedTexture(width, height);
        m_EmissiveTextureData = AllocateZeroedTexture(width, height);
    }
    if (m_DynamicMaterialWorkspace && m_AlbedoBuffer && m_EmissiveBuffer && m_AlbedoTextureData &&
        m_EmissiveTextureData)
        return true;
    FreeBuffers();
    return false;
}

uint8_t* RadiosityData::GetAlbedoTextureData()
{
    return GetOrAllocate(*this, &RadiosityData::m_AlbedoTextureData);
}

uint8_t* RadiosityData::GetEmissiveTextureData()
{
    return GetOrAllocate(*this, &RadiosityData::m_EmissiveTextureData);
}

Enlighten::DynamicMaterialWorkspace* RadiosityData::GetDynamicMaterialWorkspace()
{
    return GetOrAllocate(*this, &RadiosityData::m_DynamicMaterialWorkspace);
}

Enlighten::AlbedoBuffer* RadiosityData::GetAlbedoBuffer()
{
    return GetOrAllocate(*this, &RadiosityData::m_AlbedoBuffer);
}

Enlighten::EmissiveBuffer* RadiosityData::GetEmissiveBuffer()
{
    return GetOrAllocate(*this, &RadiosityData::m_EmissiveBuffer);
}

void RadiosityData::FreeBuffers()
{
    FreeKitBlock(m_DynamicMaterialWorkspace);
    FreeKitBlock(m_AlbedoBuffer);
    FreeKitBlock(m_EmissiveBuffer);
    FreeKitBlock(m_AlbedoTextureData);
    FreeKitBlock(m_EmissiveTextureData);
}

void RadiosityData::Release()
{
    Enlighten::DeletePrecomputedObject(m_InputWorkspace);
    m_InputWorkspace = nullptr;
    DestroyVisibilityData(m_Visibility);
    m_Visibility = nullptr;
    Enlighten::DeletePrecomputedObject(m_RadiosityCore);
    m_RadiosityCore = nullptr;
    Enlighten::DeletePrecomputedObject(m_AlbedoMaterialData);
    m_AlbedoMaterialData = nullptr;
    if (m_RGBXTexture)
        m_RGBXTexture->Release();
    m_RGBXTexture = nullptr;
    GIValueGrid::Destroy(m_ValueGrid);
    m_ValueGrid = nullptr;
    FreeBuffers();
}

void ProbeSetData::Release()
{
    Enlighten::DeletePrecomputedObject(m_ProbeSetCore);
    m_ProbeSetCore = nullptr;
    if (m_Positions)
        DeleteWithLabel(m_Positions, kMemGI);
    m_Positions = nullptr;
}
