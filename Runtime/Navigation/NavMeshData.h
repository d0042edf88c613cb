#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Navigation/NavMeshTypes.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/MathSerializeTraits.h"
#include "Runtime/Serialize/TransferFlags.h"

#include <vector>

// One baked tile blob, read by the mesh in place (kept 16-byte aligned by its array).
struct NavMeshTileData
{
    dynamic_array<uint8_t> m_MeshData{kMemDynamicArray};

    static const char* GetTypeString() { return "NavMeshTileData"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);
};

// A terrain whose heightmap gives the exact ground.
struct HeightmapData
{
    Vector3f position;
    PPtr<Object> terrainData;

    static const char* GetTypeString() { return "HeightmapData"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(position, "position");
        transfer.Transfer(terrainData, "terrainData");
    }
};

struct HeightMeshBVNode
{
    Vector3f min;
    Vector3f max;
    int32_t i = 0;
    int32_t n = 0;

    static const char* GetTypeString() { return "HeightMeshBVNode"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(min, "min");
        transfer.Transfer(max, "max");
        transfer.Transfer(i, "i");
        transfer.Transfer(n, "n");
    }
};

struct HeightMeshData
{
    dynamic_array<Vector3f> m_Vertices{kMemDynamicArray};
    dynamic_array<int32_t> m_Indices{kMemDynamicArray};
    AABB m_Bounds;
    dynamic_array<HeightMeshBVNode> m_Nodes{kMemDynamicArray};

    static const char* GetTypeString() { return "HeightMeshData"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Vertices, "m_Vertices");
        transfer.Transfer(m_Indices, "m_Indices");
        transfer.Transfer(m_Bounds, "m_Bounds");
        transfer.Transfer(m_Nodes, "m_Nodes");
    }
};

// An off-mesh link the bake placed; 32 bytes in every binary form.
struct AutoOffMeshLinkData
{
    Vector3f m_Start;
    Vector3f m_End;
    float m_Radius = 0.0f;
    uint16_t m_LinkType = 0;
    uint8_t m_Area = 0;
    uint8_t m_LinkDirection = 0;

    static const char* GetTypeString() { return "AutoOffMeshLinkData"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_End, "m_End");
        transfer.Transfer(m_Radius, "m_Radius");
        transfer.Transfer(m_LinkType, "m_LinkType");
        transfer.Transfer(m_Area, "m_Area");
        transfer.Transfer(m_LinkDirection, "m_LinkDirection");
    }
};

template <typename T> using NavRecordVector = std::vector<T, stl_allocator<T, kMemAI>>;

// Baked navigation data of a scene (class ID 238). The player only loads it: the navigation manager hands the
// tiles to the mesh in place, so the bytes stay as they were read while the asset is loaded.
class NavMeshData : public NamedObject
{
public:
    static constexpr int kClassID = 238;

    NavMeshData(int label, ObjectCreationMode mode);

    int GetClassIDVirtual() const override { return kClassID; }
    // The mesh reads the tiles in place: data that goes leaves the mesh first.
    void PrepareForDeletion() override;
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    NavRecordVector<NavMeshTileData>& GetNavMeshTiles() { return m_NavMeshTiles; }
    const NavMeshParams& GetNavMeshParams() const { return m_NavMeshParams; }
    void SetNavMeshParams(const NavMeshParams& params) { m_NavMeshParams = params; }
    NavRecordVector<HeightMeshData>& GetHeightMeshes() { return m_HeightMeshes; }
    dynamic_array<HeightmapData>& GetHeightmaps() { return m_Heightmaps; }
    NavRecordVector<AutoOffMeshLinkData>& GetOffMeshLinks() { return m_OffMeshLinks; }

private:
    NavRecordVector<NavMeshTileData> m_NavMeshTiles;
    NavMeshParams m_NavMeshParams;
    dynamic_array<HeightmapData> m_Heightmaps{kMemDynamicArray};
    NavRecordVector<HeightMeshData> m_HeightMeshes;
    NavRecordVector<AutoOffMeshLinkData> m_OffMeshLinks;
};

// Turns a blob read in the other byte order into this player's, reporting what cannot be converted (the bytes
// then stay as they are, and adding the tile fails later).
void ConvertSwappedTileData(dynamic_array<uint8_t>& data);
// A copy of a blob in the other byte order (the bytes as they are when they do not convert).
dynamic_array<uint8_t> TileDataInOtherByteOrder(const dynamic_array<uint8_t>& data);

template <typename TransferFunction> void NavMeshTileData::Transfer(TransferFunction& transfer)
{
    if constexpr (!TransferFunction::kIsReading) {
        // A writer of the other byte order stores the blob in that order too; only that writer sets the flag.
        if (transfer.HasFlag(kSwapByteOrder)) {
            dynamic_array<uint8_t> swapped = TileDataInOtherByteOrder(m_MeshData);
            transfer.Transfer(swapped, "m_MeshData");
            transfer.Align();
            return;
        }
    }
    transfer.Transfer(m_MeshData, "m_MeshData");
    transfer.Align();
    if constexpr (TransferFunction::kIsReading) {
        if (transfer.HasFlag(kSwapByteOrder))
            ConvertSwappedTileData(m_MeshData);
    }
}

template <typename TransferFunction> void NavMeshData::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_NavMeshTiles, "m_NavMeshTiles");
    transfer.Transfer(m_NavMeshParams, "m_NavMeshParams");
    transfer.Transfer(m_Heightmaps, "m_Heightmaps");
    transfer.Transfer(m_HeightMeshes, "m_HeightMeshes");
    transfer.Transfer(m_OffMeshLinks, "m_OffMeshLinks");
}
