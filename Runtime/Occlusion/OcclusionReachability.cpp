#include "Runtime/Occlusion/OcclusionReachability.h"

#include "Runtime/Occlusion/OcclusionDataLayout.h"
#include "Runtime/Occlusion/OcclusionGeometry.h"
#include "Runtime/Occlusion/OcclusionKdWalker.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
float Distance2(const float a[3], const float b[3])
{
    const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return x * x + y * y + z * z;
}

float Dequantize(uint32_t q, const OcclusionBox& bounds, uint32_t axis)
{
    const float t = float(q & 0xFFFF) * (1.0f / 65535.0f);
    return (1 - t) * bounds.min[axis] + t * bounds.max[axis];
}

// The squared distance from the centre to a flat rectangle portal (its box dequantized against the bounds), or a
// value of at least `enough` once the distance to its plane alone reaches it (the sum only grows from there).
float RectangleDistance2(const uint8_t* portal, const OcclusionBox& bounds, const float centre[3], float enough)
{
    const uint32_t axis = (OcclusionWordAt(portal, 0) >> kPortalFaceShift) / 2 % 3;
    const float plane = Dequantize(OcclusionWordAt(portal, 4), bounds, axis) - centre[axis];
    const float planeTerm = plane * plane;
    if (planeTerm >= enough)
        return planeTerm;
    float terms[3];
    terms[axis] = planeTerm;
    for (uint32_t at = 1; at < 3; ++at) {
        const uint32_t word = OcclusionWordAt(portal, 4 + 4 * at);
        const uint32_t a = (axis + at) % 3;
        const float low = Dequantize(word >> 16, bounds, a), high = Dequantize(word, bounds, a);
        const float offset = std::min(std::max(centre[a], low), high) - centre[a];
        terms[a] = offset * offset;
    }
    return terms[0] + terms[1] + terms[2];
}

void Vertex(const uint8_t* pool, uint32_t index, float out[3])
{
    std::memcpy(out, pool + size_t(index) * kVertexBytes, kVertexBytes);
}

// The polygon test: the outer disc, the inner disc, then the fan's triangles. Answers within; s the squared
// distance of the step that decided.
bool PolygonWithin(const uint8_t* portal, const OcclusionData* data, const float centre[3], float r2, bool wantDistance,
                   float& s)
{
    const uint32_t geometry = OcclusionWordAt(portal, 12);
    const uint32_t entries = geometry & kPortalReferenceCountMask;
    const uint32_t first = geometry >> kPortalReferenceFirstShift;
    const uint8_t* pool = OcclusionHeaderTable(data, kHeaderVertexPool);
    if (!pool || entries < 3) {
        s = kOcclusionFarDistance2;
        return false;
    }
    float m[3], n[3], extra[3];
    Vertex(pool, first, m);
    Vertex(pool, first + 1, n);
    Vertex(pool, first + 2, extra);
    const float h = centre[0] * n[0] + centre[1] * n[1] + centre[2] * n[2] + extra[0];
    float u[3];
    for (int a = 0; a < 3; ++a)
        u[a] = centre[a] - h * n[a] - m[a];
    const float length = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    // A centre above the polygon's centre keeps the zero offset as it is.
    if (length > 0)
        for (float& component : u)
            component /= length;
    float onDisc[3];
    const float outer = std::min(length, extra[2]);
    for (int a = 0; a < 3; ++a)
        onDisc[a] = m[a] + u[a] * outer;
    s = Distance2(onDisc, centre);
    if (s > r2)
        return false;
    const float inner = std::min(length, extra[1]);
    for (int a = 0; a < 3; ++a)
        onDisc[a] = m[a] + u[a] * inner;
    s = Distance2(onDisc, centre);
    if (s < r2)
        return true;
    s = kOcclusionFarDistance2;
    for (uint32_t k = 4; k + 2 <= entries; ++k) {
        float triangle[3][3];
        Vertex(pool, first + 3, triangle[0]);
        Vertex(pool, first + k, triangle[1]);
        Vertex(pool, first + k + 1, triangle[2]);
        s = std::min(s, PointTriangleDistance2(centre, triangle));
        if (!wantDistance && s <= r2)
            break;
    }
    return s <= r2;
}

bool Overflow(ClusterSearch* search)
{
    search->scope->result = kOcclusionResultOutOfMemory;
    return true;
}
} // namespace

bool InitClusterSearch(ClusterSearch* search, QueryScope* scope, uint32_t flags)
{
    const OcclusionData* data = scope->context->data;
    search->scope = scope;
    search->flags = flags;
    search->clusters = data ? OcclusionHeaderTable(data, kHeaderClusters) : nullptr;
    search->clusterCount = search->clusters ? GetOcclusionClusterCount(data) : 0;
    search->portal = nullptr;
    search->portalsLeft = 0;
    search->depth = 0;
    search->visited = AllocateCountedArray(scope, (search->clusterCount + 31) / 32);
    if (!search->visited) {
        scope->result = kOcclusionResultOutOfMemory;
        return false;
    }
    return true;
}

bool GatesOpen(const OcclusionQueryContext* context, const uint8_t* portal)
{
    if (!context->gateState)
        return true;
    const uint32_t reference = OcclusionWordAt(portal, 8);
    const uint32_t count = reference & kPortalReferenceCountMask;
    const uint8_t* pool = OcclusionHeaderTable(context->data, kHeaderGatePool);
    if (count == 0 || !pool)
        return true;
    const uint8_t* gates = pool + size_t(reference >> kPortalReferenceFirstShift) * 4;
    for (uint32_t at = 0; at < count; ++at) {
        const int32_t gate = static_cast<int32_t>(OcclusionWordAt(gates, size_t(at) * 4));
        // Gates the engine's set does not cover stay open, as without a set.
        if (gate >= 0 && uint32_t(gate) < context->gateCount && !TestBit(context->gateState, uint32_t(gate)))
            return false;
    }
    return true;
}

OcclusionPortalRange ClusterPortals(const OcclusionData* data, const uint8_t* clusterRecord)
{
    const uint8_t* table = OcclusionHeaderTable(data, kHeaderClusterPortals);
    const uint32_t count = OcclusionWordAt(clusterRecord, 4);
    if (!table || count == 0)
        return {nullptr, 0};
    return {table + size_t(OcclusionWordAt(clusterRecord, 0)) * kPortalBytes, count};
}

OcclusionPortalRange CellPortals(const uint8_t* tile, const uint8_t* cellRecord)
{
    const uint8_t* table = OcclusionRecordTable(tile, kTilePortals);
    const uint32_t count = OcclusionWordAt(cellRecord, kCellPortalCount);
    if (!table || count == 0)
        return {nullptr, 0};
    return {table + size_t(OcclusionWordAt(cellRecord, kCellFirstPortal)) * kPortalBytes, count};
}

namespace {
// Within reach, with s the squared distance of the step that decided. A rectangle whose plane alone lies at least
// `enough` away answers beyond with an s of at least that much.
bool SphereTest(const uint8_t* portal, const OcclusionData* data, const OcclusionBox& bounds, const float centre[3],
                float r2, bool wantDistance, float enough, float& s)
{
    if (OcclusionWordAt(portal, 0) & kPortalGate)
        return PolygonWithin(portal, data, centre, r2, wantDistance, s);
    s = RectangleDistance2(portal, bounds, centre, enough);
    return s <= r2;
}
} // namespace

bool PortalWithinSphere(const uint8_t* portal, const OcclusionData* data, const float centre[3], float radius,
                        float* innerDistance, float* outerDistance)
{
    float s;
    const bool within = SphereTest(portal, data, OcclusionDataBounds(data), centre, radius * radius,
                                   innerDistance || outerDistance, kOcclusionFarDistance2, s);
    if (within && innerDistance)
        *innerDistance = std::min(*innerDistance, radius - std::sqrt(s));
    if (!within && outerDistance)
        *outerDistance = std::min(*outerDistance, std::sqrt(s) - radius);
    return within;
}

bool ClusterReachable(ClusterSearch* search, OcclusionIndexList* out, const uint32_t* targets, uint32_t start,
                      const float centre[3], float radius, float* distance)
{
    QueryScope* scope = search->scope;
    const OcclusionQueryContext* context = scope->context;
    if (!search->visited)
        return Overflow(search);
    if (start >= search->clusterCount) {
        scope->result = kOcclusionResultBadArguments;
        return true;
    }
    if (targets && TestBit(targets, start))
        return true;
    if (out && !AppendIndex(out, int32_t(start)))
        return Overflow(search);
    uint32_t* const visited = search->visited;
    std::memset(visited, 0, size_t(search->clusterCount + 31) / 32 * 4);
    visited[start / 32] |= 1u << (start % 32);
    ClusterSearchEntry* const stack = search->stack;
    stack[0] = {0, int32_t(start)};
    uint32_t depth = 1;
    // The distances are tracked as the largest squared distance within reach and the least beyond it: r - sqrt(s)
    // and sqrt(s) - r are monotonic in s, so one root of each at the end gives the same minima.
    const bool trackOuter = !(search->flags & kClusterSearchNoOuterDistance);
    const float r2 = radius * radius;
    const OcclusionBox bounds = OcclusionDataBounds(context->data);
    float withinS = -1, beyondS = kOcclusionFarDistance2;
    const uint8_t* const clusters = search->clusters;
    const OcclusionData* const data = context->data;
    const uint8_t* const portalTable = OcclusionHeaderTable(data, kHeaderClusterPortals);
    while (depth > 0) {
        const uint32_t cluster = uint32_t(stack[--depth].cluster);
        const OcclusionPortalRange range = ClusterPortals(data, clusters + size_t(cluster) * kClusterRecordBytes);
        const uint8_t* portal = range.first;
        for (uint32_t left = range.count; left > 0; --left, portal += kPortalBytes) {
            // The skip tests in the order of least memory: the visited bits before the gate list.
            const uint32_t word = OcclusionWordAt(portal, 0);
            if (word & kPortalOutside)
                continue;
            const uint32_t target = word & kPortalTargetMask;
            if (((visited[target / 32] >> (target % 32)) & 1) || ((word & kPortalGate) && !GatesOpen(context, portal)))
                continue;
            if (radius > 0) {
                // Beyond r2, or beyond the least tracked distance, the exact figure is not needed.
                const float enough = trackOuter ? std::max(beyondS, r2) : r2;
                float s;
                if (!SphereTest(portal, data, bounds, centre, r2, true,
                                enough == r2 ? std::nextafter(r2, INFINITY) : enough, s)) {
                    if (trackOuter)
                        beyondS = std::min(beyondS, s);
                    continue;
                }
                withinS = std::max(withinS, s);
            }
            if (targets && TestBit(targets, target))
                return true;
            if (out && !AppendIndex(out, int32_t(target)))
                return Overflow(search);
            if (depth >= kClusterSearchMaxPushes)
                return Overflow(search);
            visited[target / 32] |= 1u << (target % 32);
            stack[depth++] = {0, int32_t(target)};
            // The target is expanded soon (depth first): fetch its portals while the others here are tested.
            if (portalTable) {
                const uint8_t* record = clusters + size_t(target) * kClusterRecordBytes;
                const uint8_t* first = portalTable + size_t(OcclusionWordAt(record, 0)) * kPortalBytes;
                __builtin_prefetch(first);
                __builtin_prefetch(first + 64);
            }
        }
    }
    search->depth = 0;
    const float inner = withinS >= 0 ? radius - std::sqrt(withinS) : kOcclusionFarDistance2;
    const float outer = beyondS < kOcclusionFarDistance2 ? std::sqrt(beyondS) - radius : kOcclusionFarDistance2;
    if (distance)
        *distance = std::min(inner, outer);
    return false;
}
