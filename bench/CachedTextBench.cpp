// The text cache: 100 texts of 60 characters with DejaVu Sans baked by the data writer built through it (layout and
// mesh fill), against the layout run directly and a mesh filled from it with the same calls; and a frame of 100
// hits, against the same key comparisons written plainly over 100 records. Each side checks a vertex checksum or its
// hit count.
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Text/CachedText.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Text/TextModule.h"
#include "Runtime/Textures/Texture.h"
#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"
#include "fuzz/BakedFontSupport.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {
constexpr int kTexts = 100;
constexpr int kLength = 60;

void RegisterClasses()
{
    RegisterTextureClassCallbacks();
    RegisterMeshClassCallbacks();
    RegisterTextClasses();
}

// Text i: 60 printable characters that differ from every other text's in their first ones.
std::vector<std::vector<uint16_t>> Texts()
{
    std::vector<std::vector<uint16_t>> texts;
    for (int i = 0; i < kTexts; ++i) {
        std::string text = "Entry " + std::to_string(i) + " of the courtyard's notice board, ";
        while (text.size() < size_t(kLength))
            text += char('a' + (i + int(text.size())) % 26);
        text.resize(kLength);
        texts.emplace_back(text.begin(), text.end());
    }
    return texts;
}

CachedTextRequest RequestFor(Font* font, const std::vector<uint16_t>& text)
{
    CachedTextRequest request;
    request.text = text.data();
    request.length = int(text.size());
    request.font = font;
    request.anchor = 4;
    request.alignment = 3;
    request.wrapWidth = 200.0f;
    request.pixelCorrect = true;
    return request;
}

// The vertex counts of the meshes (weighted) plus the first vertex's x of each, in whole hundredths.
constexpr int64_t kVertexWeight = int64_t(1) << 32;
int64_t MeshChecksum(const std::vector<Mesh*>& meshes)
{
    int64_t sum = 0;
    for (const Mesh* mesh : meshes) {
        sum += int64_t(mesh->GetVertexCount()) * kVertexWeight;
        if (mesh->GetVertexCount() != 0)
            sum += int64_t((*mesh->GetVertexBegin()).x * 100.0f);
    }
    return sum;
}

struct Fixture
{
    Fixture() : font(BakeFont()), texts(Texts()) {}
    Font* font;
    std::vector<std::vector<uint16_t>> texts;
};

int64_t CachedChecksum(Fixture& fixture)
{
    std::vector<Mesh*> meshes;
    for (const std::vector<uint16_t>& text : fixture.texts)
        meshes.push_back(GetCachedText(RequestFor(fixture.font, text))->GetMesh());
    return MeshChecksum(meshes);
}

void BM_BuildThroughCache(benchmark::State& state)
{
    ObjectModelBenchScope objectModel(&RegisterClasses);
    Fixture fixture;
    int64_t checksum = 0;
    for (auto _ : state) {
        checksum = CachedChecksum(fixture);
        KeepInMemory(checksum);
        FlushCachedTexts();
    }
    CheckWork(state, (checksum + kVertexWeight / 2) / kVertexWeight == kTexts * 4 * (kLength + 1),
              "every text made a mesh of its quads") &&
        CheckEqual(state, checksum, CachedChecksum(fixture), "the meshes of the last pass");
    FlushCachedTexts();
    state.SetItemsProcessed(int64_t(state.iterations()) * kTexts);
}

// The layout and mesh fill written out with the same settings and calls.
Mesh* LayOutDirectly(Font& font, const std::vector<uint16_t>& text, dynamic_array<UIVertex>& vertices)
{
    TextGenerationSettings settings;
    settings.text = text.data();
    settings.length = int(text.size());
    settings.font = &font;
    settings.extents = Vector2f(200.0f, std::numeric_limits<float>::max());
    settings.alignment = 1;
    settings.tabSize = 4;
    settings.pixelCorrect = true;
    settings.deviceColorOrder = true;
    vertices.resize_uninitialized(text.size() * 4 + 4);
    TextMeshGenerator generator(settings, vertices);
    if (generator.Prepare())
        generator.Generate();
    const Rectf rect = generator.GetTextRect();
    Mesh* mesh = static_cast<Mesh*>(ProduceInstance<Mesh>(kMemBaseObject, ObjectCreationMode::Default));
    Object::IssueInstanceID(mesh);
    mesh->Reset();
    mesh->AwakeAfterLoad(0);
    mesh->SetHideFlags(61);
    const uint32_t count = uint32_t(generator.GetVertexCount());
    mesh->ResizeVertices(count, 13, 0, kDefaultChannelFormats, mesh->GetStreamsLayout());
    StrideIterator<Vector3f> position = mesh->GetVertexBegin();
    StrideIterator<uint32_t> color = mesh->GetColorBegin();
    StrideIterator<Vector2f> uv = mesh->GetUVAccessor(0);
    for (uint32_t i = 0; i < count; ++i, ++position, ++color, ++uv) {
        position.Set(vertices[i].position);
        uint32_t packed;
        std::memcpy(&packed, &vertices[i].color, sizeof(packed));
        color.Set(packed);
        uv.Set(vertices[i].uv0);
    }
    mesh->SetSubMeshCount(generator.GetSubMeshCount(), false);
    const dynamic_array<uint16_t>& indices = generator.GetIndices(0);
    mesh->SetIndices16(indices.data(), indices.size(), 0, kPrimitiveTriangles);
    mesh->SetBounds(AABB(Vector3f(rect.x + rect.width / 2, rect.y + rect.height / 2, 0.0f),
                         Vector3f(rect.width / 2, rect.height / 2, 0.0f)));
    mesh->SetChannelsDirty(13, false);
    return mesh;
}

void BM_BuildDirectly(benchmark::State& state)
{
    ObjectModelBenchScope objectModel(&RegisterClasses);
    Fixture fixture;
    dynamic_array<UIVertex> vertices(kMemTempAlloc);
    int64_t checksum = 0;
    std::vector<Mesh*> meshes;
    for (auto _ : state) {
        meshes.clear();
        for (const std::vector<uint16_t>& text : fixture.texts)
            meshes.push_back(LayOutDirectly(*fixture.font, text, vertices));
        checksum = MeshChecksum(meshes);
        KeepInMemory(checksum);
        for (Mesh* mesh : meshes)
            DestroyObjectWithChecks(mesh);
    }
    CheckEqual(state, checksum, CachedChecksum(fixture), "the same meshes as the cache builds");
    FlushCachedTexts();
    state.SetItemsProcessed(int64_t(state.iterations()) * kTexts);
}

void BM_HitsThroughCache(benchmark::State& state)
{
    ObjectModelBenchScope objectModel(&RegisterClasses);
    Fixture fixture;
    std::vector<CachedTextRequest> requests;
    for (const std::vector<uint16_t>& text : fixture.texts)
        requests.push_back(RequestFor(fixture.font, text));
    std::vector<CachedText*> entries;
    for (const CachedTextRequest& request : requests)
        entries.push_back(GetCachedText(request));
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (size_t i = 0; i < requests.size(); ++i)
            hits += GetCachedText(requests[i]) == entries[i];
        KeepInMemory(hits);
    }
    CheckEqual(state, hits, kTexts, "every request found its entry") &&
        CheckEqual(state, GetCachedTextCount(), size_t(kTexts), "no entry was added");
    FlushCachedTexts();
    state.SetItemsProcessed(int64_t(state.iterations()) * kTexts);
}

// The key of one laid-out text as a plain record.
struct PlainRecord
{
    int fontID;
    int anchor, alignment;
    float wrapWidth, tabSize, lineSpacing;
    int fontSize;
    float pixelGridScale;
    int fontStyle;
    bool richText, pixelCorrect;
    PackedColor32 color;
    std::vector<uint16_t> text;
};

void BM_HitsPlain(benchmark::State& state)
{
    ObjectModelBenchScope objectModel(&RegisterClasses);
    Fixture fixture;
    std::vector<PlainRecord> records;
    std::vector<CachedTextRequest> requests;
    for (const std::vector<uint16_t>& text : fixture.texts) {
        const CachedTextRequest r = RequestFor(fixture.font, text);
        requests.push_back(r);
        records.push_back(PlainRecord{fixture.font->GetInstanceID(), r.anchor, 1, r.wrapWidth, r.tabSize, r.lineSpacing,
                                      0, r.pixelGridScale, 0, r.richText, r.pixelCorrect, r.color, text});
    }
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (size_t i = 0; i < requests.size(); ++i) {
            const CachedTextRequest& r = requests[i];
            const int fontID = r.font->GetInstanceID();
            const int alignment = r.anchor % 3;
            for (size_t k = 0; k < records.size(); ++k) {
                const PlainRecord& e = records[k];
                if (e.fontID == fontID && e.anchor == r.anchor && e.alignment == alignment &&
                    e.wrapWidth == r.wrapWidth && e.tabSize == r.tabSize && e.lineSpacing == r.lineSpacing &&
                    e.fontSize == r.fontSize && e.pixelGridScale == r.pixelGridScale && e.fontStyle == r.fontStyle &&
                    e.richText == r.richText && e.pixelCorrect == r.pixelCorrect &&
                    std::memcmp(&e.color, &r.color, 4) == 0 && e.text.size() == size_t(r.length) &&
                    std::memcmp(e.text.data(), r.text, e.text.size() * 2) == 0) {
                    hits += k == i;
                    break;
                }
            }
        }
        KeepInMemory(hits);
    }
    CheckEqual(state, hits, kTexts, "every request found its record");
    state.SetItemsProcessed(int64_t(state.iterations()) * kTexts);
}

BENCHMARK(BM_BuildThroughCache)->Name("CachedText/Build100")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildDirectly)->Name("CachedText/BuildDirect100")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HitsThroughCache)->Name("CachedText/Hits100")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HitsPlain)->Name("CachedText/HitsPlain100")->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio cache build / direct build, 100 texts of 60 characters = %.2f (target at most 1.3)\n",
                    reporter.Ratio("CachedText/Build100", "CachedText/BuildDirect100"));
        std::printf("ratio cache hits / plain key comparisons, 100 hits over 100 entries = %.2f (target at most "
                    "1.2)\n",
                    reporter.Ratio("CachedText/Hits100", "CachedText/HitsPlain100"));
    });
}
