#include "Runtime/Meshes/TriangleStrips.h"

#include <algorithm>
#include <cstring>
#include <utility>

// Destripifying.

namespace {
template <typename T> bool IsDegenerate(T a, T b, T c)
{
    return a == b || b == c || a == c;
}

template <typename Out> Out* WriteTriangles(const uint16_t* strip, size_t count, Out* out)
{
    for (size_t i = 2; i < count; ++i) {
        uint16_t a = strip[i - 2];
        uint16_t b = strip[i - 1];
        const uint16_t c = strip[i];
        if (IsDegenerate(a, b, c))
            continue;
        // The window's position, not the count of triangles kept, decides the winding.
        if (((i - 2) & 1) != 0)
            std::swap(a, b);
        *out++ = a;
        *out++ = b;
        *out++ = c;
    }
    return out;
}

template <typename Out> void AppendTriangles(const uint16_t* strip, size_t count, dynamic_array<Out>& out)
{
    const size_t before = out.size();
    const size_t added = CountStripTriangles(strip, count) * 3;
    out.resize_uninitialized(before + added);
    if (out.size() != before + added)
        return;
    WriteTriangles(strip, count, out.data() + before);
}
} // namespace

size_t CountStripTriangles(const uint16_t* strip, size_t count)
{
    size_t triangles = 0;
    for (size_t i = 2; i < count; ++i)
        if (!IsDegenerate(strip[i - 2], strip[i - 1], strip[i]))
            ++triangles;
    return triangles;
}

uint16_t* WriteStripTriangles(const uint16_t* strip, size_t count, uint16_t* out)
{
    return WriteTriangles(strip, count, out);
}

uint32_t* WriteStripTriangles(const uint16_t* strip, size_t count, uint32_t* out)
{
    return WriteTriangles(strip, count, out);
}

void AppendStripTriangles(const uint16_t* strip, size_t count, dynamic_array<uint16_t>& out)
{
    AppendTriangles(strip, count, out);
}

void AppendStripTriangles(const uint16_t* strip, size_t count, dynamic_array<uint32_t>& out)
{
    AppendTriangles(strip, count, out);
}

// Stripifying.

namespace {
constexpr uint32_t kNoLink = 0xFFFFFFFFu;
constexpr uint32_t kLinkTriangleMask = 0x3FFFFFFFu;
constexpr int kLinkEdgeShift = 30;

// Append-only 32-bit values in cells of 4096 bytes, each further cell twice the one before: no value moves until
// the one copy into a contiguous block.
class ChunkedArray
{
public:
    ChunkedArray()
    {
        for (dynamic_array<uint32_t>& cell : m_Cells)
            cell.set_memory_label(kMemTempAlloc);
    }
    ChunkedArray(const ChunkedArray&) = delete;
    ChunkedArray& operator=(const ChunkedArray&) = delete;

    // False when no cell could be had.
    bool Append(uint32_t value)
    {
        if (m_CellCount == 0 || m_Cells[m_CellCount - 1].size() == m_Cells[m_CellCount - 1].capacity()) {
            if (m_CellCount == kMaxCells)
                return false;
            const size_t capacity = m_CellCount == 0 ? kFirstCellValues : m_Cells[m_CellCount - 1].capacity() * 2;
            m_Cells[m_CellCount].reserve(capacity);
            if (m_Cells[m_CellCount].capacity() < capacity)
                return false;
            ++m_CellCount;
        }
        m_Cells[m_CellCount - 1].push_back(value);
        ++m_Size;
        return true;
    }
    bool AppendAll(const uint32_t* values, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            if (!Append(values[i]))
                return false;
        return true;
    }
    size_t Size() const { return m_Size; }

    // Every value in one block, replacing the block of a previous collapse; null when it cannot be had.
    const uint32_t* Collapse()
    {
        m_Collapsed.clear_dealloc();
        m_Collapsed.reserve(m_Size);
        if (m_Collapsed.capacity() < m_Size)
            return nullptr;
        for (int cell = 0; cell < m_CellCount; ++cell)
            m_Collapsed.insert(m_Collapsed.end(), m_Cells[cell].begin(), m_Cells[cell].end());
        return m_Collapsed.data();
    }

private:
    static constexpr size_t kFirstCellValues = 4096 / sizeof(uint32_t);
    // Doubling cells: 40 of them hold more values than memory does.
    static constexpr int kMaxCells = 40;
    dynamic_array<uint32_t> m_Cells[kMaxCells];
    int m_CellCount = 0;
    dynamic_array<uint32_t> m_Collapsed{kMemTempAlloc};
    size_t m_Size = 0;
};

// A stable least-significant-byte-first sort of 32-bit keys into ranks. Each call starts from the ranks the last
// one left, so chained calls sort by several keys, the last one first.
class RadixSorter
{
public:
    // False when the ranks cannot be had.
    bool Sort(const uint32_t* keys, size_t count, bool isSigned)
    {
        if (count == 0)
            return true;
        // A longer input restarts from the identity; so does a shorter one, whose ranks would name keys it lacks.
        if (count != m_Ranks.size() && !Reset(count))
            return false;
        uint32_t histograms[4][256] = {};
        bool sorted = true;
        uint32_t previous = keys[m_Ranks[0]];
        for (size_t i = 0; i < count; ++i) {
            const uint32_t key = keys[m_Ranks[i]];
            sorted = sorted && (isSigned ? int32_t(previous) <= int32_t(key) : previous <= key);
            previous = key;
            for (int byte = 0; byte < 4; ++byte)
                ++histograms[byte][(key >> (8 * byte)) & 0xFF];
        }
        if (sorted)
            return true;
        for (int byte = 0; byte < 4; ++byte) {
            const uint32_t* histogram = histograms[byte];
            const uint32_t first = (keys[m_Ranks[0]] >> (8 * byte)) & 0xFF;
            // One bucket holds every key: this byte changes nothing.
            if (histogram[first] == count)
                continue;
            uint32_t offsets[256];
            if (isSigned && byte == 3) {
                // Negative keys (buckets 128-255) come first.
                offsets[128] = 0;
                for (int bucket = 129; bucket < 256; ++bucket)
                    offsets[bucket] = offsets[bucket - 1] + histogram[bucket - 1];
                offsets[0] = offsets[255] + histogram[255];
                for (int bucket = 1; bucket < 128; ++bucket)
                    offsets[bucket] = offsets[bucket - 1] + histogram[bucket - 1];
            } else {
                offsets[0] = 0;
                for (int bucket = 1; bucket < 256; ++bucket)
                    offsets[bucket] = offsets[bucket - 1] + histogram[bucket - 1];
            }
            for (size_t i = 0; i < count; ++i) {
                const uint32_t rank = m_Ranks[i];
                m_Next[offsets[(keys[rank] >> (8 * byte)) & 0xFF]++] = rank;
            }
            m_Ranks.swap(m_Next);
        }
        return true;
    }
    const uint32_t* Ranks() const { return m_Ranks.data(); }

private:
    bool Reset(size_t count)
    {
        m_Ranks.resize_uninitialized(count);
        m_Next.resize_uninitialized(count);
        if (m_Ranks.size() != count || m_Next.size() != count)
            return false;
        for (size_t i = 0; i < count; ++i)
            m_Ranks[i] = uint32_t(i);
        return true;
    }

    dynamic_array<uint32_t> m_Ranks{kMemTempAlloc};
    dynamic_array<uint32_t> m_Next{kMemTempAlloc};
};

// A triangle's three references and one link per edge: edge 0 is (r0, r1), edge 1 (r0, r2), edge 2 (r1, r2). A
// link holds the neighbour in its low 30 bits and the neighbour's edge number in its top 2; all ones is a boundary.
struct AdjacentFace
{
    uint32_t ref[3];
    uint32_t link[3];

    // The edge number of {a, b} in either direction, -1 when the face has no such edge.
    int FindEdge(uint32_t a, uint32_t b) const
    {
        const auto is = [a, b](uint32_t x, uint32_t y) { return (x == a && y == b) || (x == b && y == a); };
        if (is(ref[0], ref[1]))
            return 0;
        if (is(ref[0], ref[2]))
            return 1;
        if (is(ref[1], ref[2]))
            return 2;
        return -1;
    }
    // The reference the edge does not hold.
    uint32_t Opposite(int edge) const { return ref[2 - edge]; }
    // The directed edge a -> b in the winding r0 -> r1 -> r2 -> r0.
    bool HasDirectedEdge(uint32_t a, uint32_t b) const
    {
        return (ref[0] == a && ref[1] == b) || (ref[1] == a && ref[2] == b) || (ref[2] == a && ref[0] == b);
    }
    int Connectivity() const { return int(link[0] != kNoLink) + int(link[1] != kNoLink) + int(link[2] != kNoLink); }
};

// Neighbours found by sorting the edges: equal edges become neighbours in the sorted order.
class StripAdjacency
{
public:
    bool Init(size_t triangleCount, const uint32_t* indices)
    {
        faces.resize_uninitialized(triangleCount);
        dynamic_array<uint32_t> smaller(kMemTempAlloc), larger(kMemTempAlloc), owner(kMemTempAlloc);
        for (dynamic_array<uint32_t>* edges : {&smaller, &larger, &owner})
            edges->resize_uninitialized(triangleCount * 3);
        if (faces.size() != triangleCount || owner.size() != triangleCount * 3 || smaller.size() != owner.size() ||
            larger.size() != owner.size())
            return false;
        static const int kEdgeEnds[3][2] = {{0, 1}, {0, 2}, {1, 2}};
        for (size_t t = 0; t < triangleCount; ++t) {
            AdjacentFace& face = faces[t];
            for (int corner = 0; corner < 3; ++corner) {
                face.ref[corner] = indices[t * 3 + corner];
                face.link[corner] = kNoLink;
            }
            for (int edge = 0; edge < 3; ++edge) {
                const uint32_t a = face.ref[kEdgeEnds[edge][0]];
                const uint32_t b = face.ref[kEdgeEnds[edge][1]];
                smaller[t * 3 + edge] = std::min(a, b);
                larger[t * 3 + edge] = std::max(a, b);
                owner[t * 3 + edge] = uint32_t(t);
            }
        }
        const size_t edgeCount = triangleCount * 3;
        RadixSorter sorter;
        if (!sorter.Sort(owner.data(), edgeCount, true) || !sorter.Sort(smaller.data(), edgeCount, true) ||
            !sorter.Sort(larger.data(), edgeCount, true))
            return false;
        const uint32_t* ranks = sorter.Ranks();
        for (size_t start = 0; start < edgeCount;) {
            const uint32_t first = ranks[start];
            size_t end = start + 1;
            while (end < edgeCount && smaller[ranks[end]] == smaller[first] && larger[ranks[end]] == larger[first])
                ++end;
            // Three triangles on one edge: the list is not a manifold.
            if (end - start > 2)
                return false;
            if (end - start == 2 && !UpdateLink(owner[first], owner[ranks[start + 1]], smaller[first], larger[first]))
                return false;
            start = end;
        }
        return true;
    }

    dynamic_array<AdjacentFace> faces{kMemTempAlloc};

private:
    bool UpdateLink(uint32_t t0, uint32_t t1, uint32_t a, uint32_t b)
    {
        const int e0 = faces[t0].FindEdge(a, b);
        const int e1 = faces[t1].FindEdge(a, b);
        if (e0 < 0 || e1 < 0)
            return false;
        faces[t0].link[e0] = t1 | (uint32_t(e1) << kLinkEdgeShift);
        faces[t1].link[e1] = t0 | (uint32_t(e0) << kLinkEdgeShift);
        return true;
    }
};

// One candidate strip of ComputeBestStrip with its own view of the triangles already taken.
struct StripCandidate
{
    dynamic_array<uint32_t> strip{kMemTempAlloc};
    dynamic_array<uint32_t> triangles{kMemTempAlloc};
    dynamic_array<uint8_t> taken{kMemTempAlloc};
    size_t length = 0;
    size_t firstLength = 0;
};

class Stripifier
{
public:
    explicit Stripifier(const StripAdjacency& adjacency) : m_Adjacency(adjacency) {}

    // Every triangle in strips, then the strips joined; false when memory ran out.
    bool Compute(dynamic_array<uint32_t>& out)
    {
        const size_t triangleCount = m_Adjacency.faces.size();
        m_Taken.resize_initialized(triangleCount, 0);
        dynamic_array<uint32_t> connectivity(kMemTempAlloc);
        connectivity.resize_uninitialized(triangleCount);
        if (m_Taken.size() != triangleCount || connectivity.size() != triangleCount)
            return false;
        for (size_t t = 0; t < triangleCount; ++t)
            connectivity[t] = uint32_t(m_Adjacency.faces[t].Connectivity());
        RadixSorter sorter;
        if (!sorter.Sort(connectivity.data(), triangleCount, true))
            return false;
        const uint32_t* order = sorter.Ranks();
        size_t takenCount = 0;
        for (size_t next = 0; takenCount < triangleCount; ++next) {
            if (m_Taken[order[next]])
                continue;
            const size_t taken = ComputeBestStrip(order[next]);
            if (taken == 0)
                return false;
            takenCount += taken;
            ++m_StripCount;
        }
        const uint32_t* lengths = m_Lengths.Collapse();
        const uint32_t* indices = m_Indices.Collapse();
        if (!lengths || !indices)
            return false;
        return ConnectAllStrips(lengths, indices, out);
    }

private:
    // Follows the strip from the edge (oldest, middle) of the triangle while neighbours continue its winding;
    // the number of strip indices written from the strip's position.
    size_t TrackStrip(uint32_t face, uint32_t oldest, uint32_t middle, uint32_t* strip, uint32_t* triangles,
                      uint8_t* taken, bool parity) const
    {
        size_t written = 0;
        strip[written++] = oldest;
        strip[written++] = middle;
        for (;;) {
            const AdjacentFace& current = m_Adjacency.faces[face];
            const int edge = current.FindEdge(oldest, middle);
            if (edge < 0)
                break;
            const uint32_t newest = current.Opposite(edge);
            strip[written++] = newest;
            *triangles++ = face;
            taken[face] = 1;
            const int nextEdge = current.FindEdge(middle, newest);
            const uint32_t link = nextEdge < 0 ? kNoLink : current.link[nextEdge];
            parity = !parity;
            if (link == kNoLink)
                break;
            const uint32_t neighbour = link & kLinkTriangleMask;
            if (taken[neighbour])
                break;
            const AdjacentFace& next = m_Adjacency.faces[neighbour];
            if (!(parity ? next.HasDirectedEdge(newest, middle) : next.HasDirectedEdge(middle, newest)))
                break;
            face = neighbour;
            oldest = middle;
            middle = newest;
        }
        return written;
    }

    // The longest of three strips through the triangle, taken and appended; the number of triangles it holds,
    // 0 when memory ran out.
    size_t ComputeBestStrip(uint32_t face)
    {
        const size_t triangleCount = m_Adjacency.faces.size();
        const AdjacentFace& start = m_Adjacency.faces[face];
        const uint32_t starts[3][2] = {
            {start.ref[0], start.ref[1]}, {start.ref[2], start.ref[0]}, {start.ref[1], start.ref[2]}};
        StripCandidate candidates[3];
        int best = 0;
        for (int c = 0; c < 3; ++c) {
            StripCandidate& candidate = candidates[c];
            candidate.taken.assign(m_Taken.begin(), m_Taken.end());
            candidate.strip.resize_initialized(triangleCount + 5, kNoLink);
            candidate.triangles.resize_initialized(triangleCount + 2, kNoLink);
            if (candidate.taken.size() != triangleCount || candidate.strip.size() != triangleCount + 5 ||
                candidate.triangles.size() != triangleCount + 2)
                return 0;
            uint32_t* strip = candidate.strip.data();
            uint32_t* triangles = candidate.triangles.data();
            size_t length =
                TrackStrip(face, starts[c][0], starts[c][1], strip, triangles, candidate.taken.data(), false);
            candidate.firstLength = length;
            std::reverse(strip, strip + length);
            std::reverse(triangles, triangles + length - 2);
            // Backwards from the start triangle, now at the end: it is written again over itself.
            const size_t backwards = TrackStrip(face, strip[length - 3], strip[length - 2], strip + length - 3,
                                                triangles + length - 3, candidate.taken.data(), true);
            length += backwards - 3;
            candidate.length = length;
            if (length > candidates[best].length)
                best = c;
        }
        StripCandidate& winner = candidates[best];
        size_t length = winner.length;
        for (size_t t = 0; t < length - 2; ++t)
            m_Taken[winner.triangles[t]] = 1;
        uint32_t* strip = winner.strip.data();
        // An odd first run leaves the first triangle turned the other way: the strip is turned so it keeps the
        // source's winding.
        if (winner.firstLength % 2 == 1) {
            if (length == 3 || length == 4) {
                std::swap(strip[1], strip[2]);
            } else {
                std::reverse(strip, strip + length);
                if ((length - winner.firstLength) % 2 == 1) {
                    std::memmove(strip + 1, strip, length * sizeof(uint32_t));
                    ++length;
                }
            }
        }
        if (!m_Indices.AppendAll(strip, length) || !m_Lengths.Append(uint32_t(length)))
            return 0;
        return winner.length - 2;
    }

    // One strip: each further strip follows after two degenerate joints, and an index more where the joined
    // length would flip its winding.
    bool ConnectAllStrips(const uint32_t* lengths, const uint32_t* indices, dynamic_array<uint32_t>& out) const
    {
        dynamic_array<uint32_t> joined(kMemTempAlloc);
        joined.reserve(m_Indices.Size() + 3 * m_StripCount);
        if (joined.capacity() < m_Indices.Size() + 3 * m_StripCount)
            return false;
        joined.insert(joined.end(), indices, indices + lengths[0]);
        indices += lengths[0];
        for (size_t s = 1; s < m_StripCount; ++s) {
            const uint32_t* strip = indices;
            size_t length = lengths[s];
            indices += length;
            joined.push_back(joined.back());
            joined.push_back(strip[0]);
            if (joined.size() % 2 == 1) {
                if (strip[0] != strip[1]) {
                    joined.push_back(strip[0]);
                } else {
                    ++strip;
                    --length;
                }
            }
            joined.insert(joined.end(), strip, strip + length);
        }
        out.clear_dealloc();
        out.reserve(joined.size());
        if (out.capacity() < joined.size())
            return false;
        out.assign(joined.begin(), joined.end());
        return true;
    }

    const StripAdjacency& m_Adjacency;
    dynamic_array<uint8_t> m_Taken{kMemTempAlloc};
    ChunkedArray m_Lengths;
    ChunkedArray m_Indices;
    size_t m_StripCount = 0;
};
} // namespace

bool Stripify(const uint32_t* indices, size_t count, dynamic_array<uint32_t>& out)
{
    out.clear();
    const size_t triangleCount = count / 3;
    // Links keep a triangle in 30 bits, all ones being none.
    if (triangleCount == 0 || triangleCount >= kLinkTriangleMask)
        return false;
    StripAdjacency adjacency;
    if (!adjacency.Init(triangleCount, indices))
        return false;
    Stripifier stripifier(adjacency);
    if (!stripifier.Compute(out)) {
        out.clear();
        return false;
    }
    return true;
}
