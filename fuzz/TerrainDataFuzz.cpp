// Reads terrain data from arbitrary bytes in both byte orders, makes it consistent as loading does, then samples
// heights and normals, reads a rectangle, fills a patch's vertices and writes heights into a patch. After the
// consistency step the heightmap must be square with the side its levels give, and hold that many samples and
// tables of the patch count; every detail patch's arrays must agree with its layers.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Terrain/TerrainData.h"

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
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterTerrainClassCallbacks);
    ReadObjectInBothByteOrders<TerrainData>(TerrainData::kClassID, data, size, ExerciseTerrainData);
    return 0;
}
