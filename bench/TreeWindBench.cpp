// Tree wind for 1,000 LOD trees of one wind asset on a terrain (two mesh levels and a billboard each) under a
// breeze, 100 of them inside a spherical zone, over 60 frames: each frame the manager's advance, the tree renderer's
// collection and ApplyWind over all 3,000 visible records (each tree's request with its clocks once, its full-layout
// mesh sheet and its billboard sheet), against the same steps written plainly (the same shared rule, a plain pool
// of local states, the same advances and zone sums, records copied and both layouts filled into plain arrays
// without a hash). Both sides' sheet checksums are compared; prints the ratio (target at most 1.5) with the load
// average.
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Objects/AddRemoveComponent.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/Billboards/BillboardAsset.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Terrain/SpeedTreeLocalWind.h"
#include "Runtime/Terrain/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/Tests/Support/TreePrefabSupport.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Terrain/TreeRenderer.h"
#include "Runtime/Terrain/Wind/WindZone.h"
#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {
constexpr int kTrees = 1000;
constexpr int kInSphere = 100;
constexpr int kFrames = 60;
constexpr float kStep = 1.0f / 60.0f;
constexpr int kLayoutFloats = 1 + 4 * kSpeedTreeWindVectorCount;
constexpr int kBillboardFloats = 1 + 4 * kBillboardWindVectorCount;
constexpr int kRecordsPerTree = 3;
constexpr float kTerrainSide = 256.0f;

template <typename T> T* Make()
{
    auto* object = static_cast<T*>(ProduceObject(T::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    object->Reset();
    return object;
}

// A breeze, a sphere over the first 100 trees, the asset (responses of a second, every oscillation running) and the
// terrain of LOD trees whose levels ask for wind.
struct Scene
{
    ObjectModelBenchScope scope{&RegisterTreeClasses};
    SpeedTreeWindAsset* asset = nullptr;
    SpeedTreeWindParameters stored;
    TerrainData* data = nullptr;
    // The trees' wind bounds as the renderer's wind records hold them.
    std::vector<AABB> bounds;

    Scene()
    {
        InitializeFastPropertyNames();
        WindZoneList::Initialize();
        SpeedTreeLocalWindManager::Initialize();
        GameObject* breeze = CreateGameObjectWithComponents("Breeze", "Transform", "WindZone", nullptr);
        breeze->QueryTransform()->SetRotation(Quaternionf(0.0f, std::sin(0.4f), 0.0f, std::cos(0.4f)));
        static_cast<WindZone*>(breeze->FindComponentExactClass(WindZone::kClassID))->m_WindMain = 0.6f;
        GameObject* gust = CreateGameObjectWithComponents("Gust", "Transform", "WindZone", nullptr);
        gust->QueryTransform()->SetPosition(Vector3f(5.0f, 1.0f, 5.0f));
        auto& sphere = *static_cast<WindZone*>(gust->FindComponentExactClass(WindZone::kClassID));
        sphere.m_Mode = WindZone::kSpherical;
        sphere.m_Radius = 12.0f;
        sphere.m_WindMain = 0.4f;
        SParams& p = stored.m_sParams;
        p.m_fStrengthResponse = 1.0f;
        p.m_fDirectionResponse = 1.0f;
        for (int r = 0; r < kWindOscillations; ++r)
            for (int k = 0; k < kWindCurveSamples; ++k)
                p.m_afOscillations[r][k] = 0.5f + 0.1f * float(r) + 0.2f * float(k);
        for (int k = 0; k < kWindCurveSamples; ++k)
            p.m_afGlobalDistance[k] = 0.1f * float(k);
        asset = static_cast<SpeedTreeWindAsset*>(
            ProduceObject(SpeedTreeWindAsset::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        asset->Reset();
        auto* material = Make<Material>();
        material->m_SavedProperties.m_Floats[FastPropertyName("_WindQuality")] = 1.0f;
        GameObject* root = CreateGameObjectWithComponents("Oak", "Transform", "LODGroup", nullptr);
        LODArray lods(3);
        const float heights[] = {0.5f, 0.2f, 0.01f};
        for (int level = 0; level < 2; ++level) {
            GameObject* mesh = MakeSingleMeshTreePrefab(AABB(Vector3f(0.0f, 2.0f, 0.0f), Vector3f(1.0f, 2.0f, 1.0f)));
            mesh->QueryTransform()->SetParent(root->QueryTransform());
            auto* renderer = static_cast<Renderer*>(mesh->FindComponentDerivedFrom(Renderer::kClassID));
            renderer->SetMaterial(PPtr<Material>(material->GetInstanceID()), 0);
            static_cast<::Tree*>(AddComponentByName(*mesh, "Tree"))->m_SpeedTreeWindAsset =
                PPtr<SpeedTreeWindAsset>(asset->GetInstanceID());
            lods[size_t(level)].renderers.push_back(LODRenderer{PPtr<Renderer>(renderer->GetInstanceID())});
        }
        auto* billboardAsset = Make<BillboardAsset>();
        billboardAsset->SetMaterial(PPtr<Material>(material->GetInstanceID()));
        GameObject* board = CreateGameObjectWithComponents("Board", "Transform", "BillboardRenderer", nullptr);
        board->QueryTransform()->SetParent(root->QueryTransform());
        auto* billboard = static_cast<BillboardRenderer*>(board->FindComponentExactClass(BillboardRenderer::kClassID));
        billboard->SetBillboard(PPtr<BillboardAsset>(billboardAsset->GetInstanceID()));
        lods[2].renderers.push_back(LODRenderer{PPtr<Renderer>(billboard->GetInstanceID())});
        for (size_t level = 0; level < 3; ++level)
            lods[level].screenRelativeHeight = heights[level];
        static_cast<LODGroup*>(root->FindComponentExactClass(LODGroup::kClassID))->SetLODs(lods);

        data = Make<TerrainData>();
        data->GetHeightmap().SetResolution(33);
        data->GetHeightmap().SetSize(Vector3f(kTerrainSide, 10.0f, kTerrainSide));
        TreeDatabase& trees = data->GetTreeDatabase();
        TreePrototype prototype;
        prototype.prefab = PPtr<GameObject>(root->GetInstanceID());
        trees.m_TreePrototypes.push_back(prototype);
        trees.RefreshPrototypes();
        // The first 100 stand around the sphere's centre, the rest far out.
        for (int i = 0; i < kTrees; ++i) {
            const float x = i < kInSphere ? float(i % 10) : 100.0f + float(i % 30) * 3.0f;
            const float z = i < kInSphere ? float(i / 10) : float(i / 30) * 3.0f;
            TreeInstance tree;
            tree.position = Vector3f(x / kTerrainSide, 0.0f, z / kTerrainSide);
            tree.widthScale = 1.0f;
            tree.heightScale = 1.0f;
            trees.m_TreeInstances.push_back(tree);
        }
        TreeRenderer renderer(trees, Vector3f(0.0f, 0.0f, 0.0f));
        for (const TreeWindRecord& record : renderer.GetLODTrees().GetWindRecords())
            bounds.push_back(record.bounds);
    }
    ~Scene()
    {
        data->GetTreeDatabase().Cleanup();
        SpeedTreeLocalWindManager::Cleanup();
        WindZoneList::Cleanup();
    }

    // The asset's wind as loaded, registered with a fresh manager.
    SpeedTreeLocalWindManager& FreshManager()
    {
        SpeedTreeLocalWindManager::Cleanup();
        SpeedTreeLocalWindManager::Initialize();
        asset->m_Wind = SpeedTreeWind();
        asset->m_Wind.m_Parameters = stored;
        SpeedTreeLocalWindManager& manager = *SpeedTreeLocalWindManager::Get();
        manager.RegisterSharedWind(asset->m_Wind);
        return manager;
    }
};

double Checksum(const float* values, int count)
{
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += double(values[i]) * double(1 + i % 7);
    return sum;
}

// ---- The engine's steps ----

struct EngineSide
{
    std::unique_ptr<TreeRenderer> renderer;
    dynamic_array<CullingNode> records;
    dynamic_array<AABB> bounds;
    std::vector<int32_t> visible;
    std::vector<uint8_t> visited;
};

// A fresh manager and renderer: the wind records start without local states or clocks. Not timed: the plain side
// has no renderer to build.
void EngineSetUp(Scene& scene, EngineSide& side)
{
    side.renderer.reset();
    scene.FreshManager();
    side.renderer = std::make_unique<TreeRenderer>(scene.data->GetTreeDatabase(), Vector3f(0.0f, 0.0f, 0.0f));
}

double EngineFrames(EngineSide& side)
{
    SpeedTreeLocalWindManager& manager = *SpeedTreeLocalWindManager::Get();
    TreeRenderer& renderer = *side.renderer;
    for (int frame = 1; frame <= kFrames; ++frame) {
        manager.UpdateWinds(float(frame) * kStep);
        side.records.clear();
        side.bounds.clear();
        renderer.CollectRenderers(side.records, side.bounds);
        side.visited.assign(side.records.size(), 0);
        if (side.visible.size() != side.records.size()) {
            side.visible.resize(side.records.size());
            for (size_t i = 0; i < side.visible.size(); ++i)
                side.visible[i] = int32_t(i);
        }
        renderer.ApplyWind(side.visible.data(), int(side.visible.size()), side.records.data(), side.visited.data(),
                           side.records.size());
    }
    // Tree by tree, as the plain side adds them up.
    const TreeLODTrees& lod = renderer.GetLODTrees();
    double sum = 0.0;
    for (int i = 0; i < kTrees; ++i) {
        const auto* billboard = static_cast<const TreeBillboardRenderer*>(
            lod.GetRecords()[size_t(lod.FirstRecord(i) + kRecordsPerTree - 1)].source);
        const TreeWindRecord& wind = lod.GetWindRecords()[size_t(billboard->windRecord)];
        sum += Checksum(reinterpret_cast<const float*>(wind.meshSheet->GetValueData()), kLayoutFloats) +
               Checksum(reinterpret_cast<const float*>(wind.billboardSheet->GetValueData()), kBillboardFloats) +
               double(billboard->m_WindValue);
    }
    return sum + double(manager.GetLocalWindCount());
}

// ---- The same steps written plainly ----

struct PlainLocal
{
    AABB bounds;
    SpeedTreeWind wind;
    bool flag = false;
};

struct PlainTree
{
    int local = -1;
    bool evaluated = false;
    SpeedTreeWindInstanceTimers timers;
    float sheet[kLayoutFloats] = {};
    float billboard[kBillboardFloats] = {};
    float windValue = 0.0f;
};

// A culling record as the plain side copies it each frame: its tree, its kind and its bounds.
struct PlainRecord
{
    int tree;
    int kind;
    AABB bounds;
};

void PlainRule(SpeedTreeWind& wind, const Vector3f& sum)
{
    const float length = std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
    if (std::fabs(length) <= 1e-6f)
        wind.SetDirectionAndStrength(wind.GetTargetDirection(), 0.0f);
    else
        wind.SetDirectionAndStrength(sum / length, length);
}

double PlainFrames(Scene& scene, std::vector<PlainTree>& trees)
{
    const WindZoneList& zones = *WindZoneList::Get();
    SpeedTreeWind shared;
    shared.m_Parameters = scene.stored;
    float time = 0.0f;
    shared.Advance(false, 0.0);
    bool sharedFlag = false;
    std::vector<PlainLocal> locals;
    locals.reserve(kTrees);
    std::vector<int> freeLocals;
    std::vector<int> used;
    for (PlainTree& tree : trees) {
        tree.local = -1;
        tree.timers.Reset();
    }
    std::vector<PlainRecord> stored;
    for (int i = 0; i < kTrees * kRecordsPerTree; ++i)
        stored.push_back(
            PlainRecord{i / kRecordsPerTree, i % kRecordsPerTree, scene.bounds[size_t(i / kRecordsPerTree)]});
    std::vector<PlainRecord> records;
    std::vector<uint8_t> visited;
    for (int frame = 1; frame <= kFrames; ++frame) {
        const float now = float(frame) * kStep;
        const Vector3f previous = zones.SumSpeedTreeWind(WindZone::kDirectional, AABB());
        if (sharedFlag) {
            PlainRule(shared, previous);
            shared.Advance(true, double(now));
            sharedFlag = false;
        } else {
            shared.SetLastTime(double(now));
        }
        for (int index : used) {
            PlainLocal& local = locals[size_t(index)];
            if (local.flag) {
                PlainRule(local.wind, zones.SumSpeedTreeWind(WindZone::kSpherical, local.bounds) + previous);
                local.wind.Advance(true, double(now));
                local.flag = false;
            } else {
                local.wind.SetLastTime(double(now));
            }
        }
        time = now;
        const Vector3f d = zones.SumSpeedTreeWind(WindZone::kDirectional, AABB());
        records.assign(stored.begin(), stored.end());
        for (PlainTree& tree : trees)
            tree.evaluated = false;
        visited.assign(records.size(), 0);
        for (size_t r = 0; r < records.size(); ++r) {
            if (visited[r])
                continue;
            visited[r] = 1;
            const int i = records[r].tree;
            PlainTree& tree = trees[size_t(i)];
            if (tree.evaluated) {
                if (records[r].kind == 2)
                    tree.windValue = tree.timers.m_Clocks[0];
                continue;
            }
            tree.evaluated = true;
            const AABB& bounds = scene.bounds[size_t(i)];
            const bool active = shared.GetTargetStrength() != 0.0f || shared.IsTransitioning() || d.x != 0.0f ||
                                d.y != 0.0f || d.z != 0.0f;
            sharedFlag |= active;
            const Vector3f l = zones.SumSpeedTreeWind(WindZone::kSpherical, bounds);
            if (tree.local < 0 && (l.x != 0.0f || l.y != 0.0f || l.z != 0.0f)) {
                int index;
                if (!freeLocals.empty()) {
                    index = freeLocals.back();
                    freeLocals.pop_back();
                } else {
                    index = int(locals.size());
                    locals.emplace_back();
                }
                PlainLocal& local = locals[size_t(index)];
                local = PlainLocal();
                if (active) {
                    local.wind = shared;
                } else {
                    local.wind.m_Parameters = scene.stored;
                    local.wind.Advance(true, double(time));
                }
                PlainRule(local.wind, l + d);
                used.push_back(index);
                tree.local = index;
            }
            const SpeedTreeWind* wind = nullptr;
            if (tree.local >= 0) {
                PlainLocal& local = locals[size_t(tree.local)];
                local.bounds = bounds;
                const Vector3f target = local.wind.GetTargetDirection() * local.wind.GetTargetStrength();
                const Vector3f offset = d - target;
                if (!local.wind.IsTransitioning() &&
                    offset.x * offset.x + offset.y * offset.y + offset.z * offset.z <= 1e-5f * 1e-5f) {
                    freeLocals.push_back(tree.local);
                    used.erase(std::find(used.begin(), used.end(), tree.local));
                    tree.local = -1;
                } else {
                    local.flag = true;
                    wind = &local.wind;
                }
            }
            if (!wind && active)
                wind = &shared;
            float* out = tree.sheet;
            if (!wind) {
                tree.timers.Reset();
                std::memset(out, 0, sizeof(tree.sheet));
                std::memset(tree.billboard, 0, sizeof(tree.billboard));
                continue;
            }
            if (tree.timers.m_LastTime != time) {
                tree.timers.m_LastTime = time;
                const float* deltas = wind->GetOscillationDeltas();
                for (int r = 0; r < kWindOscillations; ++r)
                    tree.timers.m_Clocks[r] += deltas[r];
            }
            out[0] = 1.0f;
            std::memcpy(out + 1, wind->ShaderTable().data(), sizeof(Vector4f) * kSpeedTreeWindVectorCount);
            const float* clock = tree.timers.m_Clocks;
            float* v = out + 1;
            v[4 * kST_WindGlobal] = clock[0];
            v[4 * kST_WindBranch] = clock[1];
            v[4 * kST_WindBranch + 2] = clock[2];
            v[4 * kST_WindLeaf1Ripple] = clock[3];
            v[4 * kST_WindLeaf1Tumble] = clock[4];
            v[4 * kST_WindLeaf1Twitch + 2] = clock[5];
            v[4 * kST_WindLeaf2Ripple] = clock[6];
            v[4 * kST_WindLeaf2Tumble] = clock[7];
            v[4 * kST_WindLeaf2Twitch + 2] = clock[8];
            v[4 * kST_WindFrondRipple] = clock[9];
            const SpeedTreeWindTable& table = wind->ShaderTable();
            tree.billboard[0] = 1.0f;
            std::memcpy(tree.billboard + 1, &table[kST_WindVector], sizeof(Vector4f));
            const Vector4f global(0.0f, table[kST_WindGlobal].y, table[kST_WindGlobal].z, table[kST_WindGlobal].w);
            std::memcpy(tree.billboard + 5, &global, sizeof(Vector4f));
            std::memcpy(tree.billboard + 9, &table[kST_WindBranchAdherences], sizeof(Vector4f));
            if (records[r].kind == 2)
                tree.windValue = clock[0];
        }
    }
    double sum = 0.0;
    for (const PlainTree& tree : trees)
        sum +=
            Checksum(tree.sheet, kLayoutFloats) + Checksum(tree.billboard, kBillboardFloats) + double(tree.windValue);
    return sum + double(used.size());
}

double g_Expected = 0.0;

void BM_EngineTreeWind(benchmark::State& state)
{
    Scene scene;
    EngineSide side;
    double sum = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        EngineSetUp(scene, side);
        state.ResumeTiming();
        sum = EngineFrames(side);
        KeepInMemory(sum);
    }
    CheckWork(state, sum == g_Expected, "the sheet checksum");
}
BENCHMARK(BM_EngineTreeWind)->Name("TreeWind/Engine")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainTreeWind(benchmark::State& state)
{
    Scene scene;
    std::vector<PlainTree> trees(kTrees);
    double sum = 0.0;
    for (auto _ : state) {
        // Paused as the engine side is, so both pay the same timer calls.
        state.PauseTiming();
        state.ResumeTiming();
        sum = PlainFrames(scene, trees);
        KeepInMemory(sum);
    }
    CheckWork(state, sum == g_Expected, "the sheet checksum");
}
BENCHMARK(BM_PlainTreeWind)->Name("TreeWind/Plain")->Unit(benchmark::kMillisecond)->UseRealTime();

// Both sides leave the same sheets, with 100 local states held at the end and the wind blowing.
bool SidesAgree()
{
    Scene scene;
    EngineSide side;
    std::vector<PlainTree> plainTrees(kTrees);
    EngineSetUp(scene, side);
    const double engine = EngineFrames(side);
    const size_t held = SpeedTreeLocalWindManager::Get()->GetLocalWindCount();
    const TreeLODTrees& lod = side.renderer->GetLODTrees();
    const float enabled = lod.GetWindRecords().size() == size_t(kTrees)
                              ? GetWindEnabled(*lod.GetWindRecords()[kTrees - 1].meshSheet)
                              : 0.0f;
    g_Expected = PlainFrames(scene, plainTrees);
    std::fprintf(stderr, "sheets %.6f / %.6f, %zu local states, last tree enabled %.0f\n", engine, g_Expected, held,
                 double(enabled));
    return engine == g_Expected && held == size_t(kInSphere) && enabled == 1.0f;
}
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    if (!SidesAgree()) {
        std::fprintf(stderr, "the engine's tree wind differs from the plain steps\n");
        return 1;
    }
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf(
            "\n60 frames of 1,000 LOD trees' wind, 100 in a sphere: engine / plain = %.2f (target at most 1.5)\n",
            reporter.Ratio("TreeWind/Engine/real_time", "TreeWind/Plain/real_time"));
    });
}
