// A 256 x 256 ring sprite (an annulus whose hole is kept): the generator's tessellation of its traced paths against
// the GLU tessellator driven directly with the same contours and the same callbacks, and the sprite's whole outline
// request (pixels read, traced, simplified, tessellated and converted) with the share of each step.
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Meshes/SpriteMeshGenerator.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Renderers/Sprites/SpriteOutline.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"
#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"

#include <GL/glu.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#ifndef CALLBACK
#define CALLBACK
#endif

namespace {
constexpr int kSide = 256;

// Opaque between radius 80 and 124 about the centre: the hole's area is above a quarter of the image.
std::vector<uint8_t> RingPixels()
{
    std::vector<uint8_t> rgba(size_t(kSide) * kSide * 4, 255);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const float dx = float(x) + 0.5f - kSide / 2.0f, dy = float(y) + 0.5f - kSide / 2.0f;
            const float d2 = dx * dx + dy * dy;
            rgba[(size_t(x) + size_t(y) * kSide) * 4 + 3] = d2 >= 80.0f * 80.0f && d2 < 124.0f * 124.0f ? 255 : 0;
        }
    return rgba;
}

// Argument 0: the amount a sprite mesh asks for (automatic); 1: every traced corner kept (amount 0).
SpriteMeshGenerator TracedRing(const std::vector<uint8_t>& rgba, int64_t detail)
{
    SpriteMeshGenerator generator;
    generator.MakeShape(rgba.data(), kSide, kSide, detail == 0 ? -1.0f : 0.0f, 0, true, 1, 1.0f, 1);
    return generator;
}

size_t GluIndexCount(const SpriteMeshGenerator& generator);

void BM_Tessellate(benchmark::State& state)
{
    const std::vector<uint8_t> rgba = RingPixels();
    const SpriteMeshGenerator generator = TracedRing(rgba, state.range(0));
    std::vector<Vector2f> vertices;
    std::vector<uint16_t> indices;
    bool tessellated = true;
    for (auto _ : state) {
        tessellated = generator.Triangulate(vertices, indices, true) && tessellated;
        benchmark::DoNotOptimize(indices.data());
    }
    CheckWork(state, tessellated, "the ring tessellated every time") &&
        CheckEqual(state, indices.size(), GluIndexCount(generator), "the indices of the ring's triangles");
    state.counters["paths"] = double(generator.GetPathCount());
    state.counters["triangles"] = double(indices.size() / 3);
}

// The callbacks a caller of the library needs: triangles only (edge flags), indices out, new vertices at crossings.
struct Direct
{
    std::vector<int> indices;
    std::vector<Vector2f> added;
    bool failed = false;
    static void CALLBACK Begin(GLenum, void*) {}
    static void CALLBACK EdgeFlag(GLboolean, void*) {}
    static void CALLBACK Vertex(void* vertex, void* data)
    {
        static_cast<Direct*>(data)->indices.push_back(int(reinterpret_cast<intptr_t>(vertex)));
    }
    static void CALLBACK Combine(GLdouble coords[3], void* [4], GLfloat[4], void** out, void* data)
    {
        Direct& self = *static_cast<Direct*>(data);
        *out = reinterpret_cast<void*>(intptr_t(-1 - int(self.added.size())));
        self.added.push_back(Vector2f(float(coords[0]), float(coords[1])));
    }
    static void CALLBACK Error(GLenum, void* data) { static_cast<Direct*>(data)->failed = true; }
};

// The generator's contours, laid out for the library.
std::vector<std::vector<GLdouble>> Contours(const SpriteMeshGenerator& generator)
{
    std::vector<std::vector<GLdouble>> contours;
    for (size_t k = 0; k < generator.GetPathCount(); ++k) {
        std::vector<GLdouble>& coords = contours.emplace_back();
        for (const Vector2f& p : generator.GetPath(k))
            coords.insert(coords.end(), {p.x, p.y, 0.0});
    }
    return contours;
}

// One tessellation of the contours by the library with the callbacks a caller needs.
void GluTessellate(std::vector<std::vector<GLdouble>>& contours, Direct& direct)
{
    direct.indices.clear();
    direct.added.clear();
    std::unique_ptr<GLUtesselator, void (*)(GLUtesselator*)> tess(gluNewTess(), gluDeleteTess);
    using Callback = void(CALLBACK*)();
    gluTessCallback(tess.get(), GLU_TESS_BEGIN_DATA, reinterpret_cast<Callback>(&Direct::Begin));
    gluTessCallback(tess.get(), GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Callback>(&Direct::EdgeFlag));
    gluTessCallback(tess.get(), GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(&Direct::Vertex));
    gluTessCallback(tess.get(), GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(&Direct::Combine));
    gluTessCallback(tess.get(), GLU_TESS_ERROR_DATA, reinterpret_cast<Callback>(&Direct::Error));
    gluTessProperty(tess.get(), GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    gluTessNormal(tess.get(), 0.0, 0.0, 0.0);
    gluTessBeginPolygon(tess.get(), &direct);
    intptr_t index = 0;
    for (std::vector<GLdouble>& coords : contours) {
        gluTessBeginContour(tess.get());
        for (size_t i = 0; i < coords.size(); i += 3)
            gluTessVertex(tess.get(), &coords[i], reinterpret_cast<void*>(index++));
        gluTessEndContour(tess.get());
    }
    gluTessEndPolygon(tess.get());
}

// The indices the library gives the generator's contours (untimed): both sides must make the same triangles.
size_t GluIndexCount(const SpriteMeshGenerator& generator)
{
    std::vector<std::vector<GLdouble>> contours = Contours(generator);
    Direct direct;
    GluTessellate(contours, direct);
    return direct.failed ? 0 : direct.indices.size();
}

void BM_GluDirect(benchmark::State& state)
{
    const std::vector<uint8_t> rgba = RingPixels();
    const SpriteMeshGenerator generator = TracedRing(rgba, state.range(0));
    // The same contours, laid out for the library once.
    std::vector<std::vector<GLdouble>> contours = Contours(generator);
    Direct direct;
    bool failed = false;
    for (auto _ : state) {
        GluTessellate(contours, direct);
        failed = failed || direct.failed;
        benchmark::DoNotOptimize(direct.indices.data());
    }
    std::vector<Vector2f> vertices;
    std::vector<uint16_t> indices;
    generator.Triangulate(vertices, indices, true);
    CheckWork(state, !failed, "the library took the ring every time") &&
        CheckEqual(state, direct.indices.size(), indices.size(), "the indices of the ring's triangles");
    state.counters["triangles"] = double(direct.indices.size() / 3);
}

// The whole request a tight sprite mesh makes, and its steps one by one.
struct RingTexture
{
    ObjectModelBenchScope scope{&RegisterTextureClassCallbacks};
    Texture2D* texture = nullptr;
    RingTexture()
    {
        texture =
            static_cast<Texture2D*>(ProduceObject(Texture2D::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        texture->Reset();
        texture->InitTexture(kSide, kSide, kTexFormatRGBA32, 0);
        const std::vector<uint8_t> rgba = RingPixels();
        texture->SetPixels32(0, reinterpret_cast<const PackedColor32*>(rgba.data()), kSide * kSide);
    }
};

void BM_GenerateOutline(benchmark::State& state)
{
    RingTexture ring;
    dynamic_array<SpriteVertex> vertices;
    dynamic_array<uint16_t> indices;
    Rectf covered;
    Vector4f uvTransform;
    SpriteOutlineRequest request;
    request.texture = ring.texture;
    request.rect = Rectf(0, 0, kSide, kSide);
    request.vertices = &vertices;
    request.indices = &indices;
    request.coveredRect = &covered;
    request.uvTransform = &uvTransform;
    for (auto _ : state) {
        GenerateSpriteOutline(request);
        benchmark::DoNotOptimize(indices.data());
    }
    CheckWork(state, vertices.size() > 4 && !indices.empty(), "the ring made a tight mesh");
    state.counters["vertices"] = double(vertices.size());
}

void BM_ReadPixels(benchmark::State& state)
{
    RingTexture ring;
    std::vector<PackedColor32> pixels(size_t(kSide) * kSide);
    std::vector<uint8_t> rgba(pixels.size() * 4);
    for (auto _ : state) {
        ring.texture->GetPixels32Block(0, 0, kSide, kSide, 0, pixels.data());
        for (size_t i = 0; i < pixels.size(); ++i) {
            rgba[i * 4] = pixels[i].r;
            rgba[i * 4 + 1] = pixels[i].g;
            rgba[i * 4 + 2] = pixels[i].b;
            rgba[i * 4 + 3] = pixels[i].a;
        }
        benchmark::DoNotOptimize(rgba.data());
    }
    CheckWork(state, rgba == RingPixels(), "the pixels read are the ring's");
}

void BM_Grids(benchmark::State& state)
{
    const std::vector<uint8_t> rgba = RingPixels();
    OutlineGrid last;
    for (auto _ : state) {
        // The mask and its working copy.
        const OutlineGrid mask = BuildOutlineGrid(rgba.data(), kSide, kSide, 0, 1);
        OutlineGrid work = mask;
        benchmark::DoNotOptimize(&work);
        benchmark::ClobberMemory();
        state.PauseTiming();
        last = std::move(work);
        state.ResumeTiming();
    }
    const OutlineGrid expected = BuildOutlineGrid(rgba.data(), kSide, kSide, 0, 1);
    CheckWork(state, last.width == expected.width && last.bits == expected.bits && last.bits.size() > 0,
              "the last grid is the ring's");
}

void BM_TraceWithGrids(benchmark::State& state)
{
    const std::vector<uint8_t> rgba = RingPixels();
    float areaSum = 0.0f;
    size_t paths = 0;
    for (auto _ : state) {
        SpriteMeshGenerator generator;
        areaSum = generator.Trace(rgba.data(), kSide, kSide, true, 0, true, 1, 1.0f);
        KeepInMemory(areaSum);
        paths = generator.GetPathCount();
    }
    // The ring's outline and its hole, enclosing the ring's area and more.
    CheckEqual(state, paths, size_t(2), "the paths traced") &&
        CheckWork(state, areaSum > 3.14f * (124.0f * 124.0f - 80.0f * 80.0f), "the traced paths enclose the ring");
}

void BM_Simplify(benchmark::State& state)
{
    const std::vector<uint8_t> rgba = RingPixels();
    SpriteMeshGenerator generator;
    const float areaSum = generator.Trace(rgba.data(), kSide, kSide, true, 0, true, 1, 1.0f);
    for (auto _ : state) {
        generator.Simplify(-1.0f, areaSum);
        benchmark::DoNotOptimize(generator.GetPaths().data());
    }
    CheckEqual(state, generator.GetPathCount(), size_t(2), "the ring's paths after simplifying");
}

BENCHMARK(BM_Tessellate)->Name("Tessellate/Generator")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GluDirect)->Name("Tessellate/GluDirect")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GenerateOutline)->Name("GenerateOutline/Whole")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadPixels)->Name("GenerateOutline/ReadPixels")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Grids)->Name("GenerateOutline/Grids")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TraceWithGrids)->Name("GenerateOutline/TraceWithGrids")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Simplify)->Name("GenerateOutline/Simplify")->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf(
            "\nratio generator Tessellate / GLU driven directly, 256 x 256 ring as a sprite mesh = %.2f (target at "
            "most 1.3)\n",
            reporter.Ratio("Tessellate/Generator/0", "Tessellate/GluDirect/0"));
        std::printf(
            "ratio generator Tessellate / GLU driven directly, 256 x 256 ring, every corner kept = %.2f (target at "
            "most 1.3)\n",
            reporter.Ratio("Tessellate/Generator/1", "Tessellate/GluDirect/1"));
        const double whole = reporter.TimeOf("GenerateOutline/Whole");
        if (whole > 0.0) {
            const double read = reporter.TimeOf("GenerateOutline/ReadPixels");
            const double grids = reporter.TimeOf("GenerateOutline/Grids");
            const double trace = reporter.TimeOf("GenerateOutline/TraceWithGrids") - grids;
            const double simplify = reporter.TimeOf("GenerateOutline/Simplify");
            const double tessellate = reporter.TimeOf("Tessellate/Generator/0");
            // Times are in the benchmarks' unit, microseconds.
            std::printf("GenerateOutline of a 256 x 256 ring: %.0f us; shares: read pixels %.0f%%, grids %.0f%%, trace "
                        "and straighten %.0f%%, simplify, clip and round %.0f%%, tessellate %.0f%%, the rest %.0f%%\n",
                        whole, 100 * read / whole, 100 * grids / whole, 100 * trace / whole, 100 * simplify / whole,
                        100 * tessellate / whole, 100 * (whole - read - grids - trace - simplify - tessellate) / whole);
        }
    });
}
