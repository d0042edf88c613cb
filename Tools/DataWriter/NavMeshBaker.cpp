#include "Tools/DataWriter/NavMeshBaker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>

namespace {
constexpr float kWeldDistance = 0.001f;
constexpr float kBorderTolerance = 0.0001f;

struct BakeTile
{
    int32_t x = 0;
    int32_t y = 0;
    std::vector<Vector3f> verts;
    std::vector<NavMeshPoly> polys;
    std::vector<const NavMeshBakePolygon*> sources;
};

struct BVItem
{
    uint16_t bmin[3];
    uint16_t bmax[3];
    int32_t poly;
};

uint16_t WeldVertex(std::vector<Vector3f>& verts, const Vector3f& point)
{
    for (size_t index = 0; index < verts.size(); ++index) {
        if (SqrMagnitude(verts[index] - point) <= kWeldDistance * kWeldDistance)
            return uint16_t(index);
    }
    verts.push_back(point);
    return uint16_t(verts.size() - 1);
}

bool Near(float a, float b)
{
    return std::fabs(a - b) <= kBorderTolerance;
}

// The border an edge lies on, as 0x8000 | direction, or 0.
uint16_t BorderCode(const Vector3f& a, const Vector3f& b, const BakeTile& tile, float tileSize)
{
    const float minX = float(tile.x) * tileSize, maxX = float(tile.x + 1) * tileSize;
    const float minZ = float(tile.y) * tileSize, maxZ = float(tile.y + 1) * tileSize;
    if (Near(a.x, maxX) && Near(b.x, maxX))
        return kNavMeshExtLink | 0;
    if (Near(a.z, maxZ) && Near(b.z, maxZ))
        return kNavMeshExtLink | 2;
    if (Near(a.x, minX) && Near(b.x, minX))
        return kNavMeshExtLink | 4;
    if (Near(a.z, minZ) && Near(b.z, minZ))
        return kNavMeshExtLink | 6;
    return 0;
}

void ComputeNeighbours(BakeTile& tile, float tileSize)
{
    for (size_t p = 0; p < tile.polys.size(); ++p) {
        NavMeshPoly& poly = tile.polys[p];
        for (int k = 0; k < poly.vertCount; ++k) {
            const uint16_t a = poly.verts[k];
            const uint16_t b = poly.verts[(k + 1) % poly.vertCount];
            uint16_t code = 0;
            for (size_t q = 0; q < tile.polys.size() && code == 0; ++q) {
                const NavMeshPoly& other = tile.polys[q];
                for (int m = 0; q != p && m < other.vertCount; ++m) {
                    if (other.verts[m] == b && other.verts[(m + 1) % other.vertCount] == a) {
                        code = uint16_t(q + 1);
                        break;
                    }
                }
            }
            poly.neis[k] = code != 0 ? code : BorderCode(tile.verts[a], tile.verts[b], tile, tileSize);
        }
    }
}

uint16_t Quantise(float value, float origin, float factor, bool roundUp)
{
    const float scaled = (value - origin) * factor;
    const float rounded = roundUp ? std::ceil(scaled) : std::floor(scaled);
    return uint16_t(rounded > 0.0f ? (rounded < 65535.0f ? rounded : 65535.0f) : 0.0f); // NaN gives 0
}

// Median split on the longest axis; inner nodes hold the negated size of their subtree.
void BuildBVTree(std::vector<BVItem>& items, size_t begin, size_t end, std::vector<NavBVNode>& nodes)
{
    const size_t at = nodes.size();
    nodes.push_back(NavBVNode{});
    NavBVNode node{};
    if (end - begin == 1) {
        std::memcpy(node.bmin, items[begin].bmin, sizeof(node.bmin));
        std::memcpy(node.bmax, items[begin].bmax, sizeof(node.bmax));
        node.i = items[begin].poly;
        nodes[at] = node;
        return;
    }
    for (int axis = 0; axis < 3; ++axis) {
        node.bmin[axis] = 65535;
        node.bmax[axis] = 0;
    }
    for (size_t index = begin; index < end; ++index) {
        for (int axis = 0; axis < 3; ++axis) {
            node.bmin[axis] = std::min(node.bmin[axis], items[index].bmin[axis]);
            node.bmax[axis] = std::max(node.bmax[axis], items[index].bmax[axis]);
        }
    }
    int longest = 0;
    for (int axis = 1; axis < 3; ++axis) {
        if (node.bmax[axis] - node.bmin[axis] > node.bmax[longest] - node.bmin[longest])
            longest = axis;
    }
    std::sort(items.begin() + std::ptrdiff_t(begin), items.begin() + std::ptrdiff_t(end),
              [longest](const BVItem& a, const BVItem& b) { return a.bmin[longest] < b.bmin[longest]; });
    const size_t middle = begin + (end - begin) / 2;
    BuildBVTree(items, begin, middle, nodes);
    BuildBVTree(items, middle, end, nodes);
    node.i = -int32_t(nodes.size() - at);
    nodes[at] = node;
}

template <typename T> void Append(dynamic_array<uint8_t>& blob, const T* values, size_t count)
{
    const size_t at = blob.size();
    blob.resize_initialized(at + sizeof(T) * count);
    if (count > 0)
        std::memcpy(&blob[at], values, sizeof(T) * count);
}

bool WriteTile(const BakeTile& tile, const NavMeshBakeInput& input, dynamic_array<uint8_t>& blob, std::string& error)
{
    std::vector<Vector3f> detailVerts;
    std::vector<PolyDetail> details;
    std::vector<uint16_t> detailTris;
    for (size_t p = 0; p < tile.polys.size(); ++p) {
        const NavMeshPoly& poly = tile.polys[p];
        const NavMeshBakePolygon& source = *tile.sources[p];
        PolyDetail detail{};
        detail.vertBase = uint32_t(detailVerts.size());
        detail.triBase = uint32_t(detailTris.size() / 4);
        detail.vertCount = uint16_t(source.detailPoints.size());
        detail.triCount = uint16_t(poly.vertCount - 2);
        detailVerts.insert(detailVerts.end(), source.detailPoints.begin(), source.detailPoints.end());
        const int last = poly.vertCount - 1;
        for (int k = 1; k < last; ++k) {
            // Edge flags: 1 for each triangle edge on the polygon's boundary.
            const uint16_t flags = uint16_t((k == 1 ? 1 : 0) | (1 << 2) | (k + 1 == last ? 1 << 4 : 0));
            const uint16_t tri[4] = {0, uint16_t(k), uint16_t(k + 1), flags};
            detailTris.insert(detailTris.end(), tri, tri + 4);
        }
        details.push_back(detail);
    }

    NavMeshTileHeader header{};
    header.magic = kNavMeshMagic;
    header.version = kNavMeshVersion;
    header.x = tile.x;
    header.y = tile.y;
    header.polyCount = int32_t(tile.polys.size());
    header.vertCount = int32_t(tile.verts.size());
    header.detailMeshCount = header.polyCount;
    header.detailVertCount = int32_t(detailVerts.size());
    header.detailTriCount = int32_t(detailTris.size() / 4);
    for (int axis = 0; axis < 3; ++axis) {
        header.bmin[axis] = tile.verts[0][axis];
        header.bmax[axis] = tile.verts[0][axis];
    }
    const std::vector<Vector3f>* allPoints[] = {&tile.verts, &detailVerts};
    for (const std::vector<Vector3f>* points : allPoints) {
        for (const Vector3f& v : *points) {
            for (int axis = 0; axis < 3; ++axis) {
                header.bmin[axis] = std::min(header.bmin[axis], v[axis]);
                header.bmax[axis] = std::max(header.bmax[axis], v[axis]);
            }
        }
    }
    header.bvQuantFactor = input.params.cellSize > 0.0f ? 1.0f / input.params.cellSize : 0.0f;

    std::vector<NavBVNode> nodes;
    if (input.bvTrees) {
        if (!(input.params.cellSize > 0.0f)) {
            error = "BV trees need a positive cellSize";
            return false;
        }
        std::vector<BVItem> items;
        for (size_t p = 0; p < tile.polys.size(); ++p) {
            const NavMeshPoly& poly = tile.polys[p];
            BVItem item{};
            item.poly = int32_t(p);
            for (int axis = 0; axis < 3; ++axis) {
                float lo = tile.verts[poly.verts[0]][axis], hi = lo;
                for (int k = 1; k < poly.vertCount; ++k) {
                    lo = std::min(lo, tile.verts[poly.verts[k]][axis]);
                    hi = std::max(hi, tile.verts[poly.verts[k]][axis]);
                }
                item.bmin[axis] = Quantise(lo, header.bmin[axis], header.bvQuantFactor, false);
                item.bmax[axis] = Quantise(hi, header.bmin[axis], header.bvQuantFactor, true);
            }
            items.push_back(item);
        }
        BuildBVTree(items, 0, items.size(), nodes);
        header.bvNodeCount = int32_t(nodes.size());
    }

    blob.clear();
    Append(blob, &header, 1);
    for (const Vector3f& v : tile.verts) {
        const float xyz[3] = {v.x, v.y, v.z};
        Append(blob, xyz, 3);
    }
    Append(blob, tile.polys.data(), tile.polys.size());
    Append(blob, details.data(), details.size());
    for (const Vector3f& v : detailVerts) {
        const float xyz[3] = {v.x, v.y, v.z};
        Append(blob, xyz, 3);
    }
    Append(blob, detailTris.data(), detailTris.size());
    Append(blob, nodes.data(), nodes.size());
    return true;
}
} // namespace

bool BakeNavMeshTiles(const NavMeshBakeInput& input, std::vector<dynamic_array<uint8_t>>& tiles, std::string& error)
{
    const float tileSize = input.params.tileSize;
    if (!(tileSize > 0.0f)) {
        error = "tileSize must be positive";
        return false;
    }
    std::vector<BakeTile> baked;
    std::map<std::pair<int32_t, int32_t>, size_t> tileIndex;
    for (size_t p = 0; p < input.polygons.size(); ++p) {
        const NavMeshBakePolygon& polygon = input.polygons[p];
        const std::string where = "polygons[" + std::to_string(p) + "]";
        if (polygon.points.size() < 3 || polygon.points.size() > size_t(kNavMeshVertsPerPoly)) {
            error = where + ": has " + std::to_string(polygon.points.size()) + " points (3 to 6)";
            return false;
        }
        if (polygon.area > 31) {
            error = where + ": has area " + std::to_string(polygon.area) + " (0 to 31)";
            return false;
        }
        Vector3f centre;
        for (const Vector3f& point : polygon.points) {
            // Tiles are numbered within +-2^24 (the mesh's own range), which keeps every cell an int.
            if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z) ||
                std::fabs(point.x / tileSize) >= 16777216.0f || std::fabs(point.z / tileSize) >= 16777216.0f) {
                error = where + ": has a point outside the tile range";
                return false;
            }
            centre += point;
        }
        centre /= float(polygon.points.size());
        const int32_t x = int32_t(std::floor(centre.x / tileSize));
        const int32_t y = int32_t(std::floor(centre.z / tileSize));
        for (const Vector3f& point : polygon.points) {
            if (point.x < float(x) * tileSize - kBorderTolerance ||
                point.x > float(x + 1) * tileSize + kBorderTolerance ||
                point.z < float(y) * tileSize - kBorderTolerance ||
                point.z > float(y + 1) * tileSize + kBorderTolerance) {
                error = where + ": crosses the border of tile (" + std::to_string(x) + ", " + std::to_string(y) + ")";
                return false;
            }
        }
        auto [found, added] = tileIndex.emplace(std::make_pair(x, y), baked.size());
        if (added) {
            baked.emplace_back();
            baked.back().x = x;
            baked.back().y = y;
        }
        BakeTile& tile = baked[found->second];
        if (tile.polys.size() == size_t(kNavMeshMaxPolysPerTile)) {
            error = where + ": tile holds 65535 polygons already";
            return false;
        }
        if (tile.verts.size() + polygon.points.size() > 65535) {
            error = where + ": tile holds too many vertices for 16-bit indices";
            return false;
        }
        NavMeshPoly poly{};
        poly.vertCount = uint8_t(polygon.points.size());
        poly.area = polygon.area;
        poly.flags = polygon.flags;
        for (size_t k = 0; k < polygon.points.size(); ++k)
            poly.verts[k] = WeldVertex(tile.verts, polygon.points[k]);
        tile.polys.push_back(poly);
        tile.sources.push_back(&polygon);
    }
    tiles.clear();
    tiles.resize(baked.size());
    for (size_t t = 0; t < baked.size(); ++t) {
        ComputeNeighbours(baked[t], tileSize);
        if (!WriteTile(baked[t], input, tiles[t], error))
            return false;
    }
    return true;
}
