// Portal rasterising of 10,000 random quads per size class (under 11, 11-40 and over 40 coverage blocks in the
// quad's pixel rectangle) against the same inside rule written plainly pixel by pixel for every block: the same
// edge functions (with the half-pixel widening) and source AND in the same single-precision order. Each quad writes
// into its own cleared rectangle; before timing the words of both sides must agree, and each timed side sums the bits
// it set and the changes it reported, which must equal the untimed sum. Prints the ratio of medians per class (targets:
// at most 1.0 over 40 blocks, 1.3 under 11) and the load average.
#include "bench/BenchTimings.h"

#include "Runtime/Occlusion/OcclusionCoverage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {
constexpr int kQuads = 10000;
constexpr int kClasses = 3;
const char* const kClassNames[kClasses] = {"Under11", "From11To40", "Over40"};

struct Job
{
    CoverageQuad quad;
    CoverageReference reference;
    int32_t pixelRect[4];
    CoverageRect to; // words in the class's pool
};

struct SizeClass
{
    std::vector<Job> jobs;
    std::vector<uint32_t> pool;
    int64_t expected = -1; // bits set plus changes reported, made once untimed
};

struct Scene
{
    uint32_t sourceWords[kCoverageScreenWords];
    CoverageRect source;
    SizeClass classes[kClasses];
};

int32_t BlockCount(const int32_t r[4])
{
    return ((r[2] + 3) / 4 - r[0] / 4) * ((r[3] + 3) / 4 - r[1] / 4);
}

int32_t ClassOf(int32_t blocks)
{
    return blocks < 11 ? 0 : blocks <= 40 ? 1 : 2;
}

// A convex quad wound with its inside negative, around a centre in x / w and y / w, at random depths; half of them
// with offsets on the edges the reference selects.
Job MakeJob(std::mt19937& random, float size)
{
    std::uniform_real_distribution<float> unit(0, 1);
    Job job{};
    const float cx = unit(random) * 2 - 1, cy = unit(random) * 2 - 1;
    float angles[4];
    for (int at = 0; at < 4; ++at)
        angles[at] = (float(at) + unit(random) * 0.8f) * 1.5707963f;
    std::sort(std::begin(angles), std::end(angles), std::greater<float>());
    float low[2] = {1e9f, 1e9f}, high[2] = {-1e9f, -1e9f};
    for (int at = 0; at < 4; ++at) {
        const float w = 0.5f + unit(random) * 1.5f;
        const float x = cx + size * (0.6f + 0.4f * unit(random)) * std::cos(angles[at]);
        const float y = cy + size * (0.6f + 0.4f * unit(random)) * std::sin(angles[at]);
        job.quad.x[at] = x * w, job.quad.y[at] = y * w, job.quad.w[at] = w;
        low[0] = std::min(low[0], x), low[1] = std::min(low[1], y);
        high[0] = std::max(high[0], x), high[1] = std::max(high[1], y);
    }
    if (random() % 2) {
        for (int lane = 0; lane < 4; ++lane)
            job.reference.r0[lane] = unit(random) - 0.5f, job.reference.r2[lane] = unit(random) - 0.5f;
        job.quad.offset[0] = (unit(random) - 0.5f) * 0.02f;
        job.quad.offset[1] = (unit(random) - 0.5f) * 0.02f;
    }
    // The quad's pixel bounds, as a traversal passes them.
    for (int axis = 0; axis < 2; ++axis) {
        job.pixelRect[axis] = std::clamp(int32_t(std::floor(low[axis] * 32 + 32)) - 1, 0, 64);
        job.pixelRect[axis + 2] = std::clamp(int32_t(std::ceil(high[axis] * 32 + 32)) + 1, 0, 64);
    }
    return job;
}

Scene& GetScene()
{
    static Scene scene = [] {
        Scene made{};
        std::mt19937 random(23);
        for (uint32_t& word : made.sourceWords)
            word = random() % 5 ? 0xFFFFFFFFu : (uint32_t(random()) | 1u);
        made.source = {0, 0, 8, 16, made.sourceWords};
        const float sizes[kClasses] = {0.07f, 0.18f, 0.5f};
        for (int sizeClass = 0; sizeClass < kClasses; ++sizeClass) {
            SizeClass& target = made.classes[sizeClass];
            size_t words = 0;
            while (target.jobs.size() < size_t(kQuads)) {
                const float size = sizes[sizeClass] * (0.5f + float(random() % 100) / 100.0f);
                Job job = MakeJob(random, size);
                const int32_t* r = job.pixelRect;
                if (r[2] <= r[0] || r[3] <= r[1] || ClassOf(BlockCount(r)) != sizeClass)
                    continue;
                job.to.x0 = uint8_t(r[0] / 8), job.to.x1 = uint8_t((r[2] + 7) / 8);
                job.to.y0 = uint8_t(r[1] / 4), job.to.y1 = uint8_t((r[3] + 3) / 4);
                words += size_t(job.to.x1 - job.to.x0) * size_t(job.to.y1 - job.to.y0);
                target.jobs.push_back(job);
            }
            target.pool.assign(words, 0);
            size_t at = 0;
            for (Job& job : target.jobs) {
                job.to.words = target.pool.data() + at;
                at += size_t(job.to.x1 - job.to.x0) * size_t(job.to.y1 - job.to.y0);
            }
        }
        return made;
    }();
    return scene;
}

// The yardstick: every pixel of every block evaluated on its own.
bool PlainRasterize(CoverageRect* to, const int32_t r[4], const CoverageQuad* quad, const CoverageReference* reference,
                    const CoverageRect* from)
{
    // The edge functions are the engine's own: the comparison is of the per-pixel work.
    float a[4], b[4], c[4];
    PortalEdgeFunctions(quad, reference, a, b, c);
    const int32_t bx0 = std::max({std::clamp(r[0], 0, 64) / 4, 2 * int32_t(to->x0), 2 * int32_t(from->x0)});
    const int32_t bx1 = std::min({(std::clamp(r[2], 0, 64) + 3) / 4, 2 * int32_t(to->x1), 2 * int32_t(from->x1)});
    const int32_t by0 = std::max({std::clamp(r[1], 0, 64) / 4, int32_t(to->y0), int32_t(from->y0)});
    const int32_t by1 = std::min({(std::clamp(r[3], 0, 64) + 3) / 4, int32_t(to->y1), int32_t(from->y1)});
    bool changed = false;
    for (int32_t by = by0; by < by1; ++by)
        for (int32_t bx = bx0; bx < bx1; ++bx) {
            uint32_t inside = 0;
            for (int32_t row = 0; row < 4; ++row)
                for (int32_t column = 0; column < 4; ++column) {
                    const float p = float(4 * bx + column), q = float(4 * by + row);
                    bool in = true;
                    for (int e = 0; e < 4; ++e)
                        in = in && a[e] * p + (b[e] * q + c[e]) < 0;
                    inside |= uint32_t(in) << (4 * row + column);
                }
            const int32_t shift = 16 * (bx & 1);
            const uint32_t source =
                from->words[uint32_t(by - from->y0) * uint32_t(from->x1 - from->x0) + uint32_t(bx / 2 - from->x0)];
            uint32_t& word = to->words[uint32_t(by - to->y0) * uint32_t(to->x1 - to->x0) + uint32_t(bx / 2 - to->x0)];
            const uint32_t merged = word | (source & (inside << shift));
            changed = changed || merged != word;
            word = merged;
        }
    return changed;
}

using Rasterizer = bool (*)(CoverageRect*, const int32_t*, const CoverageQuad*, const CoverageReference*,
                            const CoverageRect*);

// One pass over a class: each quad into its cleared rectangle; the bits set plus the changes reported.
int64_t RunClass(SizeClass& sizeClass, const CoverageRect& source, Rasterizer rasterize)
{
    int64_t sum = 0;
    for (Job& job : sizeClass.jobs) {
        std::memset(job.to.words, 0, size_t(job.to.x1 - job.to.x0) * size_t(job.to.y1 - job.to.y0) * 4);
        sum += rasterize(&job.to, job.pixelRect, &job.quad, &job.reference, &source);
    }
    for (uint32_t word : sizeClass.pool)
        sum += std::popcount(word);
    return sum;
}

void BM_Rasterize(benchmark::State& state, int sizeClass, bool engine)
{
    Scene& scene = GetScene();
    SizeClass& target = scene.classes[sizeClass];
    const Rasterizer rasterize = engine ? Rasterizer(&RasterizePortal) : Rasterizer(&PlainRasterize);
    int64_t sum = 0;
    for (auto _ : state) {
        sum = RunClass(target, scene.source, rasterize);
        KeepInMemory(sum);
    }
    CheckEqual(state, sum, target.expected, "the bits set and changes reported");
    state.counters["blocks"] = double(sum);
}

void RegisterAll()
{
    for (int sizeClass = 0; sizeClass < kClasses; ++sizeClass)
        for (bool engine : {true, false}) {
            const std::string name =
                std::string("Coverage/") + (engine ? "RasterizePortal/" : "Plain/") + kClassNames[sizeClass];
            benchmark::RegisterBenchmark(name.c_str(), BM_Rasterize, sizeClass, engine)
                ->Unit(benchmark::kMicrosecond)
                ->UseRealTime();
        }
}
} // namespace

int main(int argc, char** argv)
{
    Scene& scene = GetScene();
    // Before timing: both sides leave the same words in every rectangle.
    for (int sizeClass = 0; sizeClass < kClasses; ++sizeClass) {
        SizeClass& target = scene.classes[sizeClass];
        const int64_t plain = RunClass(target, scene.source, &PlainRasterize);
        const std::vector<uint32_t> plainWords = target.pool;
        target.expected = RunClass(target, scene.source, &RasterizePortal);
        size_t differing = 0;
        for (size_t at = 0; at < plainWords.size(); ++at)
            differing += plainWords[at] != target.pool[at];
        int64_t blocks = 0;
        for (const Job& job : target.jobs)
            blocks += BlockCount(job.pixelRect);
        std::printf("%s: %d quads, %lld blocks, %zu words differ\n", kClassNames[sizeClass], kQuads,
                    static_cast<long long>(blocks), differing);
        if (differing || plain != target.expected)
            return 1;
    }
    RegisterAll();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        for (int sizeClass = 0; sizeClass < kClasses; ++sizeClass) {
            const std::string name = kClassNames[sizeClass];
            std::printf("%s: RasterizePortal / plain = %.2f (medians; target %s)\n", name.c_str(),
                        reporter.Ratio("Coverage/RasterizePortal/" + name + "/real_time",
                                       "Coverage/Plain/" + name + "/real_time"),
                        sizeClass == 0   ? "at most 1.3"
                        : sizeClass == 2 ? "at most 1.0"
                                         : "none");
        }
    });
}
