// Reads terrain data from arbitrary bytes in both byte orders, makes it consistent as loading does, then samples
// heights and normals, reads a rectangle, fills a patch's vertices and writes heights into a patch. After the
// consistency step the heightmap must be square with the side its levels give, and hold that many samples and
// tables of the patch count; every detail patch's arrays must agree with its layers.
// The first bytes of the input make the splat layers' textures and the alphamaps (missing, unloaded, of any size
// and a few formats, a list of any length); the loading-thread and main-thread load steps, the weight bytes, base
// map generation and the weight reads then run over them. The weights must come out sized by the layers and the
// resolution (or refused), the alphamap list must hold one texture per four layers after the repair, and the base
// map must have its stored side. The trees are validated (every instance inside the terrain, of a stored
// prototype), half the prototypes are pointed at a well-formed prefab and prepared, and a tree renderer is built,
// handed near trees, updated, grown and reloaded. Last, the details: half the prototypes are pointed at a readable
// texture, the prototypes refreshed and the first patches' meshes built in every render mode (each within the
// vertex limit), layers read and written, and the meshes built again over a shrunk prototype list before the
// layers are validated.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/Tests/Support/TreePrefabSupport.h"
#include "Runtime/Terrain/TreeRenderer.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <vector>

namespace {
// Levels above this would spend the run recomputing tables of millions of samples: their reading and refusal are
// the same code as below it.
constexpr int kLargestExercisedLevels = 5;

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Splat steps are exercised on maps up to this side and this many layers; larger ones run the same code longer.
constexpr int kLargestExercisedSplatSide = 64;
constexpr int kLargestExercisedLayers = 12;

// Parameters carved off the front of the input; zeros once it is used up.
struct Carver
{
    const uint8_t* data;
    size_t size;
    uint8_t Take()
    {
        if (size == 0)
            return 0;
        --size;
        return *data++;
    }
};

constexpr size_t kCarvedBytes = 64;

Texture2D* MakeTexture(Carver& carve, int width, int height, int format)
{
    auto* texture =
        static_cast<Texture2D*>(ProduceObject(Texture2D::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    if (!texture || !texture->InitTexture(width, height, format, (carve.Take() & 1) ? Texture2D::kMipmapMask : 0))
        return texture;
    std::vector<PackedColor32> pixels(size_t(width) * size_t(height));
    for (PackedColor32& pixel : pixels)
        pixel = PackedColor32(carve.Take(), carve.Take(), carve.Take(), carve.Take());
    texture->SetPixels32Block(0, 0, width, height, 0, pixels.data());
    return texture;
}

PPtr<Texture2D> CarvedReference(Carver& carve, int side)
{
    const int formats[] = {kTexFormatRGBA32, kTexFormatARGB32, kTexFormatRGB24, kTexFormatAlpha8};
    switch (carve.Take() % 5) {
    case 0:
        return PPtr<Texture2D>();
    case 1:
        return PPtr<Texture2D>(1000001); // names nothing loaded
    case 2:
        return PPtr<Texture2D>(MakeTexture(carve, side, side, kTexFormatARGB32));
    default: {
        const int width = carve.Take() % 40 + 1, height = carve.Take() % 40 + 1;
        return PPtr<Texture2D>(MakeTexture(carve, width, height, formats[carve.Take() % 4]));
    }
    }
}

void DeleteAllTextures()
{
    InstanceIDArray textures(kMemTempAlloc);
    FindObjectIDsOfClass(Texture2D::kClassID, textures, false);
    for (int id : textures)
        if (Object* texture = FindObjectInInstanceIDMap(id))
            DeleteObject(texture);
}

void ExerciseSplats(TerrainData& data, Carver carve)
{
    SplatDatabase& splats = data.GetSplatDatabase();
    const int side = splats.GetAlphamapResolution();
    if (side > kLargestExercisedSplatSide || splats.GetBaseMapResolution() > kLargestExercisedSplatSide ||
        splats.m_Splats.size() > size_t(kLargestExercisedLayers))
        return;
    for (SplatPrototype& layer : splats.m_Splats)
        layer.texture = CarvedReference(carve, side);
    splats.m_AlphaTextures.resize_initialized(carve.Take() % 5, PPtr<Texture2D>());
    for (PPtr<Texture2D>& alphamap : splats.m_AlphaTextures)
        alphamap = CarvedReference(carve, side);

    data.AwakeAfterLoadInBackground();
    const int layers = splats.GetAlphamapLayers();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    splats.GetSplatMapsAsBytes(bytes, false);
    const size_t resolution = size_t(splats.GetAlphamapResolution());
    Require(bytes.empty() || bytes.size() == size_t(layers) * resolution * resolution);
    data.AwakeAfterLoad(0);
    Require(splats.GetAlphaTextureCount() >= (layers + 3) / 4);
    if (Texture2D* baseMap = splats.GetBasemap())
        Require(baseMap->GetDataWidth() == splats.GetBaseMapResolution());
    splats.GenerateBasemap(false);
    const int read = int(splats.GetAlphamapResolution());
    std::vector<float> weights(size_t(read) * size_t(read) * size_t(layers) + 1);
    splats.GetAlphamaps(0, 0, read, read, weights.data());
    splats.GetAlphamaps(read - 1, read - 1, 1, 1, weights.data());
    splats.GetAlphamaps(read - 1, 0, 2, 2, weights.data()); // past the alphamap: reads nothing
    Require(splats.GetAlphaTexture(-1) == nullptr && splats.GetAlphaTexture(splats.GetAlphaTextureCount()) == nullptr);
    splats.SetAlphamaps(0, 0, 1, 1, weights.data());
    splats.RecalculateBasemapIfDirty();
    splats.DeleteGeneratedMaps();
    DeleteAllTextures();
}

void RequireConsistent(TerrainData& data)
{
    const Heightmap& heightmap = data.GetHeightmap();
    const int side = (1 << heightmap.GetLevels()) * Heightmap::kPatchQuads + 1;
    Require(heightmap.GetWidth() == side && heightmap.GetHeight() == side);
    Require(heightmap.GetRawHeights().size() == size_t(side) * size_t(side));
    Require(heightmap.GetPrecomputedErrors().size() == size_t(heightmap.GetPatchCount()));
    Require(heightmap.GetMinMaxPatchHeights().size() == 2 * size_t(heightmap.GetPatchCount()));
    const DetailDatabase& details = data.GetDetailDatabase();
    for (const DetailPatch& patch : details.m_Patches)
        Require(patch.ArraysAgree(details.m_PatchSamples));
}

GameObject& TreePrefabOnce()
{
    static GameObject* prefab = MakeSingleMeshTreePrefab(AABB(Vector3f(0, 2, 0), Vector3f(1, 2, 1)));
    return *prefab;
}

void ExerciseTrees(TerrainData& data)
{
    TreeDatabase& trees = data.GetTreeDatabase();
    const int prototypes = trees.GetPrototypeCount();
    for (const TreeInstance& tree : trees.GetInstances()) {
        Require(tree.index >= 0 && tree.index < prototypes);
        for (const float coordinate : {tree.position.x, tree.position.y, tree.position.z})
            Require(coordinate >= 0.0f && coordinate <= 1.0f);
    }
    for (size_t i = 0; i < trees.m_TreePrototypes.size(); i += 2)
        trees.m_TreePrototypes[i].prefab = PPtr<GameObject>(TreePrefabOnce().GetInstanceID());
    trees.RefreshPrototypes();
    Require(trees.GetPrototypes().size() == size_t(prototypes));
    trees.NeedUpgradeScaledTreePrototypes();
    {
        TreeRenderer renderer(trees, Vector3f(1.0f, 2.0f, 3.0f));
        const size_t count = trees.GetInstances().size();
        for (size_t i = 0; i < renderer.GetFirstRecords().size(); ++i)
            renderer.GetNearTrees().push_back(int32_t(i));
        renderer.GetNearTrees().push_back(int32_t(count) + 3);
        dynamic_array<CullingNode> records(kMemTempAlloc);
        dynamic_array<AABB> bounds(kMemTempAlloc);
        renderer.CollectRenderers(records, bounds);
        Require(records.size() == bounds.size() && records.size() <= count);
        for (const CullingNode& record : records)
            record.source->GetMaterialInstanceID(0);
        for (int index : {-1, 0, 1, int(count) - 1, int(count)})
            renderer.UpdateTree(index);
        TreeInstance added;
        added.position = Vector3f(0.5f, 0.0f, 0.5f);
        added.widthScale = 1.0f;
        added.heightScale = 1.0f;
        if (trees.AddTree(added))
            renderer.InjectTree(trees.GetInstances().back());
        if (trees.RemoveTrees(Vector2f(0.5f, 0.5f), 0.25f, -1) > 0)
            renderer.ReloadTrees();
        renderer.RebuildIfNeeded();
        Require(renderer.GetFirstRecords().size() == (renderer.GetDatabase() ? trees.GetInstances().size() : 0));
    }
    trees.Cleanup();
}

// Patches past this many are the same code over more data.
constexpr size_t kLargestExercisedDetailPatches = 16;

void BuildDetailMeshes(DetailDatabase& details, const Vector3f& size)
{
    const int count = details.GetPatchCount();
    const size_t patches = std::min(details.m_Patches.size(), kLargestExercisedDetailPatches);
    for (size_t index = 0; index < patches && count > 0; ++index)
        for (int mode = 0; mode < kDetailRenderModeCount; ++mode)
            for (const float density : {1.0f, 0.5f}) {
                const int x = int(index % size_t(count)), y = int(index / size_t(count));
                Mesh* mesh = details.BuildMesh(x, y, size, mode, density);
                if (!mesh)
                    continue;
                Require(mesh->GetVertexCount() <= uint32_t(DetailDatabase::kMaxVertices));
                DeleteObject(mesh);
            }
    details.BuildMesh(-1, 0, size, 0, 1.0f);
    details.BuildMesh(0, count, size, 0, 1.0f);
}

void ExerciseDetails(TerrainData& data)
{
    DetailDatabase& details = data.GetDetailDatabase();
    auto* texture =
        static_cast<Texture2D*>(ProduceObject(Texture2D::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    texture->InitTexture(4, 4, kTexFormatARGB32, 0);
    for (size_t i = 0; i < details.m_DetailPrototypes.size(); i += 2) {
        details.m_DetailPrototypes[i].prototypeTexture = PPtr<Texture2D>(texture->GetInstanceID());
        details.m_DetailPrototypes[i].usePrototypeMesh = 0;
    }
    details.RefreshPrototypes();
    Require(details.GetPrototypeGeometry().size() == details.m_DetailPrototypes.size());
    const Vector3f size = data.GetHeightmap().GetSize();
    BuildDetailMeshes(details, size);
    const int side = details.GetPatchCount() * details.GetPatchSamples();
    int layers[256] = {};
    if (details.GetSupportedLayers(0, 0, side, side, nullptr) <= 256)
        details.GetSupportedLayers(0, 0, side, side, layers);
    int counts[12] = {300, -5, 1, 0, 2, 7, 255, 1, 0, 0, 3, 1};
    details.GetLayer(side - 2, side - 3, 3, 4, 0, counts);
    details.SetLayers(side - 2, -1, 4, 3, 0, counts);
    details.SetLayers(0, 0, 1, 1, int(details.m_DetailPrototypes.size()), counts);
    // A shrunk list leaves stale slots until validation: every reader skips them.
    if (!details.m_DetailPrototypes.empty()) {
        dynamic_array<DetailPrototype> fewer(kMemTempAlloc);
        fewer.assign(details.m_DetailPrototypes.begin(),
                     details.m_DetailPrototypes.begin() + (details.m_DetailPrototypes.size() + 1) / 2);
        details.SetDetailPrototypes(fewer);
        BuildDetailMeshes(details, size);
        details.ValidateLayers();
    }
    for (const DetailPatch& patch : details.m_Patches)
        for (uint8_t layer : patch.layerIndices)
            Require(layer < details.m_DetailPrototypes.size());
    details.DestroyAtlasTexture();
    DeleteObject(texture);
}

void ExerciseTerrainData(TerrainData& data, const Carver& carve)
{
    const int storedLevels = data.GetHeightmap().GetLevels();
    if (storedLevels > kLargestExercisedLevels && storedLevels <= Heightmap::kMaxLevels)
        return;
    ExerciseSplats(data, carve);
    data.CheckConsistency();
    RequireConsistent(data);
    Heightmap& heightmap = data.GetHeightmap();
    const int side = heightmap.GetWidth();
    for (const float u : {-1.0f, 0.0f, 0.37f, 1.0f, 2.0f})
        for (const float v : {-0.5f, 0.5f, 1.0f}) {
            heightmap.GetInterpolatedHeight(u, v);
            heightmap.GetInterpolatedNormal(u, v);
            heightmap.GetSteepness(u, v);
        }
    heightmap.GetHeight(-3, side + 5);
    std::vector<float> rectangle(9);
    heightmap.GetHeights(side - 2, side - 2, 3, 3, rectangle.data());
    std::vector<Vector3f> positions(Heightmap::kPatchSamples * Heightmap::kPatchSamples);
    std::vector<Vector3f> normals(positions.size());
    std::vector<Vector2f> uvs(positions.size());
    const int level = heightmap.GetLevels();
    heightmap.FillPatchVertices(positions.data(), sizeof(Vector3f), normals.data(), sizeof(Vector3f), uvs.data(),
                                sizeof(Vector2f), 0, 0, level);
    heightmap.GetBounds();
    std::vector<float> patch(size_t(Heightmap::kPatchSamples) * Heightmap::kPatchSamples, 0.5f);
    heightmap.SetHeights(0, 0, Heightmap::kPatchSamples, Heightmap::kPatchSamples, patch.data(), true);
    dynamic_array<int> changed(kMemTempAlloc);
    heightmap.ResolveDelayedPatches(changed);
    // Stored tables are kept as stored (any float), and a stored height scale out of float range computes
    // infinite errors itself: only the tables' sizes are checked.
    RequireConsistent(data);
    ExerciseTrees(data);
    ExerciseDetails(data);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!g_ObjectModelStarted) {
        InitializeFastPropertyNames();
        ShaderTag::Initialize();
        StartObjectModelOnce(RegisterTextureClassCallbacks, RegisterTreeClasses);
        Material::InitializeClass();
    }
    const size_t carved = size < kCarvedBytes ? size : kCarvedBytes;
    const Carver carve{data, carved};
    ReadObjectInBothByteOrders<TerrainData>(TerrainData::kClassID, data + carved, size - carved,
                                            [&carve](TerrainData& terrain) { ExerciseTerrainData(terrain, carve); });
    return 0;
}
