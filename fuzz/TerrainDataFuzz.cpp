// Reads terrain data from arbitrary bytes in both byte orders, makes it consistent as loading does, then samples
// heights and normals, reads a rectangle, fills a patch's vertices and writes heights into a patch. After the
// consistency step the heightmap must be square with the side its levels give, and hold that many samples and
// tables of the patch count; every detail patch's arrays must agree with its layers. The trees are validated
// (every instance inside the terrain, of a stored prototype), half the prototypes are pointed at a well-formed
// prefab and prepared, and a tree renderer is built, handed near trees, updated, grown and reloaded.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/Tests/Support/TreePrefabSupport.h"
#include "Runtime/Terrain/TreeRenderer.h"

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

void RequireConsistent(TerrainData& data)
{
    const Heightmap& heightmap = data.GetHeightmap();
    const int side = (1 << heightmap.GetLevels()) * Heightmap::kPatchQuads + 1;
    Require(heightmap.GetWidth() == side && heightmap.GetHeight() == side);
    Require(heightmap.GetRawHeights().size() == size_t(side) * size_t(side));
    Require(heightmap.GetPrecomputedErrors().size() == size_t(heightmap.GetPatchCount()));
    Require(heightmap.GetMinMaxPatchHeights().size() == 2 * size_t(heightmap.GetPatchCount()));
    const DetailDatabaseData& details = data.GetDetailDatabase();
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

void ExerciseTerrainData(TerrainData& data)
{
    const int storedLevels = data.GetHeightmap().GetLevels();
    if (storedLevels > kLargestExercisedLevels && storedLevels <= Heightmap::kMaxLevels)
        return;
    data.AwakeAfterLoadInBackground();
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
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!g_ObjectModelStarted) {
        InitializeFastPropertyNames();
        ShaderTag::Initialize();
        StartObjectModelOnce(RegisterTreeClasses);
        Material::InitializeClass();
    }
    ReadObjectInBothByteOrders<TerrainData>(TerrainData::kClassID, data, size, ExerciseTerrainData);
    return 0;
}
