// A crowd-sized proximity grid pass: Clear, AddItem for 2,000 swept agent rectangles and one QueryItems per
// rectangle (at most 64 ids), through ProximityGrid against the same hashed grid written plainly in this file (the
// same hash, bucket count, cell rounding, spiral and de-duplication, over std::vector). Prints the ratio (engine /
// plain, target at most 1.3) with the load average.
#include "bench/BenchTimings.h"

#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Navigation/ProximityGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

namespace {
constexpr int kAgents = 2000;
constexpr int kMaxIds = 64;
constexpr float kHorizon = 2.5f;
constexpr float kRadius = 0.5f;

struct Rect
{
    float minX, minZ, maxX, maxZ;
};

struct Crowd
{
    std::vector<Rect> rects;
    float cellWidth = 1.0f;
    float cellHeight = 1.0f;
};

// Agents over a 120 x 120 square walking at up to 3.5 in any direction; the cell sizes are the crowd's average
// footprint.
const Crowd& GetCrowd()
{
    static const Crowd crowd = [] {
        Crowd made;
        std::mt19937 random(151);
        std::uniform_real_distribution<float> place(0.0f, 120.0f);
        std::uniform_real_distribution<float> speed(-3.5f, 3.5f);
        float sumX = 0, sumZ = 0;
        for (int i = 0; i < kAgents; ++i) {
            const float x = place(random), z = place(random);
            const float vx = speed(random), vz = speed(random);
            const float ex = x + vx * kHorizon, ez = z + vz * kHorizon;
            made.rects.push_back(Rect{std::fmin(x, ex) - kRadius, std::fmin(z, ez) - kRadius,
                                      std::fmax(x, ex) + kRadius, std::fmax(z, ez) + kRadius});
            sumX += std::fabs(vx) * kHorizon + 2 * kRadius;
            sumZ += std::fabs(vz) * kHorizon + 2 * kRadius;
        }
        made.cellWidth = std::fmax(sumX / kAgents, 1.0f);
        made.cellHeight = std::fmax(sumZ / kAgents, 1.0f);
        return made;
    }();
    return crowd;
}

// The plain grid.
class PlainGrid
{
public:
    explicit PlainGrid(int maxItems) : m_Items(size_t(maxItems)), m_MaxItems(maxItems)
    {
        int buckets = 1;
        while (buckets < maxItems)
            buckets <<= 1;
        m_Buckets.resize(size_t(buckets));
    }

    void Clear(float width, float height)
    {
        std::fill(m_Buckets.begin(), m_Buckets.end(), uint16_t(0xffff));
        m_InvWidth = 1.0f / width;
        m_InvHeight = 1.0f / height;
        m_Count = 0;
        m_MinX = m_MinY = 0xffff;
        m_MaxX = m_MaxY = -0xffff;
    }

    void Add(uint16_t id, const Rect& r)
    {
        const int x0 = int(std::floor(r.minX * m_InvWidth)), y0 = int(std::floor(r.minZ * m_InvHeight));
        const int x1 = int(std::floor(r.maxX * m_InvWidth)), y1 = int(std::floor(r.maxZ * m_InvHeight));
        m_MinX = std::min(m_MinX, x0);
        m_MinY = std::min(m_MinY, y0);
        m_MaxX = std::max(m_MaxX, x1);
        m_MaxY = std::max(m_MaxY, y1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                if (m_Count >= m_MaxItems)
                    return;
                const int b = Bucket(x, y);
                m_Items[size_t(m_Count)] = Item{id, m_Buckets[size_t(b)], int16_t(x), int16_t(y)};
                m_Buckets[size_t(b)] = uint16_t(m_Count++);
            }
    }

    int Query(const Rect& r, uint16_t* ids, int maxIds) const
    {
        const int x0 = std::max(int(std::floor(r.minX * m_InvWidth)), m_MinX);
        const int y0 = std::max(int(std::floor(r.minZ * m_InvHeight)), m_MinY);
        const int x1 = std::min(int(std::floor(r.maxX * m_InvWidth)), m_MaxX);
        const int y1 = std::min(int(std::floor(r.maxZ * m_InvHeight)), m_MaxY);
        if (x0 > x1 || y0 > y1)
            return 0;
        int n = 0;
        if (x0 == x1 && y0 == y1) {
            for (uint16_t i = m_Buckets[size_t(Bucket(x0, y0))]; i != 0xffff && n < maxIds; i = m_Items[i].next)
                if (m_Items[i].x == x0 && m_Items[i].y == y0)
                    ids[n++] = m_Items[i].id;
            return n;
        }
        const int cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        const int side = std::max((x1 - x0 + 1) | 1, (y1 - y0 + 1) | 1);
        int dx = 0, dy = 0, sx = 0, sy = -1;
        for (int i = 0; i < side * side && n < maxIds; ++i) {
            const int x = cx + dx, y = cy + dy;
            if (x >= x0 && x <= x1 && y >= y0 && y <= y1) {
                for (uint16_t k = m_Buckets[size_t(Bucket(x, y))]; k != 0xffff && n < maxIds; k = m_Items[k].next) {
                    if (m_Items[k].x != x || m_Items[k].y != y)
                        continue;
                    bool seen = false;
                    for (int j = 0; j < n && !seen; ++j)
                        seen = ids[j] == m_Items[k].id;
                    if (!seen)
                        ids[n++] = m_Items[k].id;
                }
            }
            if (dx == dy || (dx < 0 && dx == -dy) || (dx > 0 && dx == 1 - dy)) {
                const int t = sx;
                sx = -sy;
                sy = t;
            }
            dx += sx;
            dy += sy;
        }
        return n;
    }

private:
    struct Item
    {
        uint16_t id, next;
        int16_t x, y;
    };
    int Bucket(int x, int y) const
    {
        return int(((uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u)) & uint32_t(m_Buckets.size() - 1));
    }

    std::vector<Item> m_Items;
    std::vector<uint16_t> m_Buckets;
    int m_MaxItems;
    int m_Count = 0;
    float m_InvWidth = 1, m_InvHeight = 1;
    int m_MinX = 0, m_MinY = 0, m_MaxX = 0, m_MaxY = 0;
};

// One pass through the engine's grid: the ids every query found.
long EnginePass(ProximityGrid& grid)
{
    const Crowd& crowd = GetCrowd();
    uint16_t ids[kMaxIds];
    long total = 0;
    grid.Clear(crowd.cellWidth, crowd.cellHeight);
    for (int i = 0; i < kAgents; ++i) {
        const Rect& r = crowd.rects[size_t(i)];
        grid.AddItem(uint16_t(i), r.minX, r.minZ, r.maxX, r.maxZ);
    }
    for (const Rect& r : crowd.rects)
        total += grid.QueryItems(r.minX, r.minZ, r.maxX, r.maxZ, ids, kMaxIds);
    return total;
}

long PlainPass(PlainGrid& grid)
{
    const Crowd& crowd = GetCrowd();
    uint16_t ids[kMaxIds];
    long total = 0;
    grid.Clear(crowd.cellWidth, crowd.cellHeight);
    for (int i = 0; i < kAgents; ++i)
        grid.Add(uint16_t(i), crowd.rects[size_t(i)]);
    for (const Rect& r : crowd.rects)
        total += grid.Query(r, ids, kMaxIds);
    return total;
}

// The engine's grid with the crowd's sizing: 8 items per agent slot.
ProximityGrid& EngineGrid()
{
    static ProximityGrid* grid = [] {
        auto* made = new ProximityGrid();
        made->Init(kAgents * 8);
        return made;
    }();
    return *grid;
}

// Every pass found the ids one pass of the other grid finds, untimed: the same grid work.
void CheckFound(benchmark::State& state, long total, long otherPass)
{
    CheckWork(state, otherPass >= kAgents, "every agent finds itself at least") &&
        CheckEqual(state, total, long(state.iterations()) * otherPass, "the ids every pass found");
}

void BM_Engine(benchmark::State& state)
{
    long total = 0;
    for (auto _ : state)
        total += EnginePass(EngineGrid());
    benchmark::DoNotOptimize(total);
    PlainGrid other(kAgents * 8);
    CheckFound(state, total, PlainPass(other));
}

void BM_Plain(benchmark::State& state)
{
    PlainGrid grid(kAgents * 8);
    long total = 0;
    for (auto _ : state)
        total += PlainPass(grid);
    benchmark::DoNotOptimize(total);
    CheckFound(state, total, EnginePass(EngineGrid()));
}

BENCHMARK(BM_Engine)->Name("ProximityGrid/Engine")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Plain)->Name("ProximityGrid/Plain")->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nengine / plain = %.2f (target at most 1.3)\n",
                    reporter.Ratio("ProximityGrid/Engine", "ProximityGrid/Plain"));
    });
}
