#include "Runtime/Meshes/TriangleStrips.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {
bool IsDegenerate(uint16_t a, uint16_t b, uint16_t c)
{
    return a == b || b == c || a == c;
}

uint32_t EdgeKey(uint16_t from, uint16_t to)
{
    return (uint32_t(from) << 16) | to;
}

// Directed edges of the triangles, sorted, each with its triangle: a strip grows into the triangle that owns the
// edge its last two indices form in the winding of the next window.
struct EdgeTable
{
    dynamic_array<uint64_t> entries{kMemTempAlloc};

    void Build(const uint16_t* indices, size_t triangles)
    {
        entries.reserve(triangles * 3);
        for (size_t t = 0; t < triangles; ++t) {
            const uint16_t* v = indices + 3 * t;
            for (int e = 0; e < 3; ++e)
                entries.push_back((uint64_t(EdgeKey(v[e], v[(e + 1) % 3])) << 32) | uint64_t(t));
        }
        std::sort(entries.begin(), entries.end());
    }

    // An unused triangle owning the directed edge; -1 when none.
    int64_t Find(uint16_t from, uint16_t to, const dynamic_array<uint8_t>& used) const
    {
        const uint64_t key = uint64_t(EdgeKey(from, to)) << 32;
        for (auto at = std::lower_bound(entries.begin(), entries.end(), key);
             at != entries.end() && (*at >> 32) == (key >> 32); ++at) {
            const uint32_t triangle = uint32_t(*at);
            if (!used[triangle])
                return triangle;
        }
        return -1;
    }
};

// The vertex of the triangle that is neither end of the edge.
uint16_t ThirdVertex(const uint16_t* v, uint16_t a, uint16_t b)
{
    for (int e = 0; e < 3; ++e)
        if (v[e] != a && v[e] != b)
            return v[e];
    return v[0];
}

// Appends a run that starts at the triangle and extends while a neighbour continues the winding.
void AppendRun(const uint16_t* indices, size_t first, const EdgeTable& edges, dynamic_array<uint8_t>& used,
               dynamic_array<uint16_t>& out)
{
    const size_t start = out.size();
    // After a degenerate join the run starts at an even position, where a window keeps the triangle's own order.
    if (start != 0) {
        const uint16_t last = out.back();
        out.push_back(last);
        out.push_back(indices[3 * first]);
        if ((out.size() & 1) != 0)
            out.push_back(indices[3 * first]);
    }
    const size_t runStart = out.size();
    used[first] = 1;
    const uint16_t* v = indices + 3 * first;
    out.push_back(v[0]);
    out.push_back(v[1]);
    out.push_back(v[2]);
    for (;;) {
        const size_t n = out.size();
        const uint16_t p = out[n - 2];
        const uint16_t q = out[n - 1];
        // The window starting at n - 2 keeps the order (p, q, d) when even, (q, p, d) when odd.
        const bool even = ((n - 2 - runStart) & 1) == 0;
        const int64_t next = even ? edges.Find(p, q, used) : edges.Find(q, p, used);
        if (next < 0)
            return;
        used[size_t(next)] = 1;
        out.push_back(ThirdVertex(indices + 3 * size_t(next), p, q));
    }
}
} // namespace

bool Stripify(const uint16_t* indices, size_t count, dynamic_array<uint16_t>& out)
{
    out.clear();
    if (count == 0 || count % 3 != 0)
        return false;
    const size_t triangles = count / 3;
    dynamic_array<uint16_t> kept(kMemTempAlloc);
    kept.reserve(count);
    for (size_t t = 0; t < triangles; ++t) {
        const uint16_t* v = indices + 3 * t;
        if (!IsDegenerate(v[0], v[1], v[2]))
            kept.insert(kept.end(), v, v + 3);
    }
    if (kept.empty())
        return false;
    const size_t keptTriangles = kept.size() / 3;
    EdgeTable edges;
    edges.Build(kept.data(), keptTriangles);
    dynamic_array<uint8_t> used(keptTriangles, 0, kMemTempAlloc);
    for (size_t t = 0; t < keptTriangles; ++t)
        if (!used[t])
            AppendRun(kept.data(), t, edges, used, out);
    return true;
}

size_t CountStripTriangles(const uint16_t* strip, size_t count)
{
    size_t triangles = 0;
    for (size_t i = 2; i < count; ++i)
        if (!IsDegenerate(strip[i - 2], strip[i - 1], strip[i]))
            ++triangles;
    return triangles;
}

void StripToTriangleList(const uint16_t* strip, size_t count, dynamic_array<uint16_t>& out)
{
    out.reserve(out.size() + CountStripTriangles(strip, count) * 3);
    for (size_t i = 2; i < count; ++i) {
        uint16_t a = strip[i - 2];
        uint16_t b = strip[i - 1];
        const uint16_t c = strip[i];
        if (IsDegenerate(a, b, c))
            continue;
        // The window's position, not the count of triangles kept, decides the winding.
        if (((i - 2) & 1) != 0)
            std::swap(a, b);
        out.push_back(a);
        out.push_back(b);
        out.push_back(c);
    }
}
