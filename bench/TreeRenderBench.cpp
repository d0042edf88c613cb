// The per-camera render step of 10,000 single-mesh trees of two prototypes on a 1000 x 1000 terrain, seen by a
// camera that moves along the diagonal at a fixed rotation (the imposter never re-renders): the tree renderer's
// traversal, near-tree sheets, billboard leaves and individual billboards, against the same steps written plainly
// over the same spatial tree (same traversal order, the same six values per near tree, the same vertex fills and
// index orders into plain arrays). After its loop each side renders the check position once; its sheet values,
// vertices and index order must sum to the other's. Prints the ratio (target at most 1.5) with the load average.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Foundation/Math/EulerRotation.h"
#include "Runtime/Foundation/Math/FrustumGeometry.h"
#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Math/Plane.h"
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/Tests/Support/TreePrefabSupport.h"
#include "Runtime/Terrain/TreeRenderer.h"
#include "Runtime/Terrain/Wind/WindZone.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"
#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {
constexpr int kTrees = 10000;
constexpr int kPath = 48;
constexpr float kTreeDistance = 220.0f, kBillboardDistance = 50.0f, kCrossFade = 5.0f;

void RegisterClasses()
{
    RegisterTreeClasses();
    RegisterTextureClassCallbacks();
    RegisterCameraClassCallbacks();
}

Vector3f PathPoint(int step)
{
    const float along = 60.0f + 880.0f * float(step % kPath) / float(kPath - 1);
    return Vector3f(along, 12.0f, along);
}

// The terrain, its trees (two prototypes, every 40th tree tinted) and a camera looking along the diagonal, 10
// degrees down.
struct Stage
{
    ObjectModelBenchScope scope{&RegisterClasses};
    TerrainData* data = nullptr;
    Camera* camera = nullptr;

    Stage()
    {
        GetGpuCaps().hasRenderToTexture = true;
        data = static_cast<TerrainData*>(
            ProduceObject(TerrainData::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        data->GetHeightmap().SetResolution(33);
        data->GetHeightmap().SetSize(Vector3f(1000.0f, 100.0f, 1000.0f));
        TreeDatabase& trees = data->GetTreeDatabase();
        for (const AABB& bounds :
             {AABB(Vector3f(0, 5, 0), Vector3f(2, 5, 2)), AABB(Vector3f(0, 3, 0), Vector3f(4, 3, 3))}) {
            TreePrototype prototype;
            prototype.prefab = PPtr<GameObject>(MakeSingleMeshTreePrefab(bounds)->GetInstanceID());
            trees.m_TreePrototypes.push_back(prototype);
        }
        trees.RefreshPrototypes();
        uint32_t seed = 777;
        const auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / float(1u << 24);
        };
        for (int i = 0; i < kTrees; ++i) {
            TreeInstance tree;
            tree.position = Vector3f(next(), next() * 0.1f, next());
            tree.widthScale = 0.8f + 0.4f * next();
            tree.heightScale = 0.8f + 0.4f * next();
            tree.color = PackedColor32(255, uint8_t(i % 40 == 0 ? 128 : 255), 255, 255);
            tree.lightmapColor = PackedColor32(uint8_t(200 + i % 50), 255, 255, 255);
            tree.index = i % 2;
            trees.m_TreeInstances.push_back(tree);
        }
        GameObject* eye = CreateGameObjectWithComponents("Camera", "Transform", "Camera", nullptr);
        camera = static_cast<Camera*>(eye->FindComponentExactClass(Camera::kClassID));
        RenderTexture* target = static_cast<RenderTexture*>(
            ProduceObject(RenderTexture::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        target->Reset();
        target->SetWidth(320);
        target->SetHeight(240);
        camera->SetTargetTexture(target);
        camera->SetFar(1000.0f);
        eye->QueryTransform()->SetRotation(EulerToQuaternion(Vector3f(0.1745f, 0.7854f, 0.0f)));
    }
    ~Stage() { data->GetTreeDatabase().Cleanup(); }
    void MoveTo(int step) const { camera->GetGameObject().QueryTransform()->SetPosition(PathPoint(step)); }
};

// What a frame left: its sheet values, vertices and index order summed.
struct Sums
{
    double sheets = 0.0;
    double vertices = 0.0;
    double order = 0.0;
    size_t nearTrees = 0;
    size_t billboards = 0;
};

void AddVertices(Sums& sums, const Vector3f* positions, const PackedColor32* colors, const Vector2f* uv0,
                 const Vector2f* uv1, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        sums.vertices += double(positions[i].x) + double(positions[i].y) + double(positions[i].z) +
                         double(colors[i].r + colors[i].g + colors[i].b + colors[i].a) + double(uv0[i].x) +
                         double(uv0[i].y) + double(uv1[i].x) + double(uv1[i].y);
    sums.billboards += count / 4;
}

template <typename Index> void AddOrder(Sums& sums, const Index* indices, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        sums.order += double(i % 997) * double(indices[i]);
}

void AddMesh(Sums& sums, const Mesh& mesh)
{
    const size_t count = mesh.GetVertexCount();
    std::vector<Vector3f> positions(count);
    std::vector<PackedColor32> colors(count);
    std::vector<Vector2f> uv0(count), uv1(count);
    mesh.GetVertices(positions.data());
    mesh.GetColors32(colors.data());
    mesh.GetUVs(0, &uv0[0].x, 2);
    mesh.GetUVs(1, &uv1[0].x, 2);
    AddVertices(sums, positions.data(), colors.data(), uv0.data(), uv1.data(), count);
    dynamic_array<int32_t> indices;
    mesh.GetIndices(indices, 0);
    AddOrder(sums, indices.data(), indices.size());
}

Sums EngineSums(TreeRenderer& renderer)
{
    Sums sums;
    for (int32_t instance : renderer.GetNearTrees()) {
        const int32_t record = renderer.GetFirstRecords()[size_t(instance)];
        const auto* tree = static_cast<const TreeMeshRenderer*>(renderer.GetMeshTreeRecords()[size_t(record)].source);
        const ShaderPropertySheet& sheet = *tree->GetPropertyBlock();
        const float* values = reinterpret_cast<const float*>(sheet.GetValueData());
        for (size_t i = 0; i < sheet.GetValueSize() / sizeof(float); ++i)
            sums.sheets += double(values[i]);
    }
    sums.nearTrees = renderer.GetNearTrees().size();
    for (const TreeBinaryTree* leaf : renderer.GetBillboardLeaves())
        AddMesh(sums, *static_cast<Mesh*>(leaf->mesh));
    for (const PPtr<Mesh>& mesh : renderer.GetIndividualBillboardMeshes())
        AddMesh(sums, *static_cast<Mesh*>(mesh));
    return sums;
}

// ---- The same steps written plainly ----

const Vector3f kDirections[9] = {Vector3f(-1, 0, 1),  Vector3f(0, 0, 1),  Vector3f(1, 0, 1),
                                 Vector3f(-1, 0, 0),  Vector3f(0, 0, 0),  Vector3f(1, 0, 0),
                                 Vector3f(-1, 0, -1), Vector3f(0, 0, -1), Vector3f(1, 0, -1)};

struct Quads
{
    Vector3f low, high;
    std::vector<Vector3f> positions;
    std::vector<PackedColor32> colors;
    std::vector<Vector2f> uv0, uv1;
    std::vector<uint16_t> indices;
};

struct PlainLeaf
{
    const TreeBinaryTree* node = nullptr;
    int sortDirection = -1;
    int state = 0;
    Quads quads;
};

// The six values of a near tree, as its sheet holds them.
struct NearValues
{
    Matrix4x4f bend;
    Vector4f color, scale, plane;
    float amount;
    Vector4f wind;
};

struct PlainRender
{
    const TreeDatabase& trees;
    std::vector<TreeInstance> instances;
    std::vector<float> sqrDistance;
    std::vector<NearValues> values;
    std::vector<PlainLeaf> leaves;
    std::vector<PlainLeaf*> shown;
    std::vector<int32_t> nearTrees, individual;
    Quads single;
    std::vector<const TreeBinaryTree*> leafNodes;
    Vector3f size, position;
    Rectf rects[2];
    float squash = 0.1f;

    PlainRender(const Stage& stage, const TreeRenderer& renderer)
        : trees(stage.data->GetTreeDatabase()), instances(trees.GetInstances().begin(), trees.GetInstances().end()),
          sqrDistance(instances.size()), values(instances.size()), size(stage.data->GetHeightmap().GetSize()),
          position(0, 0, 0)
    {
        Collect(renderer.GetSpatialTree());
        // By address: a leaf's plain state is found by binary search.
        std::sort(leafNodes.begin(), leafNodes.end());
        leaves.resize(leafNodes.size());
        for (size_t i = 0; i < leaves.size(); ++i)
            leaves[i].node = leafNodes[i];
        for (int p = 0; p < 2; ++p)
            rects[p] = renderer.GetImposter()->GetRectangles()[size_t(p)];
        float offset = 0.0f;
        renderer.GetImposter()->GetBillboardFade(offset, squash);
    }
    void Collect(const TreeBinaryTree* node)
    {
        if (node->IsLeaf())
            leafNodes.push_back(node);
        else {
            Collect(node->left.get());
            Collect(node->right.get());
        }
    }
    PlainLeaf& LeafOf(const TreeBinaryTree* node)
    {
        return leaves[size_t(std::lower_bound(leafNodes.begin(), leafNodes.end(), node) - leafNodes.begin())];
    }
    Vector3f World(const TreeInstance& t) const
    {
        return Vector3f(t.position.x * size.x, t.position.y * size.y, t.position.z * size.z);
    }

    void Fill(Quads& quads, const int32_t* list, size_t count, bool withIndices) const
    {
        quads.positions.resize(count * 4);
        quads.colors.resize(count * 4);
        quads.uv0.resize(count * 4);
        quads.uv1.resize(count * 4);
        quads.low = Vector3f(INFINITY, INFINITY, INFINITY);
        quads.high = -quads.low;
        for (size_t k = 0; k < count; ++k) {
            const TreeInstance& t = instances[size_t(list[k])];
            const TreeDatabase::Prototype& p = trees.GetPrototypes()[size_t(t.index)];
            const float sx = p.scale.x * t.widthScale, sy = p.scale.y * t.heightScale;
            const float M = std::max(p.treeWidth, p.treeHeight), tt = (M - p.treeHeight) * 0.5f;
            const float b = p.treeWidth * sx * 0.5f, s = M * sx * 0.5f;
            const float y0 = -(p.treeHeight - p.treeVisibleHeight + tt) * sy, y1 = (p.treeVisibleHeight + tt) * sy;
            const float u0 = rects[t.index].x, u1 = u0 + rects[t.index].width;
            const Vector3f w = World(t);
            const PackedColor32 c = TreeBillboardColor(t.color, t.lightmapColor, false);
            const size_t v = k * 4;
            for (size_t corner = 0; corner < 4; ++corner) {
                quads.positions[v + corner] = w;
                quads.colors[v + corner] = c;
            }
            quads.uv0[v] = Vector2f(u0, -s), quads.uv0[v + 1] = Vector2f(u1, -s);
            quads.uv0[v + 2] = Vector2f(u0, s), quads.uv0[v + 3] = Vector2f(u1, s);
            quads.uv1[v] = Vector2f(-b, y0), quads.uv1[v + 1] = Vector2f(b, y0);
            quads.uv1[v + 2] = Vector2f(-b, y1), quads.uv1[v + 3] = Vector2f(b, y1);
            const Vector3f centre(w.x, w.y + (p.treeVisibleHeight - p.treeHeight * 0.5f) * sy, w.z);
            const Vector3f extent(std::fabs(b), std::fabs(p.treeHeight * sy * 0.5f), std::fabs(b));
            quads.low = Vector3f(std::min(quads.low.x, centre.x - extent.x), std::min(quads.low.y, centre.y - extent.y),
                                 std::min(quads.low.z, centre.z - extent.z));
            quads.high =
                Vector3f(std::max(quads.high.x, centre.x + extent.x), std::max(quads.high.y, centre.y + extent.y),
                         std::max(quads.high.z, centre.z + extent.z));
        }
        if (withIndices) {
            quads.indices.clear();
            for (size_t k = 0; k < count; ++k)
                for (uint16_t corner : {0, 1, 2, 2, 1, 3})
                    quads.indices.push_back(uint16_t(k * 4 + corner));
        }
    }

    void Sort(PlainLeaf& leaf, int direction)
    {
        std::vector<std::pair<float, uint16_t>> keys;
        for (size_t k = 0; k < leaf.node->instances.size(); ++k)
            keys.emplace_back(direction == 4
                                  ? 0.0f
                                  : Dot(instances[size_t(leaf.node->instances[k])].position, kDirections[direction]),
                              uint16_t(k));
        if (direction != 4)
            std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        leaf.quads.indices.clear();
        for (const auto& key : keys)
            for (uint16_t corner : {0, 1, 2, 2, 1, 3})
                leaf.quads.indices.push_back(uint16_t(key.second * 4 + corner));
    }

    void Walk(const TreeBinaryTree& node, const Plane* planes, const Vector3f& p, float F, float T)
    {
        const float dx = std::max({node.bounds.m_Min.x - p.x, 0.0f, p.x - node.bounds.m_Max.x});
        const float dz = std::max({node.bounds.m_Min.z - p.z, 0.0f, p.z - node.bounds.m_Max.z});
        const float d2 = dx * dx + dz * dz;
        if (d2 > T)
            return;
        if (!node.IsLeaf()) {
            const bool rightFirst = Dot(node.planeNormal, p) + node.planeDistance > 0.0f;
            Walk(rightFirst ? *node.right : *node.left, planes, p, F, T);
            Walk(rightFirst ? *node.left : *node.right, planes, p, F, T);
            return;
        }
        if (d2 > F) {
            if (!IntersectAABBFrustum(node.bounds.ToAABB(), planes))
                return;
            const int bx = p.x > node.bounds.m_Max.x ? 2 : (p.x > node.bounds.m_Min.x ? 1 : 0);
            const int c = p.z > node.bounds.m_Max.z ? bx : (p.z > node.bounds.m_Min.z ? bx + 3 : bx + 6);
            PlainLeaf& leaf = LeafOf(&node);
            if (leaf.state == 0) {
                Fill(leaf.quads, node.instances.data(), node.instances.size(), false);
                leaf.sortDirection = -1;
            }
            leaf.state = 1;
            shown.push_back(&leaf);
            if (c != leaf.sortDirection) {
                Sort(leaf, c);
                leaf.sortDirection = c;
            }
            return;
        }
        for (int32_t index : node.instances) {
            const TreeInstance& t = instances[size_t(index)];
            const Vector3f w = World(t);
            const float s2 = (w.x - p.x) * (w.x - p.x) + (w.z - p.z) * (w.z - p.z);
            sqrDistance[size_t(index)] = s2;
            if (!(s2 < T))
                continue;
            bool far = false;
            if (s2 >= F) {
                const AABB local = TreeLocalBounds(t, trees.GetPrototypes()[size_t(t.index)]);
                far = IntersectAABBFrustum(AABB(w + local.m_Center, local.m_Extent), planes);
            }
            (far ? individual : nearTrees).push_back(index);
        }
    }

    void Render(const Camera& camera)
    {
        const float m = std::min(kTreeDistance, kBillboardDistance);
        const float c = std::min(kCrossFade, kTreeDistance - m), f = m + c;
        Plane planes[6];
        ExtractProjectionPlanes(camera.GetWorldToClipMatrix(), planes);
        Transform* eye = camera.GetGameObject().QueryTransform();
        const Vector3f p = eye->GetPosition();
        const Vector3f forward = eye->TransformDirection(Vector3f(0, 0, 1));
        for (PlainLeaf* leaf : shown)
            if (leaf->state == 1)
                leaf->state = -1;
        std::vector<PlainLeaf*> previous;
        previous.swap(shown);
        nearTrees.clear();
        individual.clear();
        Walk(*Root(), planes, p, f * f, kTreeDistance * kTreeDistance);
        for (PlainLeaf* leaf : previous)
            if (leaf->state == -1)
                leaf->state = 0;
        std::stable_sort(individual.begin(), individual.end(),
                         [this](int32_t a, int32_t b) { return sqrDistance[size_t(a)] > sqrDistance[size_t(b)]; });
        if (!individual.empty())
            Fill(single, individual.data(), individual.size(), true);
        size_t kept = 0;
        for (int32_t i : nearTrees)
            if (sqrDistance[size_t(i)] < f * f)
                nearTrees[kept++] = i;
        nearTrees.resize(kept);
        for (int32_t i : nearTrees) {
            const TreeInstance& t = instances[size_t(i)];
            const TreeDatabase::Prototype& proto = trees.GetPrototypes()[size_t(t.index)];
            const float x = std::clamp((f - std::sqrt(sqrDistance[size_t(i)])) / c, 0.0f, 1.0f);
            const float d = 3.0f * x * x - 2.0f * x * x * x;
            NearValues& v = values[size_t(i)];
            const AABB local = TreeLocalBounds(t, proto);
            ComputeTreeBending(AABB(World(t), local.m_Extent), proto.bendFactor * d, 0.0f, v.bend, v.wind);
            const ColorRGBAf tint = TreeInstanceColor(t.color, t.lightmapColor);
            v.color = Vector4f(tint.r, tint.g, tint.b, tint.a);
            v.scale = Vector4f(proto.scale.x * t.widthScale, proto.scale.y * t.heightScale,
                               proto.scale.z * t.widthScale, 1.0f);
            v.plane = Vector4f(forward.x, forward.y, forward.z, proto.treeWidth * t.widthScale * 0.5f * squash);
            v.amount = (1.0f - d) * 0.04f + d;
        }
    }
    const TreeBinaryTree* m_Root = nullptr;
    const TreeBinaryTree* Root() const { return m_Root; }

    Sums Of() const
    {
        Sums sums;
        for (int32_t i : nearTrees) {
            const NearValues& v = values[size_t(i)];
            for (float value : v.bend.m_Data)
                sums.sheets += double(value);
            for (const Vector4f* vector : {&v.color, &v.scale, &v.plane, &v.wind})
                sums.sheets += double(vector->x) + double(vector->y) + double(vector->z) + double(vector->w);
            sums.sheets += double(v.amount);
        }
        sums.nearTrees = nearTrees.size();
        for (const PlainLeaf* leaf : shown) {
            AddVertices(sums, leaf->quads.positions.data(), leaf->quads.colors.data(), leaf->quads.uv0.data(),
                        leaf->quads.uv1.data(), leaf->quads.positions.size());
            AddOrder(sums, leaf->quads.indices.data(), leaf->quads.indices.size());
        }
        if (!individual.empty()) {
            AddVertices(sums, single.positions.data(), single.colors.data(), single.uv0.data(), single.uv1.data(),
                        single.positions.size());
            AddOrder(sums, single.indices.data(), single.indices.size());
        }
        return sums;
    }
};

Sums g_Expected;

void CheckSums(benchmark::State& state, const Sums& found)
{
    CheckEqual(state, found.nearTrees, g_Expected.nearTrees, "the near trees");
    CheckEqual(state, found.billboards, g_Expected.billboards, "the billboards");
    const auto close = [](double a, double b) { return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(b)); };
    CheckWork(state, close(found.sheets, g_Expected.sheets), "the near trees' sheet values");
    CheckWork(state, close(found.vertices, g_Expected.vertices), "the billboard vertices");
    CheckWork(state, close(found.order, g_Expected.order), "the billboard index order");
}

void BM_EngineRender(benchmark::State& state)
{
    Stage stage;
    TreeRenderer renderer(stage.data->GetTreeDatabase(), Vector3f(0, 0, 0));
    const dynamic_array<Light*> lights;
    int step = 0;
    for (auto _ : state) {
        stage.MoveTo(step++);
        renderer.Render(*stage.camera, lights, kTreeDistance, kBillboardDistance, kCrossFade, 50, 0);
    }
    stage.MoveTo(0);
    renderer.Render(*stage.camera, lights, kTreeDistance, kBillboardDistance, kCrossFade, 50, 0);
    CheckSums(state, EngineSums(renderer));
}
BENCHMARK(BM_EngineRender)->Name("TreeRender/Engine")->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PlainRender(benchmark::State& state)
{
    Stage stage;
    TreeRenderer renderer(stage.data->GetTreeDatabase(), Vector3f(0, 0, 0));
    PlainRender plain(stage, renderer);
    plain.m_Root = renderer.GetSpatialTree();
    int step = 0;
    for (auto _ : state) {
        stage.MoveTo(step++);
        plain.Render(*stage.camera);
    }
    stage.MoveTo(0);
    plain.Render(*stage.camera);
    CheckSums(state, plain.Of());
}
BENCHMARK(BM_PlainRender)->Name("TreeRender/Plain")->Unit(benchmark::kMicrosecond)->UseRealTime();

// Both sides leave the same frame at the check position, with trees of every kind in it.
bool SidesAgree()
{
    Stage stage;
    TreeRenderer renderer(stage.data->GetTreeDatabase(), Vector3f(0, 0, 0));
    stage.MoveTo(0);
    renderer.Render(*stage.camera, dynamic_array<Light*>(), kTreeDistance, kBillboardDistance, kCrossFade, 50, 0);
    const Sums engine = EngineSums(renderer);
    PlainRender plain(stage, renderer);
    plain.m_Root = renderer.GetSpatialTree();
    plain.Render(*stage.camera);
    g_Expected = plain.Of();
    std::fprintf(stderr,
                 "near %zu / %zu, billboards %zu / %zu, sheets %.3f / %.3f, vertices %.3f / %.3f, order %.0f / %.0f, "
                 "leaves %zu\n",
                 engine.nearTrees, g_Expected.nearTrees, engine.billboards, g_Expected.billboards, engine.sheets,
                 g_Expected.sheets, engine.vertices, g_Expected.vertices, engine.order, g_Expected.order,
                 renderer.GetBillboardLeaves().size());
    const auto close = [](double a, double b) { return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(b)); };
    return engine.nearTrees == g_Expected.nearTrees && engine.billboards == g_Expected.billboards &&
           engine.nearTrees > 0 && engine.billboards > 0 && close(engine.sheets, g_Expected.sheets) &&
           close(engine.vertices, g_Expected.vertices) && close(engine.order, g_Expected.order);
}
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    InitializeFastPropertyNames();
    ShaderTag::Initialize();
    WindZoneList::Initialize();
    if (!SidesAgree()) {
        std::fprintf(stderr, "the engine's tree render differs from the plain one\n");
        return 1;
    }
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nrendering 10,000 single-mesh trees for a moving camera: engine / plain = %.2f (target at most "
                    "1.5)\n",
                    reporter.Ratio("TreeRender/Engine/real_time", "TreeRender/Plain/real_time"));
    });
}
