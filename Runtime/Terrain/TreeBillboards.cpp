// The billboards of a tree renderer: the spatial tree's walk for a camera, the billboard meshes of whole leaves and
// of single far trees, their material and camera properties.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/ActiveColorSpace.h"
#include "Runtime/Foundation/Math/FrustumGeometry.h"
#include "Runtime/Foundation/Math/GammaConversion.h"
#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Math/Plane.h"
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Terrain/TerrainMaterials.h"
#include "Runtime/Terrain/TreeRenderer.h"
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {
// Per direction class: the horizontal direction whose dot product orders a leaf's trees far to near.
const Vector3f kDirections[9] = {Vector3f(-1, 0, 1),  Vector3f(0, 0, 1),  Vector3f(1, 0, 1),
                                 Vector3f(-1, 0, 0),  Vector3f(0, 0, 0),  Vector3f(1, 0, 0),
                                 Vector3f(-1, 0, -1), Vector3f(0, 0, -1), Vector3f(1, 0, -1)};
constexpr int kAboveClass = 4;
constexpr uint32_t kBillboardChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) |
                                        (1u << kShaderChannelTexCoord0) | (1u << kShaderChannelTexCoord1);

uint8_t ToByte(float v)
{
    return uint8_t(int(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f));
}

int DirectionClass(const Vector3f& p, const MinMaxBounds& box)
{
    const int bx = p.x > box.m_Max.x ? 2 : (p.x > box.m_Min.x ? 1 : 0);
    if (p.z > box.m_Max.z)
        return bx;
    return p.z > box.m_Min.z ? bx + 3 : bx + 6;
}

float SqrDistanceToRectangle(const Vector3f& p, const MinMaxBounds& box)
{
    const float dx = std::max({box.m_Min.x - p.x, 0.0f, p.x - box.m_Max.x});
    const float dz = std::max({box.m_Min.z - p.z, 0.0f, p.z - box.m_Max.z});
    return dx * dx + dz * dz;
}

Mesh* NewBillboardMesh()
{
    Mesh* mesh = CreateMeshObject(kMemBaseObject, 4);
    if (!mesh)
        return nullptr;
    mesh->SetHideFlags(kTerrainOwnObjectHideFlags);
    mesh->SetName("tree billboard");
    return mesh;
}

void DeleteMesh(PPtr<Mesh>& mesh)
{
    if (Object* object = FindObjectInInstanceIDMap(mesh.GetInstanceID()))
        DeleteObject(object);
    mesh = PPtr<Mesh>();
}

// The quads span all corners and lie inside the mesh's bounds, which the fill set: no bounds are gathered again.
void SetQuadIndices(Mesh& mesh, const dynamic_array<uint16_t>& indices)
{
    mesh.SetIndicesComplex(indices.data(), indices.size(), 0, kPrimitiveTriangles,
                           kMeshIndices16Bit | kMeshIndicesSpanAllVertices);
}

size_t ChunkCount(size_t trees)
{
    return (trees + TreeRenderer::kMaxBillboardTreesPerMesh - 1) / TreeRenderer::kMaxBillboardTreesPerMesh;
}
} // namespace

PackedColor32 TreeBillboardColor(PackedColor32 color, PackedColor32 lightmap, bool linear)
{
    float r = color.r / 255.0f * (lightmap.r / 255.0f);
    float g = color.g / 255.0f * (lightmap.g / 255.0f);
    float b = color.b / 255.0f * (lightmap.b / 255.0f);
    const float a = color.a / 255.0f * (lightmap.a / 255.0f);
    if (linear) {
        r = GammaToLinearSpace(r);
        g = GammaToLinearSpace(g);
        b = GammaToLinearSpace(b);
    }
    return PackedColor32(ToByte(r), ToByte(g), ToByte(b), ToByte(a));
}

Material* TreeRenderer::GetBillboardMaterial() const
{
    return m_BillboardMaterial;
}

void TreeRenderer::CreateBillboardMaterial()
{
    Shader* shader = FindShaderByName("Hidden/TerrainEngine/BillboardTree");
    if (!shader) {
        ReportMessage("Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse "
                      "shader in Graphics settings.",
                      0, "", __LINE__, kReportError, 0);
        shader = FindShaderByName("Diffuse");
    }
    Material* material = Material::CreateMaterial(shader ? shader->GetInstanceID() : 0, kTerrainOwnObjectHideFlags);
    m_BillboardMaterial = PPtr<Material>(material ? material->GetInstanceID() : 0);
    m_BillboardProperties = ShaderPropertySheet::Create(kMemTerrain);
    ReplaceImposter();
}

// A new imposter for the device's render-texture support, its texture bound as the billboards' "_MainTex".
void TreeRenderer::ReplaceImposter()
{
    if (!m_Database)
        return;
    if (!m_Imposter || m_Imposter->IsSupported() != GetGpuCaps().hasRenderToTexture)
        m_Imposter = std::make_unique<TreeImposter>(*m_Database);
    const FastPropertyName mainTex("_MainTex");
    if (Material* material = m_BillboardMaterial)
        if (material->HasProperty(mainTex)) {
            RenderTexture* texture = m_Imposter->GetTexture();
            material->SetTexture(mainTex, texture ? texture->GetInstanceID() : 0);
        }
}

void TreeRenderer::DestroyBillboardObjects()
{
    DropBillboardMeshes();
    if (Material* material = m_BillboardMaterial)
        DeleteObject(material);
    m_BillboardMaterial = PPtr<Material>();
    if (m_BillboardProperties)
        m_BillboardProperties->Release();
    m_BillboardProperties = nullptr;
    m_Imposter.reset();
}

void TreeRenderer::DropBillboardMeshes()
{
    for (TreeBinaryTree* leaf : m_BillboardLeaves)
        leaf->DestroyMesh();
    m_BillboardLeaves.clear();
    m_BillboardLeaves.shrink_to_fit();
    for (PPtr<Mesh>& mesh : m_IndividualMeshes)
        DeleteMesh(mesh);
    m_IndividualMeshes.clear();
}

void TreeRenderer::FillBillboardMesh(Mesh& mesh, const int32_t* instances, size_t count, bool withIndices) const
{
    count = std::min(count, kMaxBillboardTreesPerMesh);
    const dynamic_array<TreeInstance>& trees = m_Database->GetInstances();
    const TreeDatabase::PrototypeVector& prototypes = m_Database->GetPrototypes();
    const Rectf* rectangles = m_Imposter ? m_Imposter->GetRectangles().data() : nullptr;
    const size_t rectangleCount = m_Imposter ? m_Imposter->GetRectangles().size() : 0;
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    const auto drawn = [&](int32_t index) {
        return index >= 0 && size_t(index) < trees.size() && trees[size_t(index)].index >= 0 &&
               size_t(trees[size_t(index)].index) < prototypes.size();
    };
    size_t written = 0;
    for (size_t k = 0; k < count; ++k)
        written += drawn(instances[k]) ? 1 : 0;
    const uint32_t used = uint32_t(written * 4);
    // The corners go straight into the mesh's own channels: a refill of as many keeps its block and indices.
    bool indicesKept = false;
    if (!mesh.PrepareVerticesInPlace(used, kBillboardChannels, kDefaultChannelFormats, indicesKept))
        return;
    VertexData& data = mesh.GetVertexData();
    uint32_t positionStride = 1, colorStride = 1, uv0Stride = 1, uv1Stride = 1;
    uint8_t* positions = data.GetChannelData(kShaderChannelVertex, 0, positionStride);
    uint8_t* colors = data.GetChannelData(kShaderChannelColor, 0, colorStride);
    uint8_t* uv0 = data.GetChannelData(kShaderChannelTexCoord0, 0, uv0Stride);
    uint8_t* uv1 = data.GetChannelData(kShaderChannelTexCoord1, 0, uv1Stride);
    if (used != 0 && (!positions || !colors || !uv0 || !uv1))
        return;
    const auto put = [](uint8_t* channel, uint32_t stride, size_t vertex, const auto& value) {
        std::memcpy(channel + vertex * stride, &value, sizeof(value));
    };
    Vector3f low(INFINITY, INFINITY, INFINITY), high(-INFINITY, -INFINITY, -INFINITY);
    size_t quad = 0;
    for (size_t k = 0; k < count; ++k) {
        const int32_t index = instances[k];
        if (!drawn(index))
            continue;
        const TreeInstance& tree = trees[size_t(index)];
        const TreeDatabase::Prototype& prototype = prototypes[size_t(tree.index)];
        const Vector3f w = TreeWorldPosition(tree, m_TerrainPosition, m_TerrainSize);
        const PackedColor32 color = TreeBillboardColor(tree.color, tree.lightmapColor, linear);
        const float sx = prototype.scale.x * tree.widthScale;
        const float sy = prototype.scale.y * tree.heightScale;
        const float W = prototype.treeWidth, H = prototype.treeHeight, V = prototype.treeVisibleHeight;
        const float M = std::max(W, H);
        const float t = (M - H) * 0.5f;
        const float b = W * sx * 0.5f;
        const float s = M * sx * 0.5f;
        const float y0 = -(H - V + t) * sy;
        const float y1 = (V + t) * sy;
        float u0 = 0.0f, u1 = 0.0f;
        if (size_t(tree.index) < rectangleCount) {
            u0 = rectangles[tree.index].x;
            u1 = u0 + rectangles[tree.index].width;
        }
        const size_t v = quad * 4;
        for (size_t corner = 0; corner < 4; ++corner) {
            put(positions, positionStride, v + corner, w);
            put(colors, colorStride, v + corner, color);
        }
        put(uv0, uv0Stride, v + 0, Vector2f(u0, -s));
        put(uv0, uv0Stride, v + 1, Vector2f(u1, -s));
        put(uv0, uv0Stride, v + 2, Vector2f(u0, s));
        put(uv0, uv0Stride, v + 3, Vector2f(u1, s));
        put(uv1, uv1Stride, v + 0, Vector2f(-b, y0));
        put(uv1, uv1Stride, v + 1, Vector2f(b, y0));
        put(uv1, uv1Stride, v + 2, Vector2f(-b, y1));
        put(uv1, uv1Stride, v + 3, Vector2f(b, y1));
        const Vector3f centre(w.x, w.y + (V - H * 0.5f) * sy, w.z);
        const Vector3f extent(std::fabs(b), std::fabs(H * sy * 0.5f), std::fabs(b));
        low = Vector3f(std::min(low.x, centre.x - extent.x), std::min(low.y, centre.y - extent.y),
                       std::min(low.z, centre.z - extent.z));
        high = Vector3f(std::max(high.x, centre.x + extent.x), std::max(high.y, centre.y + extent.y),
                        std::max(high.z, centre.z + extent.z));
        ++quad;
    }
    mesh.FinishVerticesInPlace(kBillboardChannels);
    const AABB bounds = written ? MinMaxBounds(low, high).ToAABB() : AABB(m_TerrainPosition, Vector3f(0, 0, 0));
    // Only this fill writes indices into a mesh it gives them to, always the same quads: kept vertices of the
    // same count keep them, and the sub-mesh takes the bounds just computed.
    if (withIndices && indicesKept && mesh.GetSubMeshCount() == 1 && mesh.GetSubMeshIndexCount(0) == written * 6 &&
        mesh.GetSubMesh(0).topology == kPrimitiveTriangles) {
        mesh.SetBoundsWithSubMesh(bounds, 0);
        return;
    }
    mesh.SetBounds(bounds);
    if (withIndices) {
        dynamic_array<uint16_t>& indices = m_FillIndices;
        indices.resize_uninitialized(written * 6);
        for (size_t k = 0; k < written; ++k) {
            const uint16_t base = uint16_t(k * 4);
            uint16_t* out = indices.data() + k * 6;
            out[0] = base, out[1] = uint16_t(base + 1), out[2] = uint16_t(base + 2);
            out[3] = uint16_t(base + 2), out[4] = uint16_t(base + 1), out[5] = uint16_t(base + 3);
        }
        SetQuadIndices(mesh, indices);
    }
}

void TreeRenderer::ShowBillboardLeaf(TreeBinaryTree& leaf)
{
    if (leaf.meshState == 0) {
        leaf.DestroyMesh();
        const size_t chunks = ChunkCount(leaf.instances.size());
        for (size_t chunk = 0; chunk < chunks; ++chunk) {
            Mesh* mesh = NewBillboardMesh();
            if (!mesh)
                break;
            const size_t first = chunk * kMaxBillboardTreesPerMesh;
            FillBillboardMesh(*mesh, leaf.instances.data() + first,
                              std::min(kMaxBillboardTreesPerMesh, leaf.instances.size() - first), false);
            if (chunk == 0)
                leaf.mesh = PPtr<Mesh>(mesh->GetInstanceID());
            else
                leaf.overflowMeshes.push_back(PPtr<Mesh>(mesh->GetInstanceID()));
        }
        leaf.meshSortDirection = -1;
    }
    leaf.meshState = 1;
    m_BillboardLeaves.push_back(&leaf);
}

void TreeRenderer::SortLeaf(TreeBinaryTree& leaf, int directionClass)
{
    const dynamic_array<TreeInstance>& trees = m_Database->GetInstances();
    const Vector3f& direction = kDirections[directionClass];
    struct Key
    {
        float key;
        uint16_t quad;
    };
    dynamic_array<Key> keys(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    for (size_t chunk = 0; chunk < ChunkCount(leaf.instances.size()); ++chunk) {
        Mesh* mesh = chunk == 0
                         ? static_cast<Mesh*>(leaf.mesh)
                         : (chunk - 1 < leaf.overflowMeshes.size() ? static_cast<Mesh*>(leaf.overflowMeshes[chunk - 1])
                                                                   : nullptr);
        if (!mesh)
            continue;
        const size_t first = chunk * kMaxBillboardTreesPerMesh;
        const size_t count = std::min(kMaxBillboardTreesPerMesh, leaf.instances.size() - first);
        keys.clear();
        for (size_t k = 0; k < count; ++k) {
            const int32_t index = leaf.instances[first + k];
            const float key = directionClass == kAboveClass || index < 0 || size_t(index) >= trees.size()
                                  ? 0.0f
                                  : Dot(trees[size_t(index)].position, direction);
            keys.push_back(Key{key, uint16_t(k)});
        }
        if (directionClass != kAboveClass)
            std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.key < b.key; });
        indices.clear();
        for (const Key& entry : keys)
            for (uint16_t corner : {0, 1, 2, 2, 1, 3})
                indices.push_back(uint16_t(entry.quad * 4 + corner));
        // Only trees the fill wrote have corners: a mesh short of them keeps its old order.
        if (mesh->GetVertexCount() == count * 4)
            SetQuadIndices(*mesh, indices);
    }
}

void TreeRenderer::CullBinaryTree(TreeBinaryTree& node, const Plane* planes, dynamic_array<int32_t>& individual,
                                  const Vector3f& p, float billboardLimit, float treeLimit)
{
    const float d2 = SqrDistanceToRectangle(p, node.bounds);
    if (d2 > treeLimit)
        return;
    if (!node.IsLeaf()) {
        const bool rightFirst = Dot(node.planeNormal, p) + node.planeDistance > 0.0f;
        TreeBinaryTree& first = rightFirst ? *node.right : *node.left;
        TreeBinaryTree& second = rightFirst ? *node.left : *node.right;
        CullBinaryTree(first, planes, individual, p, billboardLimit, treeLimit);
        CullBinaryTree(second, planes, individual, p, billboardLimit, treeLimit);
        return;
    }
    if (d2 > billboardLimit) {
        if (!IntersectAABBFrustum(node.bounds.ToAABB(), planes))
            return;
        const int directionClass = DirectionClass(p, node.bounds);
        node.frameDirection = directionClass;
        ShowBillboardLeaf(node);
        if (directionClass != node.meshSortDirection) {
            SortLeaf(node, directionClass);
            node.meshSortDirection = directionClass;
        }
        return;
    }
    dynamic_array<TreeInstance>& trees = m_Database->m_TreeInstances;
    const TreeDatabase::PrototypeVector& prototypes = m_Database->GetPrototypes();
    for (int32_t index : node.instances) {
        if (index < 0 || size_t(index) >= trees.size())
            continue;
        TreeInstance& tree = trees[size_t(index)];
        const Vector3f w = TreeWorldPosition(tree, m_TerrainPosition, m_TerrainSize);
        tree.sqrDistance = (w.x - p.x) * (w.x - p.x) + (w.z - p.z) * (w.z - p.z);
        if (!(tree.sqrDistance < treeLimit))
            continue;
        bool far = false;
        if (tree.sqrDistance >= billboardLimit && tree.index >= 0 && size_t(tree.index) < prototypes.size()) {
            const AABB local = TreeLocalBounds(tree, prototypes[size_t(tree.index)]);
            far = IntersectAABBFrustum(AABB(w + local.m_Center, local.m_Extent), planes);
        }
        (far ? individual : m_NearTrees).push_back(index);
    }
}

void TreeRenderer::SetBillboardCameraProperties(Camera& camera, float sqrTreeDistance)
{
    Camera* imposterCamera = m_Imposter ? m_Imposter->GetCamera() : nullptr;
    if (!m_Imposter || !m_Imposter->IsSupported() || !m_BillboardProperties)
        return;
    float offsetFactor = 0.0f, fadeFactor = 0.0f;
    m_Imposter->GetBillboardFade(offsetFactor, fadeFactor);
    Vector3f right(1, 0, 0), up(0, 1, 0), front(0, 0, 1);
    if (imposterCamera)
        if (Transform* transform = imposterCamera->GetGameObject().QueryTransform()) {
            right = transform->TransformDirection(Vector3f(1, 0, 0));
            up = transform->TransformDirection(Vector3f(0, 1, 0));
            front = transform->TransformDirection(Vector3f(0, 0, 1));
        }
    Transform* cameraTransform = camera.GetGameObject().QueryTransform();
    const Vector3f position = cameraTransform ? cameraTransform->GetPosition() : Vector3f(0, 0, 0);
    ShaderPropertySheet& sheet = *m_BillboardProperties;
    sheet.Clear(true);
    sheet.Reserve(5);
    sheet.SetVector(FastPropertyName("_TreeBillboardCameraRight"), Vector4f(right.x, right.y, right.z, 0.0f));
    sheet.SetVector(FastPropertyName("_TreeBillboardCameraUp"), Vector4f(up.x, up.y, up.z, fadeFactor));
    sheet.SetVector(FastPropertyName("_TreeBillboardCameraFront"), Vector4f(front.x, front.y, front.z, 0.0f));
    sheet.SetVector(FastPropertyName("_TreeBillboardCameraPos"),
                    Vector4f(position.x, position.y, position.z, offsetFactor));
    sheet.SetVector(FastPropertyName("_TreeBillboardDistances"), Vector4f(sqrTreeDistance, 0.0f, 0.0f, 0.0f));
    sheet.ComputeHash();
}

void TreeRenderer::QueueBillboardMesh(Mesh& mesh, Camera& camera, ShaderPropertySheet& block)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    MeshIntermediateRenderer* renderer =
        AddMeshIntermediateRenderer(identity, &mesh, m_BillboardMaterial, m_Layer, 1, true, 0, &camera);
    if (renderer)
        renderer->SetPropertyBlock(&block);
}

void TreeRenderer::QueueIndividualBillboards(const dynamic_array<int32_t>& individual, Camera& camera,
                                             ShaderPropertySheet& block)
{
    const size_t chunks = ChunkCount(individual.size());
    // Meshes past this frame's need are dropped; the ones kept are refilled.
    while (m_IndividualMeshes.size() > chunks) {
        DeleteMesh(m_IndividualMeshes.back());
        m_IndividualMeshes.pop_back();
    }
    for (size_t chunk = 0; chunk < chunks; ++chunk) {
        if (chunk == m_IndividualMeshes.size()) {
            Mesh* mesh = NewBillboardMesh();
            if (!mesh)
                return;
            mesh->MarkDynamic();
            m_IndividualMeshes.push_back(PPtr<Mesh>(mesh->GetInstanceID()));
        }
        Mesh* mesh = m_IndividualMeshes[chunk];
        if (!mesh)
            continue;
        const size_t first = chunk * kMaxBillboardTreesPerMesh;
        FillBillboardMesh(*mesh, individual.data() + first,
                          std::min(kMaxBillboardTreesPerMesh, individual.size() - first), true);
        QueueBillboardMesh(*mesh, camera, block);
    }
}
