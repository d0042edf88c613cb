#include "Runtime/Terrain/PatchIndexLists.h"

#include "Runtime/Meshes/TriangleStrips.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>

namespace {
constexpr int kLeftEdge = 1, kRightEdge = 2, kTopEdge = 4, kBottomEdge = 8;

uint16_t PatchVertex(int i, int j)
{
    return uint16_t(kPatchVertexSide * i + j);
}

void AddTriangle(dynamic_array<uint16_t>& out, uint16_t a, uint16_t b, uint16_t c)
{
    out.push_back(a);
    out.push_back(b);
    out.push_back(c);
}

void AddStitchedEdges(int mask, dynamic_array<uint16_t>& out)
{
    const auto v = PatchVertex;
    if (!(mask & kLeftEdge))
        for (int j = 2; j <= 12; j += 2) {
            AddTriangle(out, v(1, j), v(0, j), v(1, j + 1));
            AddTriangle(out, v(0, j), v(0, j + 2), v(1, j + 1));
            AddTriangle(out, v(0, j + 2), v(1, j + 2), v(1, j + 1));
        }
    if (!(mask & kRightEdge))
        for (int j = 2; j <= 12; j += 2) {
            AddTriangle(out, v(15, j), v(15, j + 1), v(16, j));
            AddTriangle(out, v(16, j), v(15, j + 1), v(16, j + 2));
            AddTriangle(out, v(16, j + 2), v(15, j + 1), v(15, j + 2));
        }
    if (!(mask & kTopEdge))
        for (int i = 2; i <= 12; i += 2) {
            AddTriangle(out, v(i, 16), v(i + 1, 15), v(i, 15));
            AddTriangle(out, v(i + 1, 15), v(i, 16), v(i + 2, 16));
            AddTriangle(out, v(i + 2, 16), v(i + 2, 15), v(i + 1, 15));
        }
    if (!(mask & kBottomEdge))
        for (int i = 2; i <= 12; i += 2) {
            AddTriangle(out, v(i, 0), v(i, 1), v(i + 1, 1));
            AddTriangle(out, v(i + 1, 1), v(i + 2, 0), v(i, 0));
            AddTriangle(out, v(i + 2, 0), v(i + 1, 1), v(i + 2, 1));
        }
}

struct Corner
{
    int i0, j0, di, dj, edgeA, edgeB;
    bool swapFirstTwo;
};

// The 2 x 2-quad corner around its centre K, where one or both of its edges are stitched.
void AddCorner(int mask, const Corner& corner, dynamic_array<uint16_t>& out)
{
    const bool aStitched = !(mask & corner.edgeA);
    const bool bStitched = !(mask & corner.edgeB);
    if (!aStitched && !bStitched)
        return;
    const auto p = [&corner](int a, int b) {
        return PatchVertex(corner.i0 + a * corner.di, corner.j0 + b * corner.dj);
    };
    const uint16_t k = p(0, 0);
    const auto add = [&](uint16_t a, uint16_t b, uint16_t c) {
        if (corner.swapFirstTwo)
            AddTriangle(out, b, a, c);
        else
            AddTriangle(out, a, b, c);
    };
    if (!aStitched) {
        add(k, p(-1, -1), p(-1, 0));
        add(p(1, -1), k, p(1, 0));
        add(k, p(1, -1), p(-1, -1));
    } else if (!bStitched) {
        add(p(0, 1), k, p(-1, 1));
        add(k, p(-1, -1), p(-1, 1));
        add(p(-1, -1), k, p(0, -1));
    } else {
        add(k, p(-1, 1), p(0, 1));
        add(p(1, -1), k, p(1, 0));
        add(k, p(-1, -1), p(-1, 1));
        add(k, p(1, -1), p(-1, -1));
    }
}

void AddPlainQuads(int mask, dynamic_array<uint16_t>& out)
{
    const auto v = PatchVertex;
    const int zFirst = (mask & kBottomEdge) ? 0 : 1;
    const int zLast = (mask & kTopEdge) ? 15 : 14;
    const int xFirst = (mask & kLeftEdge) ? 0 : 1;
    const int xLast = (mask & kRightEdge) ? 15 : 14;
    for (int z = zFirst; z <= zLast; ++z)
        for (int x = xFirst; x <= xLast; ++x) {
            AddTriangle(out, v(x, z), v(x, z + 1), v(x + 1, z + 1));
            AddTriangle(out, v(x, z), v(x + 1, z + 1), v(x + 1, z));
        }
}

struct StripCache
{
    std::once_flag built[kPatchEdgeMaskCount];
    dynamic_array<uint16_t> strips[kPatchEdgeMaskCount];
};

StripCache& GetStripCache()
{
    static StripCache cache;
    return cache;
}
} // namespace

void BuildPatchTriangleList(int edgeMask, dynamic_array<uint16_t>& out)
{
    out.clear();
    out.reserve(512 * 3);
    AddStitchedEdges(edgeMask, out);
    static const Corner kCorners[4] = {
        {1, 15, +1, -1, kLeftEdge, kTopEdge, true},     // left-top
        {15, 15, -1, -1, kRightEdge, kTopEdge, false},  // right-top
        {1, 1, +1, +1, kLeftEdge, kBottomEdge, false},  // left-bottom
        {15, 1, -1, +1, kRightEdge, kBottomEdge, true}, // right-bottom
    };
    for (const Corner& corner : kCorners)
        AddCorner(edgeMask, corner, out);
    AddPlainQuads(edgeMask, out);
}

const dynamic_array<uint16_t>& GetPatchIndexStrip(int edgeMask)
{
    StripCache& cache = GetStripCache();
    if (edgeMask < 0 || edgeMask >= kPatchEdgeMaskCount) {
        static const dynamic_array<uint16_t> kNone;
        return kNone;
    }
    std::call_once(cache.built[edgeMask], [&cache, edgeMask] {
        dynamic_array<uint16_t> list(kMemTempAlloc);
        BuildPatchTriangleList(edgeMask, list);
        // The stripifier works in 32-bit references; patch vertices fit in 16.
        dynamic_array<uint32_t> wide(kMemTempAlloc);
        wide.resize_uninitialized(list.size());
        if (wide.size() != list.size())
            return;
        std::copy(list.begin(), list.end(), wide.begin());
        dynamic_array<uint32_t> joined(kMemTempAlloc);
        dynamic_array<uint16_t>& strip = cache.strips[edgeMask];
        strip.set_memory_label(kMemTerrain);
        if (!Stripify(wide.data(), wide.size(), joined))
            return;
        strip.resize_uninitialized(joined.size());
        if (strip.size() == joined.size())
            std::copy(joined.begin(), joined.end(), strip.begin());
    });
    return cache.strips[edgeMask];
}
