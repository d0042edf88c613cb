#include "Runtime/Navigation/NavMeshTileData.h"

#include "Runtime/Navigation/TiledNavMesh.h"

#include <cmath>
#include <cstring>

namespace {
template <typename T> T LoadAt(const uint8_t* bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

void Swap16(uint8_t* bytes)
{
    const uint8_t first = bytes[0];
    bytes[0] = bytes[1];
    bytes[1] = first;
}

void Swap32(uint8_t* bytes)
{
    uint8_t first = bytes[0];
    bytes[0] = bytes[3];
    bytes[3] = first;
    first = bytes[1];
    bytes[1] = bytes[2];
    bytes[2] = first;
}

void Swap32Run(uint8_t* bytes, int64_t count)
{
    for (int64_t index = 0; index < count; ++index)
        Swap32(bytes + index * 4);
}

void Swap16Run(uint8_t* bytes, int64_t count)
{
    for (int64_t index = 0; index < count; ++index)
        Swap16(bytes + index * 2);
}

bool FiniteBounds(const NavMeshTileHeader& header)
{
    for (int axis = 0; axis < 3; ++axis) {
        // The extent too: queries measure from bmin in single precision.
        if (!std::isfinite(header.bmin[axis]) || !std::isfinite(header.bmax[axis]) ||
            header.bmin[axis] > header.bmax[axis] || !std::isfinite(header.bmax[axis] - header.bmin[axis]))
            return false;
    }
    return true;
}

// The quantised query box is computed in int: the tile's extent in node units has to fit.
bool QuantisableBounds(const NavMeshTileHeader& header)
{
    const float factor = header.bvQuantFactor;
    if (!std::isfinite(factor) || factor < 0.0f)
        return false;
    for (int axis = 0; axis < 3; ++axis) {
        if (double(header.bmax[axis] - header.bmin[axis]) * double(factor) + 1.0 >= 1073741824.0)
            return false;
    }
    return true;
}

bool ValidPolygon(const NavMeshPoly& poly, const NavMeshTileHeader& header)
{
    if (poly.vertCount < 3 || poly.vertCount > kNavMeshVertsPerPoly || poly.area > 31)
        return false;
    for (int k = 0; k < poly.vertCount; ++k) {
        if (poly.verts[k] >= header.vertCount)
            return false;
        const uint16_t code = poly.neis[k];
        if (code & kNavMeshExtLink) {
            if ((code & 0x7FFFu) > 7)
                return false;
        } else if (code != 0 && code - 1 >= header.polyCount) {
            return false;
        }
    }
    return true;
}

bool ValidDetail(const PolyDetail& detail, const NavMeshPoly& poly, const uint16_t* tris,
                 const NavMeshTileHeader& header)
{
    if (int64_t(detail.vertBase) + detail.vertCount > header.detailVertCount ||
        int64_t(detail.triBase) + detail.triCount > header.detailTriCount)
        return false;
    const int nameable = poly.vertCount + detail.vertCount;
    for (int t = 0; t < detail.triCount; ++t) {
        const uint16_t* tri = tris + (int64_t(detail.triBase) + t) * 4;
        if (tri[0] >= nameable || tri[1] >= nameable || tri[2] >= nameable)
            return false;
    }
    return true;
}

bool ValidBVTree(const NavBVNode* nodes, const NavMeshTileHeader& header)
{
    for (int32_t index = 0; index < header.bvNodeCount; ++index) {
        const int32_t i = nodes[index].i;
        if (i >= 0 ? i >= header.polyCount : (i < -header.bvNodeCount || int64_t(index) - i > header.bvNodeCount))
            return false;
    }
    return true;
}
} // namespace

int64_t NavMeshTileDataSize(const NavMeshTileHeader& header)
{
    if (header.polyCount < 0 || header.vertCount < 0 || header.detailMeshCount < 0 || header.detailVertCount < 0 ||
        header.detailTriCount < 0 || header.bvNodeCount < 0)
        return -1;
    return int64_t(sizeof(NavMeshTileHeader)) + 12 * int64_t(header.vertCount) +
           int64_t(sizeof(NavMeshPoly)) * header.polyCount + int64_t(sizeof(PolyDetail)) * header.detailMeshCount +
           12 * int64_t(header.detailVertCount) + 8 * int64_t(header.detailTriCount) +
           int64_t(sizeof(NavBVNode)) * header.bvNodeCount;
}

NavMeshTileSections GetNavMeshTileSections(const uint8_t* data)
{
    const auto* header = reinterpret_cast<const NavMeshTileHeader*>(data);
    NavMeshTileSections sections;
    size_t offset = sizeof(NavMeshTileHeader);
    sections.verts = offset;
    offset += 12 * size_t(header->vertCount);
    sections.polys = offset;
    offset += sizeof(NavMeshPoly) * size_t(header->polyCount);
    sections.detailMeshes = offset;
    offset += sizeof(PolyDetail) * size_t(header->detailMeshCount);
    sections.detailVerts = offset;
    offset += 12 * size_t(header->detailVertCount);
    sections.detailTris = offset;
    offset += 8 * size_t(header->detailTriCount);
    sections.bvTree = offset;
    return sections;
}

bool ValidateNavMeshTileData(const uint8_t* data, int32_t dataSize)
{
    if (!data || dataSize < int32_t(sizeof(NavMeshTileHeader)) ||
        reinterpret_cast<uintptr_t>(data) % alignof(NavMeshTileHeader) != 0)
        return false;
    const auto& header = *reinterpret_cast<const NavMeshTileHeader*>(data);
    if (NavMeshTileDataSize(header) != dataSize || header.polyCount > kNavMeshMaxPolysPerTile ||
        header.detailMeshCount != header.polyCount || !FiniteBounds(header))
        return false;
    if (header.bvNodeCount > 0 && !QuantisableBounds(header))
        return false;
    const NavMeshTileSections sections = GetNavMeshTileSections(data);
    const auto* polys = reinterpret_cast<const NavMeshPoly*>(data + sections.polys);
    const auto* details = reinterpret_cast<const PolyDetail*>(data + sections.detailMeshes);
    const auto* tris = reinterpret_cast<const uint16_t*>(data + sections.detailTris);
    for (int32_t p = 0; p < header.polyCount; ++p) {
        if (!ValidPolygon(polys[p], header) || !ValidDetail(details[p], polys[p], tris, header))
            return false;
    }
    return ValidBVTree(reinterpret_cast<const NavBVNode*>(data + sections.bvTree), header);
}

bool dtNavMeshHeaderSwapEndian(uint8_t* data)
{
    const uint32_t magic = LoadAt<uint32_t>(data);
    const int32_t version = LoadAt<int32_t>(data + 4);
    const bool native = magic == kNavMeshMagic && version == kNavMeshVersion;
    const bool swapped = magic == 0x56414E44u && version == 0x10000000;
    if (!native && !swapped)
        return false;
    Swap32Run(data, int64_t(sizeof(NavMeshTileHeader)) / 4);
    return true;
}

bool dtNavMeshDataSwapEndian(uint8_t* data, int32_t dataSize)
{
    if (dataSize < int32_t(sizeof(NavMeshTileHeader)))
        return false;
    NavMeshTileHeader header;
    std::memcpy(&header, data, sizeof(header));
    if (header.magic != kNavMeshMagic || header.version != kNavMeshVersion)
        return false;
    if (NavMeshTileDataSize(header) != dataSize)
        return false;
    const NavMeshTileSections sections = GetNavMeshTileSections(data);
    Swap32Run(data + sections.verts, int64_t(header.vertCount) * 3);
    for (int32_t p = 0; p < header.polyCount; ++p) {
        uint8_t* poly = data + sections.polys + size_t(p) * sizeof(NavMeshPoly);
        Swap16Run(poly, 2 * kNavMeshVertsPerPoly);
        Swap32(poly + offsetof(NavMeshPoly, flags));
    }
    for (int32_t d = 0; d < header.detailMeshCount; ++d) {
        uint8_t* detail = data + sections.detailMeshes + size_t(d) * sizeof(PolyDetail);
        Swap32Run(detail, 2);
        Swap16Run(detail + 8, 2);
    }
    Swap32Run(data + sections.detailVerts, int64_t(header.detailVertCount) * 3);
    Swap16Run(data + sections.detailTris, int64_t(header.detailTriCount) * 4);
    for (int32_t n = 0; n < header.bvNodeCount; ++n) {
        uint8_t* node = data + sections.bvTree + size_t(n) * sizeof(NavBVNode);
        Swap16Run(node, 6);
        Swap32(node + offsetof(NavBVNode, i));
    }
    return true;
}
