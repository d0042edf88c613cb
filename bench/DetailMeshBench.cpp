// One detail patch of 64 x 64 samples holding two grass layers and one mesh layer, built by the database (the
// billboard mesh and the mesh-layer mesh) against the same generation written plainly: the same re-seeding, ordered
// dither, Perlin noise, interpolated heights and normals, colour modulation and mesh fill. The vertex bytes of both
// are compared before timing. Prints the ratio (target at most 1.5) with the load average.
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Noise.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"
#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {
constexpr int kSamples = 64;

void RegisterClasses()
{
    RegisterTextureClassCallbacks();
    RegisterTerrainClassCallbacks();
    RegisterMeshClassCallbacks();
    RegisterShaderClassCallbacks();
    RegisterMaterialClassCallbacks();
    RegisterRendererClassCallbacks();
    RegisterMeshRendererClassCallbacks();
}

template <typename T> T* Make(int classID)
{
    return static_cast<T*>(ProduceObject(classID, 0, kMemBaseObject, ObjectCreationMode::Default));
}

// A small rock: a pyramid of five vertices with colours and normals.
GameObject* MakeRock()
{
    Mesh* mesh = Make<Mesh>(Mesh::kClassID);
    const Vector3f positions[5] = {Vector3f(-0.5f, 0, -0.5f), Vector3f(0.5f, 0, -0.5f), Vector3f(0.5f, 0, 0.5f),
                                   Vector3f(-0.5f, 0, 0.5f), Vector3f(0, 1, 0)};
    const float uvs[10] = {0, 0, 1, 0, 1, 1, 0, 1, 0.5f, 0.5f};
    const int32_t triangles[12] = {0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4};
    mesh->SetVertices(positions, 5);
    mesh->SetUVs(0, uvs, 2, 5);
    mesh->RecalculateNormals();
    mesh->SetIndices(triangles, 12, 0, kPrimitiveTriangles);
    Material* material = Make<Material>(Material::kClassID);
    GameObject* rock = CreateGameObjectWithComponents("Rock", "Transform", "MeshFilter", "MeshRenderer", nullptr);
    static_cast<MeshFilter*>(rock->FindComponentExactClass(MeshFilter::kClassID))
        ->SetSharedMesh(PPtr<Mesh>(mesh->GetInstanceID()));
    auto* renderer = static_cast<Renderer*>(rock->FindComponentDerivedFrom(Renderer::kClassID));
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(material->GetInstanceID()), 0);
    return rock;
}

Texture2D* MakeTexture(int width, int height)
{
    Texture2D* texture = Make<Texture2D>(Texture2D::kClassID);
    texture->InitTexture(width, height, kTexFormatARGB32, 0);
    return texture;
}

// A bumpy 65 x 65 heightmap; one patch of 64 x 64 samples: two grass layers of count 1 and a rock layer of count 1
// on every sample, a share of them 3.
TerrainData* MakeTerrain()
{
    std::mt19937 random(5);
    TerrainData* data = Make<TerrainData>(TerrainData::kClassID);
    Heightmap& heightmap = data->GetHeightmap();
    heightmap.SetResolution(65);
    heightmap.SetSize(Vector3f(64.0f, 10.0f, 64.0f));
    std::vector<float> heights(size_t(heightmap.GetWidth()) * size_t(heightmap.GetHeight()));
    std::uniform_real_distribution<float> height(0.0f, 1.0f);
    for (float& h : heights)
        h = height(random);
    heightmap.SetHeights(0, 0, heightmap.GetWidth(), heightmap.GetHeight(), heights.data(), false);
    DetailDatabase& details = data->GetDetailDatabase();
    details.SetDetailResolution(1, kSamples);
    dynamic_array<DetailPrototype> prototypes(kMemTempAlloc);
    for (int grass = 0; grass < 2; ++grass) {
        DetailPrototype prototype;
        prototype.prototypeTexture = PPtr<Texture2D>(MakeTexture(8, 16)->GetInstanceID());
        prototype.renderMode = kDetailBillboard;
        prototype.noiseSpread = 0.3f + 0.2f * float(grass);
        prototypes.push_back(prototype);
    }
    DetailPrototype rock;
    rock.prototype = PPtr<GameObject>(MakeRock()->GetInstanceID());
    rock.usePrototypeMesh = 1;
    rock.renderMode = kDetailMeshGrass;
    prototypes.push_back(rock);
    details.SetDetailPrototypes(prototypes);
    std::vector<int> counts(size_t(kSamples) * kSamples);
    for (int layer = 0; layer < 3; ++layer) {
        for (int& count : counts)
            count = random() % 5 == 0 ? 3 : 1;
        details.SetLayers(0, 0, kSamples, kSamples, layer, counts.data());
    }
    return data;
}

// The generation written plainly, straight from the stored counts and the prototypes' geometry.
struct PlainPatch
{
    std::vector<Vector3f> positions, normals;
    std::vector<PackedColor32> colors;
    std::vector<Vector2f> uv0, uv1;
    std::vector<Vector4f> tangents;
    std::vector<uint16_t> indices;

    static int Dither(int x, int y)
    {
        static const int kRows[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                                        {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
                                        {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
                                        {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
        return kRows[y & 7][x & 7];
    }

    static uint8_t Byte(float value) { return uint8_t(int(float(std::clamp(value, 0.0f, 1.0f) * 255.0f) + 0.5f)); }

    void Generate(TerrainData& data, int mode, float density)
    {
        const DetailDatabase& details = data.GetDetailDatabase();
        const Heightmap& heightmap = data.GetHeightmap();
        const Vector3f size = heightmap.GetSize();
        const DetailPatch& patch = details.m_Patches[0];
        const int samples = details.GetPatchSamples();
        positions.clear(), normals.clear(), colors.clear(), uv0.clear(), uv1.clear(), tangents.clear();
        indices.clear();
        for (size_t slot = 0; slot < patch.layerIndices.size(); ++slot) {
            const DetailPrototype& prototype = details.m_DetailPrototypes[patch.layerIndices[slot]];
            const DetailPrototypeGeometry& geometry = details.GetPrototypeGeometry()[patch.layerIndices[slot]];
            if (prototype.renderMode != mode || geometry.vertices.empty())
                continue;
            const int each = int(geometry.vertices.size());
            for (int ly = 0; ly < samples; ++ly)
                for (int lx = 0; lx < samples; ++lx) {
                    const size_t q = slot * size_t(samples) * size_t(samples) + size_t(ly) * samples + size_t(lx);
                    const int n = patch.numberOfObjects[q];
                    if (n == 0)
                        continue;
                    const uint32_t seed = uint32_t(q) + 0u * 1013u;
                    XorShiftRandom random;
                    random.SetState({seed, seed * 1812433253u + 1u, (seed * 1812433253u + 1u) * 1812433253u + 1u,
                                     ((seed * 1812433253u + 1u) * 1812433253u + 1u) * 1812433253u + 1u});
                    const int cap = (DetailDatabase::kMaxVertices - int(positions.size())) / each;
                    const int objects =
                        int((double(Dither(lx, ly)) + 0.5) / 64.0 + double(std::min(n, cap)) * double(density));
                    for (int object = 0; object < objects; ++object) {
                        const float au = random.GetFloat() / float(samples) + float(lx) / float(samples);
                        const float av = random.GetFloat() / float(samples) + float(ly) / float(samples);
                        const Vector3f anchor(au * size.x, heightmap.GetInterpolatedHeight(au, av), av * size.z);
                        const float noise =
                            (PerlinNoise(anchor.x * prototype.noiseSpread, anchor.z * prototype.noiseSpread) + 0.69f) /
                            1.483f;
                        const auto mix = [noise](float d, float h) { return Byte(d * (1.0f - noise) + h * noise); };
                        const ColorRGBAf& dry = prototype.dryColor;
                        const ColorRGBAf& healthy = prototype.healthyColor;
                        const uint8_t tint[4] = {mix(dry.r, healthy.r), mix(dry.g, healthy.g), mix(dry.b, healthy.b),
                                                 mix(dry.a, healthy.a)};
                        const size_t first = positions.size();
                        for (int k = 0; k < each; ++k) {
                            const PackedColor32& source = geometry.colors[size_t(k)];
                            colors.push_back(PackedColor32(
                                uint8_t((source.r * (tint[0] + 1)) >> 8), uint8_t((source.g * (tint[1] + 1)) >> 8),
                                uint8_t((source.b * (tint[2] + 1)) >> 8), uint8_t((source.a * (tint[3] + 1)) >> 8)));
                            uv0.push_back(geometry.uvs[size_t(k)]);
                            uv1.push_back(Vector2f(au, av));
                        }
                        if (mode == kDetailBillboard) {
                            const float halfWidth =
                                noise * (prototype.maxWidth - prototype.minWidth) * 0.5f + prototype.minWidth * 0.5f;
                            const float height =
                                noise * (prototype.maxHeight - prototype.minHeight) + prototype.minHeight;
                            const Vector3f normal = heightmap.GetInterpolatedNormal(au, av);
                            const float xs[4] = {-halfWidth, -halfWidth, halfWidth, halfWidth};
                            const float ys[4] = {0.0f, height, height, 0.0f};
                            for (int k = 0; k < 4; ++k) {
                                positions.push_back(anchor);
                                normals.push_back(normal);
                                tangents.push_back(Vector4f(xs[k], ys[k], 0, 0));
                            }
                        } else {
                            const float angle = random.GetFloat() * 6.283185f;
                            const Quaternionf turn(0.0f, std::sin(angle / 2.0f), 0.0f, std::cos(angle / 2.0f));
                            const float width = noise * prototype.maxWidth + (1.0f - noise) * prototype.minWidth;
                            const float height = noise * prototype.maxHeight + (1.0f - noise) * prototype.minHeight;
                            Matrix4x4f trs;
                            trs.SetTRS(anchor, turn, Vector3f(width, height, width));
                            const Vector3f normal = heightmap.GetInterpolatedNormal(au, av);
                            for (int k = 0; k < each; ++k) {
                                positions.push_back(trs.MultiplyPoint3(geometry.vertices[size_t(k)]));
                                normals.push_back(normal);
                            }
                        }
                        for (uint16_t index : geometry.triangles)
                            indices.push_back(uint16_t(index + first));
                    }
                }
        }
    }

    Mesh* Fill(Mesh* mesh, int mode) const
    {
        if (!mesh)
            mesh = Make<Mesh>(Mesh::kClassID);
        mesh->Clear(false);
        mesh->SetVertices(positions.data(), positions.size());
        mesh->SetNormals(normals.data(), normals.size());
        mesh->SetColors32(colors.data(), colors.size());
        mesh->SetUVs(0, &uv0[0].x, 2, uv0.size());
        mesh->SetUVs(1, &uv1[0].x, 2, uv1.size());
        if (mode == kDetailBillboard)
            mesh->SetTangents(tangents.data(), tangents.size());
        mesh->SetIndices16(indices.data(), indices.size(), 0, kPrimitiveTriangles);
        mesh->RecalculateBounds();
        return mesh;
    }
};

// Positions, normals, colours, both UV sets and tangents, as bytes.
std::vector<uint8_t> VertexBytes(const Mesh& mesh)
{
    const size_t count = mesh.GetVertexCount();
    std::vector<uint8_t> bytes(count * (12 + 12 + 4 + 16 + 16));
    uint8_t* at = bytes.data();
    mesh.GetVertices(reinterpret_cast<Vector3f*>(at));
    mesh.GetNormals(reinterpret_cast<Vector3f*>(at += count * 12));
    mesh.GetColors32(reinterpret_cast<PackedColor32*>(at += count * 12));
    mesh.GetUVs(0, reinterpret_cast<float*>(at += count * 4), 2);
    mesh.GetUVs(1, reinterpret_cast<float*>(at += count * 8), 2);
    if (mesh.GetVertexData().HasChannel(kShaderChannelTangent))
        mesh.GetTangents(reinterpret_cast<Vector4f*>(at += count * 8));
    return bytes;
}

uint64_t Checksum(const std::vector<uint8_t>& bytes)
{
    uint64_t sum = 0;
    for (uint8_t byte : bytes)
        sum = sum * 31 + byte;
    return sum;
}

const int kModes[2] = {kDetailBillboard, kDetailMeshGrass};

void BM_EngineDetailMesh(benchmark::State& state)
{
    ObjectModelBenchScope scope(&RegisterClasses);
    TerrainData* data = MakeTerrain();
    DetailDatabase& details = data->GetDetailDatabase();
    const Vector3f size = data->GetHeightmap().GetSize();
    uint64_t sum = 0;
    for (auto _ : state)
        for (int mode : kModes) {
            Mesh* mesh = details.BuildMesh(0, 0, size, mode, 1.0f);
            sum += mesh->GetVertexCount();
            KeepInMemory(sum);
            DeleteObject(mesh);
        }
    PlainPatch plain;
    uint64_t expected = 0;
    for (int mode : kModes) {
        plain.Generate(*data, mode, 1.0f);
        expected += plain.positions.size();
    }
    CheckEqual(state, sum, expected * state.iterations(), "the vertices built");
}
BENCHMARK(BM_EngineDetailMesh)->Name("DetailMesh/Engine")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainDetailMesh(benchmark::State& state)
{
    ObjectModelBenchScope scope(&RegisterClasses);
    TerrainData* data = MakeTerrain();
    PlainPatch plain;
    uint64_t sum = 0;
    for (auto _ : state)
        for (int mode : kModes) {
            plain.Generate(*data, mode, 1.0f);
            Mesh* mesh = plain.Fill(nullptr, mode);
            sum += mesh->GetVertexCount();
            KeepInMemory(sum);
            DeleteObject(mesh);
        }
    CheckWork(state, sum > 0, "the plain meshes have vertices");
}
BENCHMARK(BM_PlainDetailMesh)->Name("DetailMesh/Plain")->Unit(benchmark::kMillisecond)->UseRealTime();

// Both sides give the same vertex bytes in both modes.
bool SidesAgree()
{
    ObjectModelBenchScope scope(&RegisterClasses);
    TerrainData* data = MakeTerrain();
    const Vector3f size = data->GetHeightmap().GetSize();
    PlainPatch plain;
    for (int mode : kModes) {
        Mesh* engine = data->GetDetailDatabase().BuildMesh(0, 0, size, mode, 1.0f);
        plain.Generate(*data, mode, 1.0f);
        Mesh* written = plain.Fill(nullptr, mode);
        const bool same = engine && engine->GetVertexCount() > 1000 && VertexBytes(*engine) == VertexBytes(*written);
        if (engine)
            std::printf("mode %d: %u vertices, checksum %llx\n", mode, engine->GetVertexCount(),
                        static_cast<unsigned long long>(Checksum(VertexBytes(*engine))));
        if (!same)
            return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    if (!SidesAgree()) {
        std::fprintf(stderr, "the database's patch meshes differ from the plain ones\n");
        return 1;
    }
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\ndetail patch 64 x 64, two grass layers and a rock layer: engine / plain = %.2f (target at most "
                    "1.5)\n",
                    reporter.Ratio("DetailMesh/Engine/real_time", "DetailMesh/Plain/real_time"));
    });
}
