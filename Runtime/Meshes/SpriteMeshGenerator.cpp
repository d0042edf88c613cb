#include "Runtime/Meshes/SpriteMeshGenerator.h"

#include "Runtime/Meshes/Tessellator.h"

#include <sparsehash/dense_hash_map>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace outline_internal {
constexpr float kAutoDetailAreaFactor = 1000.0f / 2457600.0f;
constexpr float kMinContourArea = 4.0f;
constexpr float kCollinearTolerance = 1e-4f;
constexpr float kWeldTolerance = 1e-5f;
constexpr float kDegenerateLength = 1e-5f;
constexpr int kApproxUlps = 10;

struct GridPoint
{
    int x, y;
    bool operator==(const GridPoint& o) const { return x == o.x && y == o.y; }
};

const GridPoint kNeighbours[8] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}};

int Sign(int v)
{
    return (v > 0) - (v < 0);
}

// The code of the neighbour that follows a in the cyclic neighbour order, seen from b; -1 when equal.
int DirectionCode(int ax, int ay, int bx, int by)
{
    static const int kCodes[9] = {0, 1, 2, 7, -1, 3, 6, 5, 4};
    return kCodes[Sign(ax - bx) * 3 - Sign(ay - by) + 4];
}

int DirectionCode(const Vector2f& a, const Vector2f& b)
{
    auto sign = [](float v) { return (v > 0.0f) - (v < 0.0f); };
    static const int kCodes[9] = {0, 1, 2, 7, -1, 3, 6, 5, 4};
    return kCodes[sign(a.x - b.x) * 3 - sign(a.y - b.y) + 4];
}

float CrossOf(const Vector2f& a, const Vector2f& b)
{
    return a.x * b.y - a.y * b.x;
}
float DotOf(const Vector2f& a, const Vector2f& b)
{
    return a.x * b.x + a.y * b.y;
}

Vector2f NormalizeOrZero(const Vector2f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    return length > kDegenerateLength ? v / length : Vector2f(0.0f, 0.0f);
}

Vector2f VertexNormal(const Vector2f& p, const Vector2f& v, const Vector2f& q)
{
    const Vector2f m1 = NormalizeOrZero(Vector2f(v.y - p.y, p.x - v.x));
    const Vector2f m2 = NormalizeOrZero(Vector2f(q.y - v.y, v.x - q.x));
    return NormalizeOrZero(m1 + m2);
}

// Roots of a t^2 + b t + c = 0; returns how many.
int SolveQuadratic(float a, float b, float c, float& r1, float& r2)
{
    if (std::fabs(a) < 1e-5f) {
        if (std::fabs(b) > 1e-5f) {
            r1 = -c / b;
            return 1;
        }
        return 0;
    }
    const float disc = b * b - 4.0f * a * c;
    if (disc < 0.0f)
        return 0;
    const float half = float(0.5f / a);
    const float root = std::sqrt(disc);
    r1 = (root - b) * half;
    r2 = (-root - b) * half;
    return 2;
}

// Twice the signed area of the triangle (a, b, c).
float TriangleArea(const Vector2f& a, const Vector2f& b, const Vector2f& c)
{
    return CrossOf(b - a, c - a);
}

float SegmentDistance(const Vector2f& point, const Vector2f& a, const Vector2f& b)
{
    const Vector2f ab = b - a;
    const float lengthSq = DotOf(ab, ab);
    const float t = lengthSq > 0.0f ? DotOf(point - a, ab) / lengthSq : -1.0f;
    Vector2f nearest;
    if (t < 0.0f || t > 1.0f) {
        const Vector2f da = point - a, db = point - b;
        return std::sqrt(std::min(DotOf(da, da), DotOf(db, db)));
    }
    nearest = a + ab * t;
    const Vector2f d = point - nearest;
    return std::sqrt(DotOf(d, d));
}

// Distances to the nearest set pixel along the grid, in two passes.
std::vector<uint32_t> ManhattanDistances(const OutlineGrid& grid)
{
    const int w = grid.width, h = grid.height;
    std::vector<uint32_t> d(size_t(w) * size_t(h));
    const uint32_t far = uint32_t(w) + uint32_t(h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint32_t& v = d[size_t(x) + size_t(y) * w];
            v = grid.Get(x, y) ? 0u : far;
            if (y > 0)
                v = std::min(v, d[size_t(x) + size_t(y - 1) * w] + 1);
            if (x > 0)
                v = std::min(v, d[size_t(x - 1) + size_t(y) * w] + 1);
        }
    }
    for (int y = h - 1; y >= 0; --y) {
        for (int x = w - 1; x >= 0; --x) {
            uint32_t& v = d[size_t(x) + size_t(y) * w];
            if (y + 1 < h)
                v = std::min(v, d[size_t(x) + size_t(y + 1) * w] + 1);
            if (x + 1 < w)
                v = std::min(v, d[size_t(x + 1) + size_t(y) * w] + 1);
        }
    }
    return d;
}

struct Contour
{
    std::vector<GridPoint> points;
    int kind = OutlinePath::kOuter;
    float area = 0.0f;
};

// Removes the traced region from the grid by flipping, row by row, the span between the start column and the
// contour; what was inside flips once, holes inside it flip in again.
void XorFillContour(OutlineGrid& grid, const std::vector<GridPoint>& points)
{
    const size_t n = points.size();
    const int x0 = points[0].x;
    int prevY = points[n - 1].y;
    auto flipSpan = [&](int row, int x) {
        if (row < 0 || row >= grid.height)
            return;
        const int from = std::max(std::min(x0, x), 0), to = std::min(std::max(x0, x), grid.width);
        for (int column = from; column < to; ++column)
            grid.Set(column, row, !grid.Get(column, row));
    };
    size_t i = 0;
    while (i < n) {
        const int row = points[i].y;
        size_t j = i + 1;
        while (j < n && points[j].y == row)
            ++j;
        const GridPoint& first = points[i];
        const GridPoint& last = points[j - 1];
        int x = first.x;
        if ((last.x > first.x && prevY < row) || (last.x < first.x && prevY > row))
            x = last.x;
        flipSpan(row, x);
        if (prevY != row && points[j % n].y == prevY)
            flipSpan(row, x);
        prevY = row;
        i = j;
    }
    for (const GridPoint& p : points)
        grid.Set(p.x, p.y, false);
}

bool FindNextContour(OutlineGrid& work, const OutlineGrid& mask, Contour& contour)
{
    for (;;) {
        auto it = std::find(work.bits.begin(), work.bits.end(), true);
        if (it == work.bits.end())
            return false;
        const size_t index = size_t(it - work.bits.begin());
        const GridPoint s{int(index % size_t(work.width)), int(index / size_t(work.width))};
        contour.kind = mask.Get(s.x, s.y) ? OutlinePath::kOuter : OutlinePath::kHole;
        contour.points.clear();
        GridPoint prev{s.x - 1, s.y}, cur = s;
        float area = 0.0f;
        // A boundary visits each corner at most a few times; the bound only guards against a loop.
        const size_t limit = work.bits.size() * 4 + 8;
        while (contour.points.size() < limit) {
            contour.points.push_back(cur);
            const int code = DirectionCode(prev.x, prev.y, cur.x, cur.y);
            bool found = false;
            GridPoint next{};
            for (int k = 0; k < 8; ++k) {
                const GridPoint& d = kNeighbours[(code + k) & 7];
                const GridPoint candidate{cur.x + d.x, cur.y + d.y};
                if (work.Contains(candidate.x, candidate.y) && work.Get(candidate.x, candidate.y)) {
                    next = candidate;
                    found = true;
                    break;
                }
            }
            if (!found)
                break;
            area += (float(cur.x) * float(next.y) - float(next.x) * float(cur.y)) * 0.5f;
            prev = cur;
            cur = next;
            if (cur == s)
                break;
        }
        XorFillContour(work, contour.points);
        if (std::fabs(area) < kMinContourArea)
            continue;
        if ((contour.kind == OutlinePath::kOuter) != (area > 0.0f))
            std::reverse(contour.points.begin(), contour.points.end());
        contour.area = std::fabs(area);
        return true;
    }
}

// Output vertices by cell of twice the weld tolerance, so that every match lies in the 3 x 3 cells around a vertex;
// the vertices of one cell are chained. Until the output is a few vertices long it is scanned instead. Vertices too
// large for a cell number, or not finite, are kept aside and compared one by one (a coordinate that is not a number
// matches nothing). The answer is always the linear search's: the first vertex within the tolerance on both axes.
class WeldGrid
{
public:
    WeldGrid(std::vector<Vector2f>& vertices, size_t expected) : m_Vertices(vertices), m_Expected(expected) {}

    // The first output vertex within the tolerance on both axes of v, or -1.
    int Find(const Vector2f& v) const
    {
        int best = -1;
        auto consider = [&](int i) {
            const Vector2f& o = m_Vertices[size_t(i)];
            if ((best < 0 || i < best) && std::fabs(o.x - v.x) <= kWeldTolerance &&
                std::fabs(o.y - v.y) <= kWeldTolerance)
                best = i;
        };
        if (!m_Hashed) {
            for (size_t i = 0; i < m_Vertices.size() && best < 0; ++i)
                consider(int(i));
            return best;
        }
        int64_t cx, cy;
        if (CellOf(v, cx, cy))
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (int64_t dx = -1; dx <= 1; ++dx) {
                    const auto it = m_Cells.find(Key(cx + dx, cy + dy));
                    for (int i = it == m_Cells.end() ? -1 : it->second; i >= 0; i = m_Next[size_t(i)])
                        consider(i);
                }
        for (int i : m_Aside)
            consider(i);
        return best;
    }

    int Append(const Vector2f& v)
    {
        const int index = int(m_Vertices.size());
        m_Vertices.push_back(v);
        if (m_Hashed)
            Place(index);
        else if (m_Vertices.size() >= kScannedVertices)
            StartCells();
        return index;
    }

private:
    static constexpr size_t kScannedVertices = 24;
    static constexpr uint64_t kEmptyCell = ~uint64_t(0);
    static constexpr double kCell = 2.0 * double(kWeldTolerance);
    // Far beyond any image side, and small enough that cell numbers fit in 31 bits.
    static constexpr double kLargestCellCoordinate = 1e4;

    static bool CellOf(const Vector2f& v, int64_t& cx, int64_t& cy)
    {
        if (!(std::fabs(v.x) <= kLargestCellCoordinate && std::fabs(v.y) <= kLargestCellCoordinate))
            return false;
        cx = int64_t(std::floor(double(v.x) / kCell));
        cy = int64_t(std::floor(double(v.y) / kCell));
        return true;
    }
    static uint64_t Key(int64_t cx, int64_t cy)
    {
        return (uint64_t(uint32_t(int32_t(cx))) << 32) | uint32_t(int32_t(cy));
    }

    void StartCells()
    {
        m_Hashed = true;
        m_Cells.set_empty_key(kEmptyCell);
        m_Cells.resize(m_Expected);
        m_Next.reserve(m_Expected);
        for (size_t i = 0; i < m_Vertices.size(); ++i)
            Place(int(i));
    }

    // Later vertices go to the front of their cell's chain; Find compares every one of them.
    void Place(int index)
    {
        m_Next.push_back(-1);
        int64_t cx, cy;
        if (!CellOf(m_Vertices[size_t(index)], cx, cy)) {
            m_Aside.push_back(index);
            return;
        }
        auto [it, inserted] = m_Cells.insert({Key(cx, cy), index});
        if (!inserted) {
            m_Next[size_t(index)] = it->second;
            it->second = index;
        }
    }

    std::vector<Vector2f>& m_Vertices;
    size_t m_Expected;
    bool m_Hashed = false;
    google::dense_hash_map<uint64_t, int> m_Cells;
    std::vector<int> m_Next;
    std::vector<int> m_Aside;
};

} // namespace outline_internal

using namespace outline_internal;

bool CompareApproximatelyUlps(float a, float b, int maxUlps)
{
    int32_t ia, ib;
    std::memcpy(&ia, &a, 4);
    std::memcpy(&ib, &b, 4);
    if ((ia < 0) != (ib < 0))
        return a == b;
    auto ordered = [](int32_t i) { return i < 0 ? int32_t(uint32_t(INT32_MIN) - uint32_t(i)) : i; };
    const int64_t diff = int64_t(ordered(ia)) - int64_t(ordered(ib));
    return (diff < 0 ? -diff : diff) <= maxUlps;
}

OutlineGrid BuildOutlineGrid(const uint8_t* rgba, int width, int height, uint8_t alphaTolerance, int extrude)
{
    OutlineGrid pixels;
    pixels.width = width;
    pixels.height = height;
    pixels.bits.assign(size_t(width) * size_t(height), false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (rgba[(size_t(x) + size_t(y) * width) * 4 + 3] > alphaTolerance)
                pixels.Set(x, y, true);
    const std::vector<uint32_t> distances = ManhattanDistances(pixels);
    OutlineGrid corners;
    corners.width = width + 1;
    corners.height = height + 1;
    corners.bits.assign(size_t(width + 1) * size_t(height + 1), false);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (distances[size_t(x) + size_t(y) * width] > uint32_t(extrude))
                continue;
            corners.Set(x, y, true);
            corners.Set(x + 1, y, true);
            corners.Set(x, y + 1, true);
            corners.Set(x + 1, y + 1, true);
        }
    }
    return corners;
}

void OutlinePath::SetSizeAndBounds(int w, int h)
{
    width = w;
    height = h;
    CalculateBounds();
}

void OutlinePath::CalculateBounds()
{
    minX = minY = std::numeric_limits<float>::max();
    maxX = maxY = -std::numeric_limits<float>::max();
    for (const OutlineVertex& v : vertices) {
        minX = std::min(minX, v.position.x);
        minY = std::min(minY, v.position.y);
        maxX = std::max(maxX, v.position.x);
        maxY = std::max(maxY, v.position.y);
    }
    minX = std::clamp(minX, 0.0f, float(width));
    maxX = std::clamp(maxX, 0.0f, float(width));
    minY = std::clamp(minY, 0.0f, float(height));
    maxY = std::clamp(maxY, 0.0f, float(height));
}

void OutlinePath::Straighten(float offset)
{
    const size_t n = vertices.size();
    if (n < 3)
        return;
    std::vector<size_t> corners{0};
    int reference = -1;
    unsigned seen = 0;
    for (size_t i = 0; i < n; ++i) {
        const int code = DirectionCode(vertices[i].position, vertices[(i + 1) % n].position);
        if (code == -1)
            continue;
        seen |= 1u << code;
        if (reference == -1) {
            reference = code;
        } else if ((code != ((reference + 7) & 7) && code != reference && code != ((reference + 1) & 7)) ||
                   __builtin_popcount(seen) >= 3) {
            corners.push_back(i);
            seen = 0;
            reference = -1;
        }
    }

    std::vector<size_t> kept;
    std::vector<size_t> pending;
    for (size_t c = 0; c < corners.size(); ++c) {
        size_t a = corners[c];
        pending.assign(1, corners[(c + 1) % corners.size()]);
        // Splits a..b at its farthest vertex until every piece stays within half a pixel of its chord.
        while (!pending.empty()) {
            const size_t b = pending.back();
            bool done = a == b || b == (a + 1) % n;
            size_t split = b;
            if (!done) {
                const Vector2f& pa = vertices[a].position;
                const Vector2f& pb = vertices[b].position;
                const float ka = pa.y - pb.y, kb = pb.x - pa.x, kc = -pa.x * ka - kb * pa.y;
                float best = -1.0f;
                for (size_t i = a;; i = (i + 1) % n) {
                    const Vector2f& p = vertices[i].position;
                    const float distance = std::fabs(ka * p.x + kb * p.y + kc);
                    if (distance > best) {
                        best = distance;
                        split = i;
                    }
                    if (i == b)
                        break;
                }
                done = best <= std::max(std::fabs(ka), std::fabs(kb)) * 0.5f || split == a || split == b;
            }
            if (done) {
                kept.push_back(b);
                a = b;
                pending.pop_back();
            } else {
                pending.push_back(split);
            }
        }
    }
    std::vector<OutlineVertex> straight;
    straight.reserve(kept.size());
    for (size_t i : kept)
        straight.push_back(vertices[i]);
    vertices.swap(straight);

    const size_t m = vertices.size();
    for (size_t i = 0; i < m; ++i)
        vertices[i].normal =
            VertexNormal(vertices[(i + m - 1) % m].position, vertices[i].position, vertices[(i + 1) % m].position);
    for (OutlineVertex& v : vertices)
        v.position += v.normal * offset;
}

void OutlinePath::UpdateNormalAndSign(size_t i)
{
    const size_t n = vertices.size();
    const Vector2f& p = vertices[(i + n - 1) % n].position;
    const Vector2f& q = vertices[(i + 1) % n].position;
    OutlineVertex& v = vertices[i];
    v.normal = VertexNormal(p, v.position, q);
    const float f = CrossOf(q - p, v.position - p);
    if (f > 0.0f)
        v.sign = 1;
    else if (f < 0.0f)
        v.sign = -1;
    else
        v.sign = (p.y != q.y ? p.y - q.y : q.x - p.x) >= 0.0f ? -1 : 1;
}

void OutlinePath::UpdateRemovalCost(size_t i)
{
    const size_t n = vertices.size();
    const OutlineVertex& pv = vertices[(i + n - 1) % n];
    const OutlineVertex& qv = vertices[(i + 1) % n];
    OutlineVertex& v = vertices[i];
    const Vector2f &p = pv.position, &q = qv.position, &x = v.position;
    v.pushDistance = 0.0f;
    if (v.sign > 0) {
        const float cost = (x.y - p.y) * (q.x - p.x) - (p.x - x.x) * (p.y - q.y);
        v.removalCost = cost <= 0.0f && !CompareApproximatelyUlps(cost, 0.0f, kApproxUlps) ? -1.0f : cost;
        return;
    }
    v.removalCost = -1.0f;
    const Vector2f &np = pv.normal, &nq = qv.normal;
    const float d = DotOf(np, nq);
    if (d < 0.0f || CompareApproximatelyUlps(d, 0.0f, kApproxUlps) || CompareApproximatelyUlps(d, 1.0f, kApproxUlps))
        return;
    const float a = np.y * nq.x - np.x * nq.y;
    const float b = CrossOf(x - p, nq - np) - CrossOf(np, q - p);
    const float c = CrossOf(x - p, q - p);
    float r1 = -1.0f, r2 = -1.0f;
    if (SolveQuadratic(a, b, c, r1, r2) == 0)
        return;
    const float t = r1 > 0.0f && r2 > 0.0f ? std::min(r1, r2) : std::max(r1, r2);
    if (!(t >= 0.0f))
        return;
    const Vector2f p1 = p + np * t, q1 = q + nq * t;
    const Vector2f& p2 = vertices[(i + n - 2) % n].position;
    const Vector2f& q2 = vertices[(i + 2) % n].position;
    v.pushDistance = t;
    v.removalCost = TriangleArea(p2, p1, p) + TriangleArea(p1, x, p) + TriangleArea(x, q1, q) + TriangleArea(q1, q2, q);
}

bool OutlinePath::SegmentIntersectsPath(const Vector2f& a, const Vector2f& b) const
{
    const size_t n = vertices.size();
    for (size_t i = 0; i < n; ++i) {
        const Vector2f& e1 = vertices[i].position;
        const Vector2f& e2 = vertices[(i + 1) % n].position;
        if (a == e1 || a == e2 || b == e1 || b == e2)
            continue;
        const float den = (b.x - a.x) * (e2.y - e1.y) - (b.y - a.y) * (e2.x - e1.x);
        if (std::fabs(den) < kDegenerateLength)
            continue;
        const float ua = ((a.y - e1.y) * (e2.x - e1.x) - (a.x - e1.x) * (e2.y - e1.y)) / den;
        const float ub = ((a.y - e1.y) * (b.x - a.x) - (a.x - e1.x) * (b.y - a.y)) / den;
        if (ua >= 0.0f && ua <= 1.0f && ub >= 0.0f && ub <= 1.0f)
            return true;
    }
    return false;
}

bool OutlinePath::RemoveBestVertex()
{
    const size_t n = vertices.size();
    if (n < 5)
        return false;
    for (;;) {
        size_t best = n;
        float bestCost = 0.0f;
        for (size_t i = 0; i < n; ++i) {
            const OutlineVertex& v = vertices[i];
            if (!(v.removalCost >= 0.0f))
                continue;
            const float total = v.cost + v.removalCost;
            if (best == n || total < bestCost) {
                best = i;
                bestCost = total;
            }
        }
        if (best == n)
            return false;
        const size_t ip2 = (best + n - 2) % n, ip = (best + n - 1) % n, iq = (best + 1) % n, iq2 = (best + 2) % n;
        OutlineVertex& v = vertices[best];
        OutlineVertex& p = vertices[ip];
        OutlineVertex& q = vertices[iq];
        if (v.sign < 0) {
            const Vector2f p1 = p.position + p.normal * v.pushDistance;
            const Vector2f q1 = q.position + q.normal * v.pushDistance;
            if (SegmentIntersectsPath(vertices[ip2].position, p1) || SegmentIntersectsPath(p1, q1) ||
                SegmentIntersectsPath(q1, vertices[iq2].position)) {
                v.removalCost = -1.0f;
                continue;
            }
            p.position = p1;
            q.position = q1;
        } else if (SegmentIntersectsPath(p.position, q.position)) {
            v.removalCost = -1.0f;
            continue;
        }
        p.cost += v.removalCost;
        q.cost += v.removalCost;
        for (size_t i : {ip2, ip, iq, iq2})
            m_Update.push_back(int(i));
        vertices.erase(vertices.begin() + std::ptrdiff_t(best));
        for (int& i : m_Update)
            if (i > int(best))
                --i;
        return true;
    }
}

void OutlinePath::Simplify(float amount)
{
    vertices = m_Saved;
    const size_t n = vertices.size();
    if (n < 5)
        return;
    const size_t target = std::max<size_t>(size_t((1.0f - std::clamp(amount, 0.0f, 1.0f)) * float(n)), 5);
    m_Update.resize(n);
    for (size_t i = 0; i < n; ++i)
        m_Update[i] = int(i);
    for (;;) {
        const size_t before = vertices.size();
        for (int i : m_Update)
            UpdateNormalAndSign(size_t(i));
        for (int i : m_Update)
            UpdateRemovalCost(size_t(i));
        m_Update.clear();
        if (!RemoveBestVertex() || before <= target)
            break;
    }
    m_Update.clear();
}

void OutlinePath::ClipToBounds()
{
    // Sutherland-Hodgman against x >= minX, x <= maxX, y >= minY, y <= maxY.
    for (int plane = 0; plane < 4 && !vertices.empty(); ++plane) {
        const int axis = plane / 2;
        const float limit = plane == 0 ? minX : plane == 1 ? maxX : plane == 2 ? minY : maxY;
        auto inside = [&](const Vector2f& p) { return (plane & 1) == 0 ? p[axis] >= limit : p[axis] <= limit; };
        auto intersect = [&](const Vector2f& a, const Vector2f& b) {
            Vector2f r;
            r[axis] = limit;
            const int other = 1 - axis;
            if (a[axis] == b[axis]) {
                r[other] = a[other];
            } else {
                const double t = (double(limit) - a[axis]) / (double(b[axis]) - a[axis]);
                r[other] = float(a[other] + (double(b[other]) - a[other]) * t);
            }
            return r;
        };
        std::vector<OutlineVertex> out;
        out.reserve(vertices.size() + 4);
        const size_t n = vertices.size();
        for (size_t i = 0; i < n; ++i) {
            const OutlineVertex& cur = vertices[i];
            const OutlineVertex& prev = vertices[(i + n - 1) % n];
            const bool curIn = inside(cur.position), prevIn = inside(prev.position);
            if (curIn != prevIn) {
                OutlineVertex v = cur;
                v.position = intersect(prev.position, cur.position);
                out.push_back(v);
            }
            if (curIn)
                out.push_back(cur);
        }
        vertices.swap(out);
    }
}

void RemoveCollinearVertices(std::vector<Vector2f>& points, float tolerance)
{
    size_t i = 0;
    while (i + 2 < points.size()) {
        if (SegmentDistance(points[i + 1], points[i], points[i + 2]) <= tolerance)
            points.erase(points.begin() + std::ptrdiff_t(i + 1));
        else
            ++i;
    }
    if (points.size() > 2 && SegmentDistance(points[0], points.back(), points[1]) <= tolerance)
        points.erase(points.begin());
    if (points.size() > 2 && SegmentDistance(points.back(), points[points.size() - 2], points[0]) <= tolerance)
        points.pop_back();
}

void SpriteMeshGenerator::MakeShape(const uint8_t* rgba, int width, int height, float amount, uint8_t alphaTolerance,
                                    bool holes, int extrude, float offset, int)
{
    const float areaSum = Trace(rgba, width, height, amount < 0.0f, alphaTolerance, holes, extrude, offset);
    Simplify(amount, areaSum);
}

float SpriteMeshGenerator::Trace(const uint8_t* rgba, int width, int height, bool automatic, uint8_t alphaTolerance,
                                 bool holes, int extrude, float offset)
{
    if (rgba == nullptr || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return 0.0f;
    extrude = std::clamp(extrude, 1, 32);
    const OutlineGrid mask = BuildOutlineGrid(rgba, width, height, alphaTolerance, extrude);
    OutlineGrid work = mask;
    float areaSum = 0.0f;
    Contour contour;
    while (FindNextContour(work, mask, contour)) {
        if (contour.kind == OutlinePath::kHole &&
            (!holes || (automatic && contour.area < float(width) * float(height) * 0.25f)))
            continue;
        areaSum += contour.kind == OutlinePath::kHole ? -contour.area : contour.area;
        OutlinePath& path = m_Paths.emplace_back();
        path.vertices.resize(contour.points.size());
        for (size_t i = 0; i < contour.points.size(); ++i)
            path.vertices[i].position = Vector2f(float(contour.points[i].x), float(contour.points[i].y));
        path.width = width;
        path.height = height;
        path.kind = contour.kind;
        path.area = contour.area;
        path.Straighten(offset);
        path.CalculateBounds();
        path.SaveVertices();
    }
    return areaSum;
}

void SpriteMeshGenerator::Simplify(float amount, float areaSum)
{
    if (amount < 0.0f) {
        float estimate = 0.0f;
        for (const OutlinePath& path : m_Paths)
            estimate += path.kind == OutlinePath::kHole ? 2.0f : float(path.SavedVertexCount()) - 2.0f;
        amount = 1.0f - (areaSum * kAutoDetailAreaFactor) / estimate;
        amount = std::isnan(amount) ? 0.0f : std::clamp(amount, 0.0f, 1.0f);
    }
    for (OutlinePath& path : m_Paths) {
        path.Simplify(amount);
        if (path.kind == OutlinePath::kOuter)
            path.ClipToBounds();
    }
    for (OutlinePath& path : m_Paths)
        for (OutlineVertex& v : path.vertices)
            v.position = Vector2f(std::floor(v.position.x + 0.5f), std::floor(v.position.y + 0.5f));
}

std::vector<Vector2f> SpriteMeshGenerator::GetPath(size_t k) const
{
    std::vector<Vector2f> points;
    if (k >= m_Paths.size())
        return points;
    points.reserve(m_Paths[k].vertices.size());
    for (const OutlineVertex& v : m_Paths[k].vertices)
        points.push_back(v.position);
    RemoveCollinearVertices(points, kCollinearTolerance);
    return points;
}

bool SpriteMeshGenerator::GetBounds(Rectf& rect) const
{
    if (m_Paths.empty())
        return false;
    float minX = std::numeric_limits<float>::max(), minY = minX;
    float maxX = -std::numeric_limits<float>::max(), maxY = maxX;
    for (const OutlinePath& path : m_Paths) {
        minX = std::min(minX, path.minX);
        minY = std::min(minY, path.minY);
        maxX = std::max(maxX, path.maxX);
        maxY = std::max(maxY, path.maxY);
    }
    rect = Rectf(minX, minY, maxX - minX, maxY - minY);
    return true;
}

bool SpriteMeshGenerator::Triangulate(std::vector<Vector2f>& vertices, std::vector<uint16_t>& indices, bool snap) const
{
    if (m_Paths.empty())
        return true;
    std::vector<Vector2f>().swap(vertices);
    std::vector<uint16_t>().swap(indices);
    Tessellator tessellator;
    for (size_t k = 0; k < m_Paths.size(); ++k) {
        const std::vector<Vector2f> points = GetPath(k);
        tessellator.AddContour(points.data(), points.size());
    }
    if (!tessellator.Tessellate(TessellationWinding::NonZero))
        return false;
    const std::vector<Vector2f>& source = tessellator.GetVertices();
    // Each index takes the first output vertex within the tolerance on both axes, appending its vertex when there
    // is none. The answer for one library vertex never changes as the output grows, so it is found once, through
    // the grid rather than a scan of the whole output.
    std::vector<int> welded(source.size(), -1);
    WeldGrid grid(vertices, source.size());
    for (int index : tessellator.GetIndices()) {
        int& found = welded[size_t(index)];
        if (found < 0) {
            found = grid.Find(source[size_t(index)]);
            if (found < 0) {
                if (vertices.size() > 0xFFFF) {
                    vertices.clear();
                    indices.clear();
                    return false;
                }
                found = grid.Append(source[size_t(index)]);
            }
        }
        indices.push_back(uint16_t(found));
    }
    if (snap)
        for (Vector2f& v : vertices)
            v = Vector2f(std::floor(v.x + 0.5f), std::floor(v.y + 0.5f));
    return true;
}
