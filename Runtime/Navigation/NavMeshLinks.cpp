#include "Runtime/Navigation/NavMeshGeometry.h"
#include "Runtime/Navigation/TiledNavMesh.h"

#include <cmath>

namespace {
constexpr int kMaxProfilePoints = 16;
constexpr int kMaxProfileWork = 64;
constexpr int kMaxConnectingPolys = 4;

struct ProfileEntry
{
    float t;
    Vector3f pos;
};

// (u, v): the coordinate along the border and the height.
struct ProfilePoint
{
    float u;
    float v;
};

// Projects a profile for a border side, in ascending u.
int ProjectEdgeProfile(const Vector3f* profile, int count, int side, ProfilePoint* out)
{
    for (int i = 0; i < count; ++i) {
        const Vector3f& p = profile[i];
        if (side == 0 || side == 4)
            out[i] = {p.z, p.y};
        else if (side == 2 || side == 6)
            out[i] = {p.x, p.y};
        else
            out[i] = {0.0f, 0.0f};
    }
    if (count > 1 && !(out[count - 1].u > out[0].u)) {
        for (int i = 0, j = count - 1; i < j; ++i, --j) {
            const ProfilePoint swapped = out[i];
            out[i] = out[j];
            out[j] = swapped;
        }
    }
    return count;
}

float HeightAt(const ProfilePoint& a, const ProfilePoint& b, float u)
{
    const float du = b.u - a.u;
    if (du == 0.0f)
        return a.v;
    return a.v + (b.v - a.v) * ((u - a.u) / du);
}

bool EdgeProfilesOverlap(const ProfilePoint* a, int na, const ProfilePoint* b, int nb, float cellSize)
{
    constexpr float kEps = 0.01f;
    const float halfCell = cellSize * 0.5f;
    const float limit = (2.0f * halfCell) * (2.0f * halfCell);
    for (int i = 0; i + 1 < na; ++i) {
        for (int j = 0; j + 1 < nb; ++j) {
            const float lo = (a[i].u > b[j].u ? a[i].u : b[j].u) + kEps;
            const float hi = (a[i + 1].u < b[j + 1].u ? a[i + 1].u : b[j + 1].u) - kEps;
            if (lo > hi)
                continue;
            const float dlo = HeightAt(b[j], b[j + 1], lo) - HeightAt(a[i], a[i + 1], lo);
            const float dhi = HeightAt(b[j], b[j + 1], hi) - HeightAt(a[i], a[i + 1], hi);
            if (dlo * dhi < 0.0f || dlo * dlo <= limit || dhi * dhi <= limit)
                return true;
        }
    }
    return false;
}

float AcrossBorder(const Vector3f& p, int side)
{
    if (side == 0 || side == 4)
        return p.x;
    if (side == 2 || side == 6)
        return p.z;
    return 0.0f;
}

uint8_t PortalByte(float t)
{
    t = t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
    return uint8_t(t * 255.0f);
}
} // namespace

void TiledNavMesh::ConnectIntLinks(NavMeshTile& tile)
{
    const int32_t polyCount = tile.header->polyCount;
    for (int32_t i = 0; i < polyCount; ++i)
        tile.firstLink[i] = -1;
    const PolyRef base = GetTileRef(&tile);
    for (int32_t i = 0; i < polyCount; ++i) {
        const NavMeshPoly& poly = tile.polys[i];
        for (int j = poly.vertCount - 1; j >= 0; --j) {
            const uint16_t code = poly.neis[j];
            if (code == 0 || (code & kNavMeshExtLink))
                continue;
            PushLink(tile.firstLink[i], base | PolyRef(code - 1), uint8_t(j), kNavLinkInternal, 0, 0);
        }
    }
}

int TiledNavMesh::GetEdgeProfile(const NavMeshTile* tile, int p, int j, Vector3f* points, int max) const
{
    const NavMeshPoly& poly = tile->polys[p];
    const Vector3f va = GetTileVertex(*tile, poly.verts[j]);
    const Vector3f vb = GetTileVertex(*tile, poly.verts[(j + 1) % poly.vertCount]);
    const float dx = vb.x - va.x, dz = vb.z - va.z;
    const float length = std::sqrt(dx * dx + dz * dz);
    const float invLength = length > 0.0f ? 1.0f / length : 0.0f;

    ProfileEntry work[kMaxProfileWork];
    int count = 0;
    work[count++] = {0.0f, va};
    work[count++] = {1.0f, vb};
    const PolyDetail& detail = tile->detailMeshes[p];
    for (int k = 0; k < detail.vertCount; ++k) {
        const Vector3f v = GetDetailVertex(*tile, detail.vertBase + uint32_t(k));
        float unused;
        if (DistancePtSegSqr2D(v, va, vb, unused) >= 0.0001f)
            continue;
        const float ex = v.x - va.x, ez = v.z - va.z;
        const float t = std::sqrt(ex * ex + ez * ez) * invLength;
        if (t < 0.0001f || t > 0.9999f || count == kMaxProfileWork)
            continue;
        int at = 0;
        while (at < count && work[at].t < t)
            ++at;
        for (int move = count; move > at; --move)
            work[move] = work[move - 1];
        work[at] = {t, v};
        ++count;
    }
    // Thin out the points that stand out least from the line of their neighbours.
    while (count > max && count > 2) {
        int weakest = 1;
        float weakestDistance = 0.0f;
        for (int k = 1; k + 1 < count; ++k) {
            float unused;
            const float distance = DistancePtSegSqr(work[k].pos, work[k - 1].pos, work[k + 1].pos, unused);
            if (k == 1 || distance < weakestDistance) {
                weakest = k;
                weakestDistance = distance;
            }
        }
        for (int move = weakest; move + 1 < count; ++move)
            work[move] = work[move + 1];
        --count;
    }
    const int kept = count < max ? count : max;
    for (int k = 0; k < kept; ++k)
        points[k] = work[k].pos;
    return kept;
}

int TiledNavMesh::FindConnectingPolys(const Vector3f* profile, int count, const NavMeshTile* target, int side,
                                      ConnectingPoly* results, int max) const
{
    if (!target || !target->header || count < 2)
        return 0;
    ProfilePoint a[kMaxProfilePoints];
    ProjectEdgeProfile(profile, count, side, a);
    const float across = AcrossBorder(profile[0], side);
    const uint16_t wanted = uint16_t(kNavMeshExtLink | side);
    const PolyRef base = GetTileRef(target);
    int found = 0;
    Vector3f other[kMaxProfilePoints];
    ProfilePoint b[kMaxProfilePoints];
    for (int32_t i = 0; i < target->header->polyCount; ++i) {
        const NavMeshPoly& poly = target->polys[i];
        for (int j = 0; j < poly.vertCount; ++j) {
            if (poly.neis[j] != wanted)
                continue;
            if (std::fabs(AcrossBorder(GetTileVertex(*target, poly.verts[j]), side) - across) > 0.01f)
                continue;
            const int nb = GetEdgeProfile(target, i, j, other, kMaxProfilePoints);
            if (nb == 0)
                continue;
            ProjectEdgeProfile(other, nb, side, b);
            if (!EdgeProfilesOverlap(a, count, b, nb, m_Params.cellSize))
                continue;
            if (found < max) {
                results[found].ref = base | PolyRef(i);
                results[found].amin = a[0].u > b[0].u ? a[0].u : b[0].u;
                results[found].amax = a[count - 1].u < b[nb - 1].u ? a[count - 1].u : b[nb - 1].u;
                ++found;
            }
            break;
        }
    }
    return found;
}

void TiledNavMesh::ConnectExtLinks(NavMeshTile* tile, const NavMeshTile* target, int side)
{
    if (!tile || !target || tile->surfaceID != target->surfaceID)
        return;
    Vector3f profile[kMaxProfilePoints];
    ConnectingPoly results[kMaxConnectingPolys];
    for (int32_t p = 0; p < tile->header->polyCount; ++p) {
        const NavMeshPoly& poly = tile->polys[p];
        for (int j = 0; j < poly.vertCount; ++j) {
            const uint16_t code = poly.neis[j];
            if (!(code & kNavMeshExtLink) || (code & 0xFF) != side)
                continue;
            const int direction = code & 0xFF;
            const Vector3f va = GetTileVertex(*tile, poly.verts[j]);
            const Vector3f vb = GetTileVertex(*tile, poly.verts[(j + 1) % poly.vertCount]);
            const int count = GetEdgeProfile(tile, p, j, profile, kMaxProfilePoints);
            const int found =
                FindConnectingPolys(profile, count, target, (direction + 4) & 7, results, kMaxConnectingPolys);
            for (int k = 0; k < found; ++k) {
                float tmin = 0.0f, tmax = 0.0f;
                if (direction == 0 || direction == 4) {
                    const float span = vb.z - va.z;
                    tmin = (results[k].amin - va.z) / span;
                    tmax = (results[k].amax - va.z) / span;
                } else if (direction == 2 || direction == 6) {
                    const float span = vb.x - va.x;
                    tmin = (results[k].amin - va.x) / span;
                    tmax = (results[k].amax - va.x) / span;
                }
                if (tmin > tmax) {
                    const float swapped = tmin;
                    tmin = tmax;
                    tmax = swapped;
                }
                PushLink(tile->firstLink[p], results[k].ref, uint8_t(j), uint8_t(direction), PortalByte(tmin),
                         PortalByte(tmax));
            }
        }
    }
}

void TiledNavMesh::RemoveLink(PolyRef from, PolyRef to)
{
    int32_t* head = nullptr;
    OffMeshConnection* connection = nullptr;
    if (DecodePolyKind(from) == kPolyRefOffMesh) {
        connection = ResolveOffMesh(from);
        if (!connection)
            return;
        head = &connection->firstLink;
    } else {
        NavMeshTile* tile = ResolveTile(from);
        if (!tile || !tile->header || DecodePolyIndex(from) >= uint32_t(tile->header->polyCount))
            return;
        head = &tile->firstLink[DecodePolyIndex(from)];
    }
    for (int32_t* at = head; *at != -1; at = &m_Links[*at].next) {
        const int32_t index = *at;
        if (m_Links[index].ref != to)
            continue;
        *at = m_Links[index].next;
        if (connection && m_Links[index].edge <= 1)
            connection->ends[m_Links[index].edge].connectedRef = 0;
        ReleaseLink(index);
        return;
    }
}

void TiledNavMesh::UnconnectLinks(NavMeshTile& tile)
{
    const PolyRef base = GetTileRef(&tile);
    for (int32_t i = 0; i < tile.header->polyCount; ++i) {
        int32_t index = tile.firstLink[i];
        tile.firstLink[i] = -1;
        while (index != -1) {
            const int32_t next = m_Links[index].next;
            RemoveLink(m_Links[index].ref, base | PolyRef(i));
            ReleaseLink(index);
            index = next;
        }
    }
}
