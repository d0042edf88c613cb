#pragma once

#include "Platform/GIKit/GIKit.h"
#include "Runtime/GI/Enlighten/PrecomputedGIFiles.h"

#include <cstdint>

struct GIValueGrid;

// The precomputed data of one radiosity system, all owned, and the surface-colour buffers fed to the kit. The
// five buffers (albedo and emissive texture data, dynamic material workspace, albedo and emissive buffers) are
// made together on first use and freed together.
struct RadiosityData
{
    Enlighten::InputWorkspace* m_InputWorkspace = nullptr;
    VisibilityData* m_Visibility = nullptr;
    Enlighten::RadSystemCore* m_RadiosityCore = nullptr;
    Enlighten::ClusterAlbedoWorkspaceMaterialData* m_AlbedoMaterialData = nullptr;
    Geo::GeoRGBXTexture* m_RGBXTexture = nullptr;
    GIValueGrid* m_ValueGrid = nullptr;
    uint8_t* m_AlbedoTextureData = nullptr;
    uint8_t* m_EmissiveTextureData = nullptr;
    Enlighten::DynamicMaterialWorkspace* m_DynamicMaterialWorkspace = nullptr;
    Enlighten::AlbedoBuffer* m_AlbedoBuffer = nullptr;
    Enlighten::EmissiveBuffer* m_EmissiveBuffer = nullptr;

    // The core's albedo texture size; false without a core.
    bool GetAlbedoTextureSize(int32_t& width, int32_t& height) const;
    // Needs the core, the material data and the input workspace. Makes all five buffers (the texture data
    // zero-filled, width x height x 4 bytes) or, when one cannot be made, none.
    bool AllocateBuffers();
    // Each getter makes the buffers when they are missing; null when that fails.
    uint8_t* GetAlbedoTextureData();
    uint8_t* GetEmissiveTextureData();
    Enlighten::DynamicMaterialWorkspace* GetDynamicMaterialWorkspace();
    Enlighten::AlbedoBuffer* GetAlbedoBuffer();
    Enlighten::EmissiveBuffer* GetEmissiveBuffer();
    void FreeBuffers();
    // Frees every object and the buffers.
    void Release();
};

// A probe set's core and positions, owned.
struct ProbeSetData
{
    Enlighten::RadProbeSetCore* m_ProbeSetCore = nullptr;
    ProbeSetPositions* m_Positions = nullptr;

    void Release();
};
