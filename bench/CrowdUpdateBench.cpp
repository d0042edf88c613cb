// 1,000 agents crossing an open mesh of 32 x 32 tiles at avoidance quality 4: 100 updates of CrowdManager with the
// job system at 0 workers, against the same steps written plainly in this file as one loop over plain agent arrays
// (the same proximity grid and 8 neighbours, the same quality-4 sample pattern and scoring, the same integration and
// four collision passes, the same PathCorridor, LocalBoundary and NavMeshQuery calls). Paths are handed over before
// the updates in both. Prints the ratio (engine / plain, target at most 1.3), the engine's time with 8 workers and
// the load average.
#include "bench/BenchTimings.h"
#include "bench/PlayerJobSystemScope.h"

#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Navigation/CrowdManager.h"
#include "Runtime/Navigation/HeightQuery.h"
#include "Runtime/Navigation/NavMeshGeometry.h"
#include "Runtime/Navigation/Tests/Support/NavMeshBakeFixtures.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {
constexpr int kAgents = 1000;
constexpr int kUpdates = 100;
constexpr int kTiles = 32;
constexpr float kDt = 0.1f;
constexpr float kHorizon = 2.0f;

CrowdAgentParams AgentParams()
{
    CrowdAgentParams params;
    params.radius = 0.5f;
    params.height = 2.0f;
    params.maxAcceleration = 8.0f;
    params.maxSpeed = 3.5f;
    params.priority = 50;
    params.updateFlags = CrowdAgentParams::kObstacleAvoidance | CrowdAgentParams::kAutoBraking;
    params.obstacleAvoidanceType = 4;
    return params;
}

ObstacleAvoidanceParams QualityFour()
{
    ObstacleAvoidanceParams params;
    params.adaptiveDivs = 7;
    params.adaptiveRings = 3;
    params.adaptiveDepth = 3;
    return params;
}

// The open mesh, each agent's start, end and path over it.
struct Scene
{
    std::vector<dynamic_array<uint8_t>> blobs;
    TiledNavMesh* mesh = nullptr;
    NavMeshQuery* query = nullptr;
    HeightQuery heights;
    std::vector<Vector3f> starts, ends;
    std::vector<std::vector<PolyRef>> paths;
};

const Scene& GetScene()
{
    static const std::unique_ptr<Scene> scene = [] {
        auto made = std::make_unique<Scene>();
        NavMeshBakeInput input;
        input.params = TestNavParams();
        const float tile = input.params.tileSize;
        for (int z = 0; z < kTiles; ++z)
            for (int x = 0; x < kTiles; ++x)
                input.polygons.push_back(
                    SquarePolygon(float(x) * tile, float(z) * tile, float(x + 1) * tile, float(z + 1) * tile));
        std::string error;
        BakeNavMeshTiles(input, made->blobs, error);
        made->mesh = CreateTiledNavMesh();
        made->mesh->Init(input.params);
        for (dynamic_array<uint8_t>& blob : made->blobs)
            made->mesh->AddTile(blob.data(), int32_t(blob.size()), 0, 1, nullptr);
        made->query = CreateNavMeshQuery(made->mesh, 4096);
        const float extent = tile * kTiles;
        QueryFilter filter;
        for (int i = 0; i < kAgents; ++i) {
            // Columns of 40 agents 2 apart on the left, crossing to the mirrored spot on the right.
            const Vector3f start(5.0f + 2.0f * float(i / 40), 0.0f, 60.0f + 2.0f * float(i % 40));
            const Vector3f end(extent - start.x, 0.0f, extent - start.z);
            PolyRef from = 0, to = 0;
            Vector3f a, b;
            made->query->FindNearestPoly(start, Vector3f(1, 1, 1), filter, &from, &a);
            made->query->FindNearestPoly(end, Vector3f(1, 1, 1), filter, &to, &b);
            made->query->InitSlicedFindPath(from, to, a, b, &filter);
            made->query->UpdateSlicedFindPath(100000, nullptr);
            int count = 0;
            made->query->FinalizeSlicedFindPath(&count);
            std::vector<PolyRef> path(size_t(std::max(count, 1)));
            made->query->GetPath(path.data(), &count, int(path.size()));
            path.resize(size_t(count));
            made->starts.push_back(a);
            made->ends.push_back(b);
            made->paths.push_back(path);
        }
        return made;
    }();
    return *scene;
}

// ---- The engine ----

void BuildCrowd(CrowdManager& crowd, const Scene& scene)
{
    crowd.Init(4);
    ObstacleAvoidanceParams quality = QualityFour();
    for (int type = 0; type < CrowdManager::kQualityCount; ++type)
        crowd.SetObstacleAvoidanceParams(type, quality);
    crowd.AttachNavMesh(scene.mesh, &scene.heights, 5.0f, 4096);
    crowd.SetAvoidanceHorizon(kHorizon);
    for (int i = 0; i < kAgents; ++i) {
        int handle = -1;
        crowd.AddAgent(scene.starts[size_t(i)], AgentParams(), &handle);
        const std::vector<PolyRef>& path = scene.paths[size_t(i)];
        crowd.SetAgentPath(handle, scene.starts[size_t(i)], scene.ends[size_t(i)], path.data(), int(path.size()),
                           false);
    }
}

// The agents' mean distance from their starts after the updates: 10 s at up to 3.5 per second, slowed by the crowd;
// agents that never moved leave it at 0.
template <typename AgentAt> void CheckProgress(benchmark::State& state, AgentAt agentAt)
{
    const Scene& scene = GetScene();
    float sum = 0.0f;
    for (int i = 0; i < kAgents; ++i)
        sum += Magnitude(agentAt(i) - scene.starts[size_t(i)]);
    CheckWork(state, sum / kAgents > 5.0f, "the agents walked on their paths");
}

void RunEngine(benchmark::State& state, bool workers)
{
    const Scene& scene = GetScene();
    PlayerJobSystemScope jobs(workers, 8);
    for (auto _ : state) {
        state.PauseTiming();
        auto crowd = std::make_unique<CrowdManager>();
        BuildCrowd(*crowd, scene);
        state.ResumeTiming();
        for (int update = 0; update < kUpdates; ++update)
            crowd->Update(kDt);
        benchmark::DoNotOptimize(crowd->GetAgent(0).npos);
        state.PauseTiming();
        CheckProgress(state, [&](int i) { return crowd->GetAgent(i).npos; });
        crowd.reset();
        state.ResumeTiming();
    }
}

void BM_Engine(benchmark::State& state)
{
    RunEngine(state, false);
}

void BM_EngineWorkers(benchmark::State& state)
{
    RunEngine(state, true);
}

// ---- The same steps, plainly ----

struct PlainAgent
{
    PathCorridor corridor;
    LocalBoundary boundary;
    Vector3f npos, vel, dvel, nvel, disp;
    float desiredSpeed = 0.0f;
    float remaining = 0.0f;
    float topologyTime = 0.0f;
    int neighbours[8];
    float times[8];
    int neighbourCount = 0;
    Vector3f corners[4];
    uint8_t cornerFlags[4];
    PolyRef cornerPolys[4];
    int ncorners = 0;
    bool braking = false;
};

float FlatLength(const Vector3f& v)
{
    return std::sqrt(v.x * v.x + v.z * v.z);
}

// Quality-4 sampling of one agent among its neighbour circles and walls.
class PlainSampler
{
public:
    void Begin(const Vector3f& pos, float radius)
    {
        m_Pos = pos;
        m_Radius = radius;
        m_Circles = m_Walls = 0;
    }
    void Circle(const Vector3f& pos, const Vector3f& vel, float radius, float weight)
    {
        if (m_Circles < 104)
            m_C[m_Circles++] = {pos, vel, m_Radius + radius, weight};
    }
    void Wall(const Vector3f& p, const Vector3f& q)
    {
        if (m_Walls >= 104)
            return;
        float t;
        const bool touch = DistancePtSegSqr2D(m_Pos, p, q, t) < 0.0025f;
        if (!touch && TriArea2D(p, q, m_Pos) < 0.0f)
            return;
        m_W[m_Walls++] = {p, q, touch};
    }
    Vector3f Sample(const Vector3f& vel, const Vector3f& dvel, float maxSpeed, const ObstacleAvoidanceParams& params)
    {
        if (m_Circles == 0 && m_Walls == 0)
            return dvel;
        if (maxSpeed < 0.00001f)
            return Vector3f();
        m_InvSpeed = 1.0f / maxSpeed;
        m_Params = params;
        const int divs = params.adaptiveDivs, rings = params.adaptiveRings, depth = params.adaptiveDepth;
        Vector3f pattern[22];
        int points = 0;
        pattern[points++] = Vector3f();
        const float step = 6.2831855f / float(divs);
        const float heading = std::atan2(dvel.z, dvel.x);
        for (int ring = 0; ring < rings; ++ring) {
            const float r = float(rings - ring) / float(rings);
            const float start = heading + ((ring & 1) ? 0.5f * step : 0.0f);
            for (int k = 0; k < divs; ++k)
                pattern[points++] =
                    Vector3f(std::cos(start + float(k) * step) * r, 0, std::sin(start + float(k) * step) * r);
        }
        Vector3f centre(params.velBias * dvel.x + 0.04f * dvel.z, 0, params.velBias * dvel.z - 0.04f * dvel.x);
        float radius = (1.0f - params.velBias) * maxSpeed;
        const float allowed = (maxSpeed + 0.001f) * (maxSpeed + 0.001f);
        for (int it = 0; it < depth; ++it) {
            float best = FLT_MAX;
            Vector3f chosen;
            for (int p = 0; p < points; ++p) {
                Vector3f v = (it == 0 && p == 0)
                                 ? Vector3f(dvel.x, 0, dvel.z)
                                 : Vector3f(centre.x + pattern[p].x * radius, 0, centre.z + pattern[p].z * radius);
                if (!(it == 0 && p == 0) && v.x * v.x + v.z * v.z > allowed)
                    continue;
                const float penalty = Score(v, vel, dvel);
                if (penalty < best) {
                    best = penalty;
                    chosen = v;
                }
            }
            centre = chosen;
            radius *= 0.5f;
        }
        return centre;
    }

private:
    float Score(const Vector3f& v, const Vector3f& vel, const Vector3f& dvel) const
    {
        float tmin = kHorizon;
        for (int i = 0; i < m_Circles; ++i) {
            const Vector3f u = v - (m_C[i].vel * m_C[i].weight + vel * (1.0f - m_C[i].weight));
            const float a = u.x * u.x + u.z * u.z;
            if (a < 0.0001f)
                continue;
            const Vector3f d = m_C[i].pos - m_Pos;
            const float b = d.x * u.x + d.z * u.z;
            const float c = d.x * d.x + d.z * d.z - m_C[i].rad * m_C[i].rad;
            const float disc = b * b - a * c;
            if (disc < 0.0f)
                continue;
            const float root = std::sqrt(disc);
            float t0 = (b - root) / a;
            const float t1 = (b + root) / a;
            if (t0 < 0.0f && t1 > 0.0f)
                t0 = -t0 * 2.0f / t1;
            if (t0 >= 0.0f && t0 < tmin)
                tmin = t0;
        }
        for (int i = 0; i < m_Walls; ++i) {
            const Vector3f d = m_W[i].q - m_W[i].p;
            if (m_W[i].touch) {
                if (v.x * d.z - v.z * d.x > 0.0f)
                    continue;
                tmin = 0.0f;
                break;
            }
            const Vector3f w = m_Pos - m_W[i].p;
            const float den = d.x * v.z - d.z * v.x;
            if (std::fabs(den) < 0.000001f)
                continue;
            const float t = (d.z * w.x - d.x * w.z) / den;
            const float s = (w.x * v.z - w.z * v.x) / den;
            if (t >= 0.0f && s >= 0.0f && s <= 1.0f)
                tmin = std::min(tmin, t / 0.5f);
        }
        return m_Params.weightDesVel * FlatLength(dvel - v) * m_InvSpeed +
               m_Params.weightCurVel * FlatLength(vel - v) * m_InvSpeed + m_Params.weightToi / (tmin / kHorizon + 0.1f);
    }

    struct C
    {
        Vector3f pos, vel;
        float rad, weight;
    } m_C[104];
    struct W
    {
        Vector3f p, q;
        bool touch;
    } m_W[104];
    int m_Circles = 0, m_Walls = 0;
    Vector3f m_Pos;
    float m_Radius = 0.0f, m_InvSpeed = 1.0f;
    ObstacleAvoidanceParams m_Params;
};

class PlainCrowd
{
public:
    explicit PlainCrowd(const Scene& scene) : m_Scene(scene), m_Agents(kAgents), m_Grid()
    {
        m_Query = CreateNavMeshQuery(scene.mesh, 500);
        m_Grid.Init(kAgents * 8);
        for (int i = 0; i < kAgents; ++i) {
            PlainAgent& a = m_Agents[size_t(i)];
            a.corridor.Init(scene.mesh, 32);
            const std::vector<PolyRef>& path = scene.paths[size_t(i)];
            a.corridor.Reset(path[0], scene.starts[size_t(i)]);
            a.corridor.SetCorridor(scene.ends[size_t(i)], *m_Query, path.data(), int(path.size()), false);
            a.npos = scene.starts[size_t(i)];
        }
        m_Snapshot.resize(size_t(kAgents));
    }
    ~PlainCrowd() { DestroyNavMeshQuery(m_Query); }

    void Update()
    {
        const AgentParamsCache p = {AgentParams()};
        const ObstacleAvoidanceParams quality = QualityFour();
        // Passable corridors and topology.
        int best = -1;
        float bestTime = 0.5f;
        for (int i = 0; i < kAgents; ++i) {
            PlainAgent& a = m_Agents[size_t(i)];
            const int n = std::min(a.corridor.GetPathCount(), 8);
            for (int k = 0; k < n; ++k)
                if (!m_Filter.Passes(*m_Scene.mesh, a.corridor.GetPath()[k]))
                    break;
            if (a.corridor.GetPathCount() > 2) {
                a.topologyTime += kDt;
                if (a.topologyTime > bestTime)
                    bestTime = a.topologyTime, best = i;
            }
        }
        if (best >= 0) {
            m_Agents[size_t(best)].corridor.OptimizePathTopology(*m_Query, m_Filter);
            m_Agents[size_t(best)].topologyTime = 0.0f;
        }
        // The grid, with the crowd's average footprint as cells.
        float width = 0, height = 0;
        for (const PlainAgent& a : m_Agents) {
            width += std::fabs(a.vel.x) * kHorizon + 2 * p.params.radius;
            height += std::fabs(a.vel.z) * kHorizon + 2 * p.params.radius;
        }
        m_Grid.Clear(std::max(width / kAgents, 1.0f), std::max(height / kAgents, 1.0f));
        for (int i = 0; i < kAgents; ++i) {
            const PlainAgent& a = m_Agents[size_t(i)];
            const Vector3f e = a.npos + a.vel * kHorizon;
            const float r = p.params.radius;
            m_Grid.AddItem(uint16_t(i), std::min(a.npos.x, e.x) - r, std::min(a.npos.z, e.z) - r,
                           std::max(a.npos.x, e.x) + r, std::max(a.npos.z, e.z) + r);
        }
        for (int i = 0; i < kAgents; ++i)
            m_Snapshot[size_t(i)] = {m_Agents[size_t(i)].npos, m_Agents[size_t(i)].vel};
        for (int i = 0; i < kAgents; ++i) {
            Neighbours(i, p.params);
            Walls(m_Agents[size_t(i)], p.params);
        }
        for (int i = 0; i < kAgents; ++i)
            Steer(m_Agents[size_t(i)], p.params);
        for (int i = 0; i < kAgents; ++i)
            m_Snapshot[size_t(i)] = {m_Agents[size_t(i)].npos, m_Agents[size_t(i)].vel};
        for (int i = 0; i < kAgents; ++i)
            Plan(i, p.params, quality);
        for (PlainAgent& a : m_Agents)
            Integrate(a, p.params);
        for (int pass = 0; pass < 4; ++pass) {
            for (int i = 0; i < kAgents; ++i)
                Collide(i, p.params);
            for (PlainAgent& a : m_Agents)
                a.npos = a.npos + a.disp;
        }
        for (PlainAgent& a : m_Agents) {
            const Vector3f before = a.npos;
            a.corridor.MovePosition(a.npos, *m_Query, m_Filter);
            a.npos = a.corridor.GetPos();
            a.corridor.FindCorners(*m_Query, a.corners, a.cornerFlags, a.cornerPolys, &a.ncorners, 4);
            benchmark::DoNotOptimize(before);
        }
    }

    const PlainAgent& Agent(int i) const { return m_Agents[size_t(i)]; }

private:
    struct AgentParamsCache
    {
        CrowdAgentParams params;
    };
    struct Snapshot
    {
        Vector3f npos, vel;
    };

    void Neighbours(int i, const CrowdAgentParams& params)
    {
        PlainAgent& a = m_Agents[size_t(i)];
        a.neighbourCount = 0;
        const float range = params.maxSpeed * kHorizon + params.radius;
        uint16_t ids[64];
        const int found =
            m_Grid.QueryItems(a.npos.x - range, a.npos.z - range, a.npos.x + range, a.npos.z + range, ids, 64);
        const float speed = Magnitude(a.dvel);
        const bool moving = speed > 0.01f;
        for (int k = 0; k < found; ++k) {
            const int id = ids[k];
            if (id == i)
                continue;
            const Snapshot& o = m_Snapshot[size_t(id)];
            const float dx = o.npos.x - a.npos.x, dz = o.npos.z - a.npos.z;
            if (moving && (dx * a.dvel.x + dz * a.dvel.z) / speed < -(2 * params.radius))
                continue;
            const float t = (std::sqrt(dx * dx + dz * dz) - 2 * params.radius) / (Magnitude(o.vel) + params.maxSpeed);
            if (t > kHorizon)
                continue;
            int at = a.neighbourCount;
            while (at > 0 && a.times[at - 1] > t)
                --at;
            if (at >= 8)
                continue;
            for (int m = std::min(a.neighbourCount, 7); m > at; --m) {
                a.neighbours[m] = a.neighbours[m - 1];
                a.times[m] = a.times[m - 1];
            }
            a.neighbours[at] = id;
            a.times[at] = t;
            a.neighbourCount = std::min(a.neighbourCount + 1, 8);
        }
    }

    void Walls(PlainAgent& a, const CrowdAgentParams& params)
    {
        if (a.corridor.GetFirstPoly() == a.corridor.GetLastPoly() ||
            (a.ncorners > 0 && (a.cornerFlags[0] & (kStraightPathEnd | kStraightPathOffMeshConnection)))) {
            a.boundary.Reset();
            return;
        }
        const float range = Magnitude(a.vel) * kHorizon + params.radius;
        const float dx = a.boundary.GetCenter().x - a.npos.x, dz = a.boundary.GetCenter().z - a.npos.z;
        if (dx * dx + dz * dz >= 0.0625f * range * range)
            a.boundary.Update(a.corridor.GetFirstPoly(), a.npos, range, *m_Query, m_Filter);
    }

    void Steer(PlainAgent& a, const CrowdAgentParams& params)
    {
        a.corridor.FindCorners(*m_Query, a.corners, a.cornerFlags, a.cornerPolys, &a.ncorners, 4);
        if (a.ncorners == 1) {
            const float dx = a.corners[0].x - a.corridor.GetPos().x, dz = a.corners[0].z - a.corridor.GetPos().z;
            if (dx * dx + dz * dz >= 0.0001f)
                a.corridor.OptimizePathVisibility(a.corners[0], *m_Query, m_Filter);
        } else if (a.ncorners > 1) {
            RaycastHit hit;
            m_Query->Raycast(a.corridor.GetFirstPoly(), a.corridor.GetPos(), a.corners[1], m_Filter, &hit, nullptr,
                             nullptr, 0);
            const float direct = hit.pathCost;
            if (direct >= 1.0f) {
                m_Query->Raycast(a.corridor.GetFirstPoly(), a.corridor.GetPos(), a.corners[0], m_Filter, &hit, nullptr,
                                 nullptr, 0);
                const float first = hit.pathCost;
                m_Query->Raycast(a.cornerPolys[0], a.corners[0], a.corners[1], m_Filter, &hit, nullptr, nullptr, 0);
                if (direct < first + hit.pathCost)
                    a.corridor.OptimizePathVisibility(a.corners[1], *m_Query, m_Filter);
            }
        }
        Vector3f dir = a.ncorners > 0 ? a.corners[0] - a.npos : a.corridor.GetTarget() - a.npos;
        dir.y = 0;
        const float length = Magnitude(dir);
        if (length > 0)
            dir = dir / length;
        a.desiredSpeed = params.maxSpeed;
        a.braking = false;
        Vector3f desired = dir * a.desiredSpeed;
        const float separation = 2.5f * params.radius;
        Vector3f push;
        float pushes = 0;
        for (int n = 0; n < a.neighbourCount; ++n) {
            const Snapshot& o = m_Snapshot[size_t(a.neighbours[n])];
            const Vector3f off(a.npos.x - o.npos.x, 0, a.npos.z - o.npos.z);
            const float d2 = off.x * off.x + off.z * off.z;
            if (d2 < 0.00001f || d2 > separation * separation)
                continue;
            const float d = std::sqrt(d2);
            const float w = (1 - (d / separation) * (d / separation)) * 0.7f;
            push = push + off * (2 * 0.5f * w / d);
            pushes += 1;
        }
        if (pushes > 0.0001f) {
            desired = desired + push / pushes;
            const float l2 = SqrMagnitude(desired);
            if (l2 > a.desiredSpeed * a.desiredSpeed)
                desired = desired * (a.desiredSpeed * a.desiredSpeed / l2);
        }
        a.dvel = Vector3f(desired.x, 0, desired.z);
    }

    void Plan(int i, const CrowdAgentParams& params, const ObstacleAvoidanceParams& quality)
    {
        PlainAgent& a = m_Agents[size_t(i)];
        m_Sampler.Begin(a.npos, params.radius);
        for (int n = 0; n < a.neighbourCount; ++n) {
            const int other = a.neighbours[n];
            const PlainAgent& b = m_Agents[size_t(other)];
            bool listsUs = false;
            for (int k = 0; k < b.neighbourCount && !listsUs; ++k)
                listsUs = b.neighbours[k] == i;
            m_Sampler.Circle(m_Snapshot[size_t(other)].npos, m_Snapshot[size_t(other)].vel, params.radius,
                             listsUs ? 0.5f : 1.0f);
        }
        for (int s = 0; s < a.boundary.GetSegmentCount(); ++s)
            m_Sampler.Wall(a.boundary.GetSegment(s).start, a.boundary.GetSegment(s).end);
        a.nvel = m_Sampler.Sample(a.vel, a.dvel, a.desiredSpeed, quality);
    }

    static void Integrate(PlainAgent& a, const CrowdAgentParams& params)
    {
        a.npos = a.npos + a.vel * kDt;
        const float m = params.maxAcceleration * kDt;
        const Vector3f dv = a.nvel - a.vel;
        const float l = Magnitude(dv);
        a.vel = l <= m ? a.nvel : a.vel + dv * (m / l);
    }

    void Collide(int i, const CrowdAgentParams& params)
    {
        PlainAgent& a = m_Agents[size_t(i)];
        Vector3f disp;
        float w = 0;
        for (int n = 0; n < a.neighbourCount; ++n) {
            const PlainAgent& b = m_Agents[size_t(a.neighbours[n])];
            const Vector3f off(a.npos.x - b.npos.x, 0, a.npos.z - b.npos.z);
            const float reach = 2 * params.radius;
            const float d2 = SqrMagnitude(off);
            if (d2 > reach * reach)
                continue;
            const float d = std::sqrt(d2);
            if (d < 0.0001f)
                disp =
                    disp +
                    (i > a.neighbours[n] ? Vector3f(-a.dvel.z, 0, a.dvel.x) : Vector3f(a.dvel.z, 0, -a.dvel.x)) * 0.01f;
            else
                disp = disp + off * (0.5f * (reach - d) * 0.7f / d);
            w += 1;
        }
        a.disp = w > 0.0001f ? disp / w : disp;
    }

    const Scene& m_Scene;
    std::vector<PlainAgent> m_Agents;
    std::vector<Snapshot> m_Snapshot;
    ProximityGrid m_Grid;
    NavMeshQuery* m_Query = nullptr;
    QueryFilter m_Filter;
    PlainSampler m_Sampler;
};

void BM_Plain(benchmark::State& state)
{
    const Scene& scene = GetScene();
    for (auto _ : state) {
        state.PauseTiming();
        auto crowd = std::make_unique<PlainCrowd>(scene);
        state.ResumeTiming();
        for (int update = 0; update < kUpdates; ++update)
            crowd->Update();
        benchmark::DoNotOptimize(crowd->Agent(0).npos);
        state.PauseTiming();
        CheckProgress(state, [&](int i) { return crowd->Agent(i).npos; });
        crowd.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_Engine)->Name("CrowdUpdate/Engine")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plain)->Name("CrowdUpdate/Plain")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineWorkers)->Name("CrowdUpdate/EngineEightWorkers")->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nengine / plain = %.2f (target at most 1.3)\n",
                    reporter.Ratio("CrowdUpdate/Engine", "CrowdUpdate/Plain"));
        std::printf("engine with 8 workers: %.1f ms per 100 updates\n",
                    reporter.TimeOf("CrowdUpdate/EngineEightWorkers/real_time"));
    });
}
