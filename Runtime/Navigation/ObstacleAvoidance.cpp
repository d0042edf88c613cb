#include "Runtime/Navigation/ObstacleAvoidance.h"

#include "Runtime/Navigation/CrowdManager.h"
#include "Runtime/Navigation/NavMeshGeometry.h"
#include "Runtime/Navigation/ObstacleShapes.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {
constexpr float kTouchDistanceSqr = 0.05f * 0.05f;
constexpr float kWallWeight = 0.5f;
constexpr float kMinRelativeSpeedSqr = 0.0001f;
constexpr float kParallelEpsilon = 0.000001f;
constexpr float kMinEdgeLength = 0.000001f;
constexpr float kPatternStep = 6.2831855f;
constexpr int kMaxPatternPoints = 1 + 7 * 3;

float DotXZ(const Vector3f& a, const Vector3f& b)
{
    return a.x * b.x + a.z * b.z;
}

float LengthXZ(const Vector3f& v)
{
    return std::sqrt(v.x * v.x + v.z * v.z);
}

// Entry and exit times of a point moving at u from p into a circle of radius r around c; false when it misses.
bool SweepCircle(const Vector3f& p, const Vector3f& u, const Vector3f& c, float r, float& t0, float& t1)
{
    const Vector3f d = c - p;
    const float a = DotXZ(u, u);
    const float b = DotXZ(d, u);
    const float cc = DotXZ(d, d) - r * r;
    const float disc = b * b - a * cc;
    if (disc < 0.0f)
        return false;
    const float root = std::sqrt(disc);
    t0 = (b - root) / a;
    t1 = (b + root) / a;
    return true;
}

// Already overlapping: the deeper inside, the sooner.
float OverlapTime(float t0, float t1)
{
    return (t0 < 0.0f && t1 > 0.0f) ? -t0 * 2.0f / t1 : t0;
}

// Times a point moving at u spends inside the slab |(p - m) . axis| <= half; false when u runs along the slab.
bool SlabInterval(const Vector3f& offset, const Vector3f& u, const Vector3f& axis, float half, float& enter,
                  float& exit)
{
    const float speed = DotXZ(u, axis);
    if (std::fabs(speed) <= kParallelEpsilon)
        return false;
    const float along = DotXZ(offset, axis);
    float a = (-half - along) / speed;
    float b = (half - along) / speed;
    if (a > b)
        std::swap(a, b);
    enter = std::clamp(a, -FLT_MAX, FLT_MAX);
    exit = std::clamp(b, -FLT_MAX, FLT_MAX);
    return true;
}

Vector3f DropY(const Vector3f& v)
{
    return Vector3f(v.x, 0.0f, v.z);
}
} // namespace

void ObstacleAvoidanceQuery::Reset()
{
    m_CircleCount = m_WallCount = m_EdgeCount = 0;
    m_Position = Vector3f(0, 0, 0);
    m_Radius = m_Height = 0.0f;
}

void ObstacleAvoidanceQuery::Begin(const Vector3f& position, float radius, float height)
{
    m_CircleCount = m_WallCount = m_EdgeCount = 0;
    m_Position = position;
    m_Radius = radius;
    m_Height = height;
}

void ObstacleAvoidanceQuery::AddCircle(const Vector3f& position, float radius, float weight, const Vector3f& velocity)
{
    if (m_CircleCount >= kMaxCircles)
        return;
    m_Circles[m_CircleCount++] = {position, velocity, m_Radius + radius, weight};
}

void ObstacleAvoidanceQuery::AddWall(const Vector3f& start, const Vector3f& end)
{
    if (m_WallCount >= kMaxWalls)
        return;
    float t;
    const bool touch = DistancePtSegSqr2D(m_Position, start, end, t) < kTouchDistanceSqr;
    // A wall the agent stands behind cannot be hit.
    if (!touch && TriArea2D(start, end, m_Position) < 0.0f)
        return;
    m_Walls[m_WallCount++] = {start, end, kWallWeight, touch};
}

void ObstacleAvoidanceQuery::AddEdge(const Vector3f& start, const Vector3f& end, float rad, const Vector3f& velocity)
{
    if (m_EdgeCount >= kMaxEdges)
        return;
    Edge& edge = m_Edges[m_EdgeCount++];
    edge = Edge();
    edge.start = start;
    edge.end = end;
    edge.velocity = velocity;
    edge.rad = rad;
    edge.weight = 1.0f;
}

void ObstacleAvoidanceQuery::AddCapsuleObstacle(const ObstacleCapsule& capsule, const Vector3f& velocity)
{
    const ObstacleCrossSection section = CapsuleCrossSection(capsule, m_Position.y, m_Position.y + m_Height);
    if (section.kind == ObstacleCrossSection::kNone)
        return;
    AddCircle(section.start, section.radius, 1.0f, velocity);
    if (section.kind == ObstacleCrossSection::kCapsule) {
        AddCircle(section.end, section.radius, 1.0f, velocity);
        AddEdge(section.start, section.end, m_Radius + section.radius, velocity);
    }
}

void ObstacleAvoidanceQuery::AddBoxObstacle(const Vector3f corners[8], const Vector3f& velocity)
{
    Vector3f hull[kMaxBoxSectionPoints];
    OffsetEdge offset[kMaxBoxSectionPoints];
    const int count = BoxOutline(corners, m_Position.y, m_Position.y + m_Height, m_Radius, hull, offset);
    if (count < 3)
        return;
    bool faces[kMaxBoxSectionPoints];
    for (int i = 0; i < count; ++i) {
        const Vector3f& a = hull[i];
        const Vector3f& b = hull[(i + 1) % count];
        float t;
        faces[i] = (b.z - a.z) * (m_Position.x - a.x) - (m_Position.z - a.z) * (b.x - a.x) <= 0.0f ||
                   DistancePtSegSqr2D(m_Position, offset[i].start, offset[i].end, t) < kTouchDistanceSqr;
    }
    for (int i = 0; i < count; ++i) {
        const int previous = (i + count - 1) % count;
        if (faces[previous])
            AddEdge(hull[previous], hull[i], m_Radius, velocity);
        if (faces[previous] || faces[i])
            AddCircle(hull[i], 0.0f, 1.0f, velocity);
    }
}

void ObstacleAvoidanceQuery::StartSampling(float maxSpeed, float horizon, const ObstacleAvoidanceParams& params)
{
    for (int i = 0; i < m_EdgeCount; ++i) {
        Edge& edge = m_Edges[i];
        edge.midpoint = (edge.start + edge.end) * 0.5f;
        const Vector3f along = DropY(edge.end - edge.start);
        const float length = LengthXZ(along);
        if (length < kMinEdgeLength) {
            edge.direction = Vector3f(0, 0, 0);
            edge.halfLength = 0.0f;
        } else {
            edge.direction = along / length;
            edge.halfLength = 0.5f * length;
        }
    }
    m_VelBias = params.velBias;
    m_WeightDesVel = params.weightDesVel;
    m_WeightCurVel = params.weightCurVel;
    m_WeightToi = params.weightToi;
    m_Horizon = horizon;
    m_InvHorizon = 1.0f / horizon;
    m_InvMaxSpeed = 1.0f / maxSpeed;
}

float ObstacleAvoidanceQuery::ScoreCandidate(const Vector3f& v, const Vector3f& vel, const Vector3f& dvel,
                                             float* timeToContact) const
{
    float tmin = m_Horizon;
    for (int i = 0; i < m_CircleCount; ++i) {
        const Circle& circle = m_Circles[i];
        const Vector3f u = v - (circle.velocity * circle.weight + vel * (1.0f - circle.weight));
        if (DotXZ(u, u) < kMinRelativeSpeedSqr)
            continue;
        float t0, t1;
        if (!SweepCircle(m_Position, u, circle.position, circle.rad, t0, t1))
            continue;
        t0 = OverlapTime(t0, t1);
        if (t0 >= 0.0f && t0 < tmin)
            tmin = t0;
    }
    for (int i = 0; i < m_EdgeCount; ++i) {
        const Edge& edge = m_Edges[i];
        const Vector3f u = v - (edge.velocity * edge.weight + vel * (1.0f - edge.weight));
        float t0 = -FLT_MAX, t1 = FLT_MAX;
        bool hit;
        if (edge.halfLength < kMinEdgeLength) {
            hit = DotXZ(u, u) >= kMinRelativeSpeedSqr && SweepCircle(m_Position, u, edge.midpoint, edge.rad, t0, t1);
        } else {
            const Vector3f offset = m_Position - edge.midpoint;
            const Vector3f across(-edge.direction.z, 0.0f, edge.direction.x);
            float enter, exit;
            const bool along = SlabInterval(offset, u, edge.direction, edge.halfLength, enter, exit);
            if (along) {
                t0 = enter;
                t1 = exit;
            }
            const bool sideways = SlabInterval(offset, u, across, edge.rad, enter, exit);
            if (sideways) {
                t0 = std::max(t0, enter);
                t1 = std::min(t1, exit);
            }
            hit = (along || sideways) && t0 <= t1;
        }
        if (!hit)
            continue;
        t0 = OverlapTime(t0, t1);
        float s = 0.0f;
        DistancePtSegSqr2D(m_Position + u * t0, edge.start, edge.end, s);
        const float centred = 1.0f - 2.0f * s;
        t0 *= 0.5f + 0.5f * centred * centred;
        if (t0 >= 0.0f && t0 < tmin)
            tmin = t0;
    }
    for (int i = 0; i < m_WallCount; ++i) {
        const Wall& wall = m_Walls[i];
        const Vector3f d = wall.end - wall.start;
        if (wall.touch) {
            if (v.x * d.z - v.z * d.x > 0.0f)
                continue;
            tmin = 0.0f;
            break;
        }
        const Vector3f w = m_Position - wall.start;
        const float den = d.x * v.z - d.z * v.x;
        if (std::fabs(den) < kParallelEpsilon)
            continue;
        const float t = (d.z * w.x - d.x * w.z) / den;
        const float s = (w.x * v.z - w.z * v.x) / den;
        if (t < 0.0f || s < 0.0f || s > 1.0f)
            continue;
        tmin = std::min(tmin, t / wall.weight);
    }
    if (timeToContact)
        *timeToContact = tmin;
    return m_WeightDesVel * LengthXZ(dvel - v) * m_InvMaxSpeed + m_WeightCurVel * LengthXZ(vel - v) * m_InvMaxSpeed +
           m_WeightToi / (tmin * m_InvHorizon + 0.1f);
}

ObstacleAvoidanceQuery::Result ObstacleAvoidanceQuery::SampleVelocityAdaptive(const Vector3f& vel, const Vector3f& dvel,
                                                                              float maxSpeed, float horizon,
                                                                              const ObstacleAvoidanceParams& params)
{
    if (horizon < 0.00001f || (m_CircleCount == 0 && m_WallCount == 0))
        return {dvel, 0};
    if (maxSpeed < 0.00001f)
        return {Vector3f(0, 0, 0), 0};
    StartSampling(maxSpeed, horizon, params);
    const int divs = std::clamp(int(params.adaptiveDivs), 1, 7);
    const int rings = std::clamp(int(params.adaptiveRings), 1, 3);
    const int depth = int(params.adaptiveDepth);

    Vector3f pattern[kMaxPatternPoints];
    int points = 0;
    pattern[points++] = Vector3f(0, 0, 0);
    const float step = kPatternStep / float(divs);
    const float heading = std::atan2(dvel.z, dvel.x);
    for (int ring = 0; ring < rings; ++ring) {
        const float radius = float(rings - ring) / float(rings);
        const float start = heading + ((ring & 1) ? 0.5f * step : 0.0f);
        for (int k = 0; k < divs; ++k) {
            const float angle = start + float(k) * step;
            pattern[points++] = Vector3f(std::cos(angle) * radius, 0.0f, std::sin(angle) * radius);
        }
    }

    Vector3f centre(m_VelBias * dvel.x + 0.04f * dvel.z, 0.0f, m_VelBias * dvel.z - 0.04f * dvel.x);
    float radius = (1.0f - m_VelBias) * maxSpeed;
    const float allowedSqr = (maxSpeed + 0.001f) * (maxSpeed + 0.001f);
    int samples = 0;
    for (int iteration = 0; iteration < depth; ++iteration) {
        float best = FLT_MAX;
        Vector3f chosen(0, 0, 0);
        bool scored = false;
        for (int p = 0; p < points; ++p) {
            Vector3f candidate;
            if (iteration == 0 && p == 0) {
                // The desired velocity is always tried as it is.
                candidate = Vector3f(dvel.x, 0.0f, dvel.z);
            } else {
                candidate = Vector3f(centre.x + pattern[p].x * radius, 0.0f, centre.z + pattern[p].z * radius);
                if (candidate.x * candidate.x + candidate.z * candidate.z > allowedSqr)
                    continue;
            }
            const float penalty = ScoreCandidate(candidate, vel, dvel, nullptr);
            ++samples;
            if (!scored || penalty < best) {
                best = penalty;
                chosen = candidate;
                scored = true;
            }
        }
        centre = chosen;
        radius *= 0.5f;
    }
    return {Vector3f(centre.x, 0.0f, centre.z), samples};
}
