// Rebuilding the renderers of 10,000 single-mesh trees: the tree renderer's reload and rebuild (prototype data, the
// spatial tree with 500 trees a leaf, one intermediate renderer per tree from the 8192-byte block allocator, its
// culling record and world bounds) against the same steps written plainly with the same allocations (bump blocks
// of 8192 bytes of the renderer's size, the same split rule, the same record writes). Each side checks its sum of
// world bounds and its leaf count against the other's; prints the ratio (target at most 1.5) with the load average.
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/Tests/Support/TreePrefabSupport.h"
#include "Runtime/Terrain/TreeRenderer.h"
#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {
constexpr int kTrees = 10000;
constexpr int kLeafMaximum = TreeRenderer::kLeafMaximum;
constexpr size_t kBlockSize = TreeRenderer::kFrameBlockSize;
const Vector3f kTerrainPosition(100.0f, 0.0f, 50.0f);

// A 1000 x 200 x 1000 terrain whose one prototype is a mesh tree, with trees scattered over it.
struct Forest
{
    ObjectModelBenchScope scope{&RegisterTreeClasses};
    TerrainData* data = nullptr;

    Forest()
    {
        data = static_cast<TerrainData*>(
            ProduceObject(TerrainData::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        data->GetHeightmap().SetResolution(33);
        data->GetHeightmap().SetSize(Vector3f(1000.0f, 200.0f, 1000.0f));
        GameObject* prefab = MakeSingleMeshTreePrefab(AABB(Vector3f(0.0f, 5.0f, 0.0f), Vector3f(2.0f, 5.0f, 3.0f)));
        TreeDatabase& trees = data->GetTreeDatabase();
        TreePrototype prototype;
        prototype.prefab = PPtr<GameObject>(prefab->GetInstanceID());
        trees.m_TreePrototypes.push_back(prototype);
        trees.RefreshPrototypes();
        uint32_t seed = 12345;
        const auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / float(1u << 24);
        };
        for (int i = 0; i < kTrees; ++i) {
            TreeInstance tree;
            tree.position = Vector3f(next(), next() * 0.5f, next());
            tree.widthScale = 0.5f + next();
            tree.heightScale = i % 50 == 0 ? 0.0f : 0.5f + next();
            trees.m_TreeInstances.push_back(tree);
        }
    }
    ~Forest() { data->GetTreeDatabase().Cleanup(); }
    TreeDatabase& Trees() const { return data->GetTreeDatabase(); }
};

struct Result
{
    double boundsSum = 0.0;
    int leaves = 0;
    int disabled = 0;
};

double SumOf(const AABB& box)
{
    return double(box.m_Center.x) + double(box.m_Center.y) + double(box.m_Center.z) + double(box.m_Extent.x) +
           double(box.m_Extent.y) + double(box.m_Extent.z);
}

int LeafCount(const TreeBinaryTree* node)
{
    if (!node)
        return 0;
    return node->IsLeaf() ? 1 : LeafCount(node->left.get()) + LeafCount(node->right.get());
}

Result EngineResult(const TreeRenderer& renderer)
{
    Result result;
    for (const AABB& box : renderer.GetMeshTreeBounds())
        result.boundsSum += SumOf(box);
    for (const CullingNode& record : renderer.GetMeshTreeRecords())
        result.disabled += record.disabled;
    result.leaves = LeafCount(renderer.GetSpatialTree());
    return result;
}

// ---- The same steps written plainly ----

Vector3f Min(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z));
}

Vector3f Max(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z));
}

class BumpBlocks
{
public:
    ~BumpBlocks() { Release(); }
    void* Allocate(size_t size)
    {
        size = (size + 15) & ~size_t(15);
        if (m_Blocks.empty() || kBlockSize - m_Used < size) {
            m_Blocks.push_back(static_cast<uint8_t*>(std::aligned_alloc(16, kBlockSize)));
            m_Used = 0;
        }
        void* at = m_Blocks.back() + m_Used;
        m_Used += size;
        return at;
    }
    void ResetToFirst()
    {
        for (size_t i = 1; i < m_Blocks.size(); ++i)
            std::free(m_Blocks[i]);
        m_Blocks.resize(m_Blocks.empty() ? 0 : 1);
        m_Used = 0;
    }
    void Release()
    {
        for (uint8_t* block : m_Blocks)
            std::free(block);
        m_Blocks.clear();
    }

private:
    std::vector<uint8_t*> m_Blocks;
    size_t m_Used = 0;
};

// What the plain side writes where the engine's renderer lives: its matrix and both boxes.
struct PlainRenderer
{
    Matrix4x4f matrix;
    AABB local;
    AABB world;
};
static_assert(sizeof(PlainRenderer) <= sizeof(TreeMeshRenderer), "the same allocation or less");

struct PlainRecord
{
    void* renderer;
    int32_t layer;
    int32_t handle;
    uint16_t lodArray, lodGroup;
    uint32_t lodMask;
    uint8_t disabled;
};

struct PlainNode
{
    std::vector<int32_t> indices;
    Vector3f min, max;
    Vector3f normal;
    float distance = 0.0f;
    std::unique_ptr<PlainNode> left, right;
};

struct PlainTrees
{
    const std::vector<TreeInstance>& instances;
    AABB prototypeBounds;
    Vector3f size;

    Vector3f World(int32_t i) const
    {
        const TreeInstance& t = instances[size_t(i)];
        return Vector3f(kTerrainPosition.x + t.position.x * size.x, kTerrainPosition.y + t.position.y * size.y,
                        kTerrainPosition.z + t.position.z * size.z);
    }
    AABB Local(int32_t i) const
    {
        const TreeInstance& t = instances[size_t(i)];
        const AABB& b = prototypeBounds;
        return AABB(Vector3f(b.m_Center.x * t.widthScale, b.m_Center.y * t.heightScale, b.m_Center.z * t.widthScale),
                    Vector3f(b.m_Extent.x * t.widthScale, b.m_Extent.y * t.heightScale, b.m_Extent.z * t.widthScale));
    }

    void Split(PlainNode& node) const
    {
        node.min = Vector3f(INFINITY, INFINITY, INFINITY);
        node.max = -node.min;
        for (int32_t i : node.indices) {
            const AABB local = Local(i);
            const Vector3f w = World(i);
            node.min = Min(node.min, w + local.m_Center - local.m_Extent);
            node.max = Max(node.max, w + local.m_Center + local.m_Extent);
        }
        if (node.indices.size() <= size_t(kLeafMaximum))
            return;
        Vector3f low(INFINITY, INFINITY, INFINITY), high = -low;
        for (int32_t i : node.indices) {
            low = Min(low, World(i));
            high = Max(high, World(i));
        }
        const Vector3f half = (high - low) * 0.5f;
        if (std::fabs(half.x) <= 1e-6f && std::fabs(half.z) <= 1e-6f)
            return;
        const Vector3f normal = half.x > half.z ? Vector3f(1, 0, 0) : Vector3f(0, 0, 1);
        const float distance = -Dot(normal, (low + high) * 0.5f);
        auto left = std::make_unique<PlainNode>();
        auto right = std::make_unique<PlainNode>();
        for (int32_t i : node.indices)
            (Dot(normal, World(i)) + distance > 0.0f ? left : right)->indices.push_back(i);
        if (left->indices.empty() || right->indices.empty())
            return;
        node.normal = normal;
        node.distance = distance;
        std::vector<int32_t>().swap(node.indices);
        Split(*left);
        Split(*right);
        node.left = std::move(left);
        node.right = std::move(right);
    }
};

int PlainLeafCount(const PlainNode* node)
{
    if (!node)
        return 0;
    return !node->left ? 1 : PlainLeafCount(node->left.get()) + PlainLeafCount(node->right.get());
}

struct PlainRebuild
{
    std::vector<TreeInstance> instances;
    PlainTrees trees;
    BumpBlocks blocks;
    std::unique_ptr<PlainNode> root;
    std::vector<int32_t> firstRecord;
    std::vector<PlainRecord> records;
    std::vector<AABB> bounds;

    explicit PlainRebuild(const Forest& forest)
        : instances(forest.Trees().GetInstances().begin(), forest.Trees().GetInstances().end()),
          trees{instances, forest.Trees().GetPrototypes()[0].bounds, forest.data->GetHeightmap().GetSize()}
    {
    }

    void Run()
    {
        firstRecord.clear();
        records.clear();
        bounds.clear();
        blocks.ResetToFirst();
        root = std::make_unique<PlainNode>();
        for (size_t i = 0; i < instances.size(); ++i)
            root->indices.push_back(int32_t(i));
        trees.Split(*root);
        firstRecord.assign(instances.size(), -1);
        for (size_t i = 0; i < instances.size(); ++i) {
            auto* renderer = static_cast<PlainRenderer*>(blocks.Allocate(sizeof(TreeMeshRenderer)));
            renderer->matrix.SetTranslate(trees.World(int32_t(i)));
            renderer->local = trees.Local(int32_t(i));
            renderer->world = TransformAABB(renderer->local, renderer->matrix);
            firstRecord[i] = int32_t(records.size());
            const TreeInstance& t = instances[i];
            records.push_back(
                PlainRecord{renderer, 0, -1, 0, 0, 0, uint8_t(t.widthScale == 0.0f || t.heightScale == 0.0f ? 1 : 0)});
            bounds.push_back(renderer->world);
        }
    }

    Result Of() const
    {
        Result result;
        for (const AABB& box : bounds)
            result.boundsSum += SumOf(box);
        for (const PlainRecord& record : records)
            result.disabled += record.disabled;
        result.leaves = PlainLeafCount(root.get());
        return result;
    }
};

Result g_Expected;

void CheckResult(benchmark::State& state, const Result& found)
{
    CheckEqual(state, found.leaves, g_Expected.leaves, "the leaf count");
    CheckEqual(state, found.disabled, g_Expected.disabled, "the disabled records");
    CheckWork(state, std::fabs(found.boundsSum - g_Expected.boundsSum) <= 1e-6 * std::fabs(g_Expected.boundsSum),
              "the world bounds");
}

void BM_EngineRebuild(benchmark::State& state)
{
    Forest forest;
    TreeRenderer renderer(forest.Trees(), kTerrainPosition);
    for (auto _ : state) {
        renderer.ReloadTrees();
        renderer.RebuildIfNeeded();
        benchmark::DoNotOptimize(renderer.GetMeshTreeRecords().data());
    }
    CheckResult(state, EngineResult(renderer));
}
BENCHMARK(BM_EngineRebuild)->Name("TreeRebuild/Engine")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainRebuild(benchmark::State& state)
{
    Forest forest;
    PlainRebuild plain(forest);
    for (auto _ : state) {
        plain.Run();
        benchmark::DoNotOptimize(plain.records.data());
    }
    CheckResult(state, plain.Of());
}
BENCHMARK(BM_PlainRebuild)->Name("TreeRebuild/Plain")->Unit(benchmark::kMillisecond)->UseRealTime();

// Both sides make the same leaves, records and bounds.
bool SidesAgree()
{
    Forest forest;
    TreeRenderer renderer(forest.Trees(), kTerrainPosition);
    PlainRebuild plain(forest);
    plain.Run();
    const Result engine = EngineResult(renderer);
    g_Expected = plain.Of();
    std::fprintf(stderr, "leaves %d / %d, disabled %d / %d, bounds %.3f / %.3f\n", engine.leaves, g_Expected.leaves,
                 engine.disabled, g_Expected.disabled, engine.boundsSum, g_Expected.boundsSum);
    return engine.leaves == g_Expected.leaves && engine.disabled == g_Expected.disabled && engine.leaves > 1 &&
           std::fabs(engine.boundsSum - g_Expected.boundsSum) <= 1e-6 * std::fabs(g_Expected.boundsSum) &&
           renderer.GetMeshTreeRecords().size() == size_t(kTrees);
}
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    InitializeFastPropertyNames();
    ShaderTag::Initialize();
    if (!SidesAgree()) {
        std::fprintf(stderr, "the engine's tree renderers differ from the plain ones\n");
        return 1;
    }
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nrebuilding 10,000 single-mesh trees: engine / plain = %.2f (target at most 1.5)\n",
                    reporter.Ratio("TreeRebuild/Engine/real_time", "TreeRebuild/Plain/real_time"));
    });
}
