// The tree renderer's step for one camera and frame: which single-mesh trees are meshes, billboards or nothing,
// the near trees' fade, bend, tint and scale, the global tree lights and the billboard meshes.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Foundation/Math/ActiveColorSpace.h"
#include "Runtime/Foundation/Math/EulerRotation.h"
#include "Runtime/Foundation/Math/FrustumGeometry.h"
#include "Runtime/Foundation/Math/Noise.h"
#include "Runtime/Foundation/Math/Plane.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/Lights/Light.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Terrain/TreeRenderer.h"
#include "Runtime/Terrain/Wind/WindZone.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {
constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;

Vector3f Forward(const Transform* transform)
{
    return transform ? transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)) : Vector3f(0.0f, 0.0f, 1.0f);
}

FastPropertyName LightName(bool colour, int i)
{
    static const char* const directions[4] = {"_TerrainTreeLightDirections0", "_TerrainTreeLightDirections1",
                                              "_TerrainTreeLightDirections2", "_TerrainTreeLightDirections3"};
    static const char* const colours[4] = {"_TerrainTreeLightColors0", "_TerrainTreeLightColors1",
                                           "_TerrainTreeLightColors2", "_TerrainTreeLightColors3"};
    return FastPropertyName(colour ? colours[i] : directions[i]);
}

void WriteTreeLights(const dynamic_array<Light*>& lights)
{
    ShaderPassContext* context = GetShaderPassContext();
    if (!context)
        return;
    ShaderPropertySheet& globals = context->globalProperties;
    const int count = int(std::min<size_t>(4, lights.size()));
    for (int i = 0; i < count; ++i) {
        const Light& light = *lights[size_t(i)];
        const Vector3f d = -Forward(light.GetGameObject().QueryTransform());
        globals.SetVector(LightName(false, i), Vector4f(d.x, d.y, d.z, 0.0f));
        const float* c = light.GetState().shaderData.color;
        globals.SetVector(LightName(true, i), Vector4f(c[0], c[1], c[2], c[3]));
    }
    for (int i = count; i < 4; ++i)
        globals.SetVector(LightName(true, i), Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
}

// A near tree's six values, in the order they are written.
enum NearTreeValue
{
    kBendValue,
    kColorValue,
    kScaleValue,
    kPlaneValue,
    kAmountValue,
    kWindValue,
    kNearTreeValueCount
};

struct NearTreeValues
{
    Matrix4x4f bend;
    Vector4f color, scale, plane;
    float amount = 0.0f;
    Vector4f wind;
};

// The sheet holds exactly the six properties, of their kinds and flags, with these values (the colour as its
// gamma flag stores it): writing them again and rehashing would change nothing, as only the tree renderer writes
// these sheets and it rehashes after every write.
bool SheetHolds(const ShaderPropertySheet& sheet, const FastPropertyName* names, const NearTreeValues& values)
{
    if (sheet.GetPropertyCount() != kNearTreeValueCount)
        return false;
    const Vector4f color = GammaToActiveColorSpace(values.color);
    const struct
    {
        int kind;
        const void* bytes;
        size_t size;
        uint8_t flags;
    } expected[kNearTreeValueCount] = {
        {kShaderPropMatrix, &values.bend, sizeof(Matrix4x4f), 0},
        {kShaderPropVector, &color, sizeof(Vector4f), kShaderPropGammaValue},
        {kShaderPropVector, &values.scale, sizeof(Vector4f), 0},
        {kShaderPropVector, &values.plane, sizeof(Vector4f), 0},
        {kShaderPropFloat, &values.amount, sizeof(float), 0},
        {kShaderPropVector, &values.wind, sizeof(Vector4f), 0},
    };
    for (int i = 0; i < kNearTreeValueCount; ++i) {
        int which = 0;
        while (which < kNearTreeValueCount && names[which].GetIndex() != sheet.GetNameAt(i))
            ++which;
        if (which == kNearTreeValueCount)
            return false;
        const auto& want = expected[which];
        const int offset = sheet.GetOffsetAt(i);
        if (i < sheet.GetRangeBegin(want.kind) || i >= sheet.GetRangeEnd(want.kind) ||
            sheet.GetFlagsAt(i) != want.flags || offset < 0 || size_t(offset) + want.size > sheet.GetValueSize() ||
            std::memcmp(sheet.GetValueData() + offset, want.bytes, want.size) != 0)
            return false;
    }
    return true;
}

// Bytewise: a value that is not a number equals itself, and -0 is a change.
template <typename T> bool Same(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}
} // namespace

ColorRGBAf TreeInstanceColor(PackedColor32 color, PackedColor32 lightmap)
{
    const auto channel = [](uint8_t c, uint8_t l) { return float(((int(l) + 1) * int(c)) >> 8) / 255.0f; };
    return ColorRGBAf(channel(color.r, lightmap.r), channel(color.g, lightmap.g), channel(color.b, lightmap.b),
                      channel(color.a, lightmap.a));
}

void ComputeTreeBending(const AABB& box, float amount, float time, Matrix4x4f& bend, Vector4f& wind)
{
    const WindZoneList* zones = WindZoneList::Get();
    wind = zones ? zones->ComputeWindForce(box, time) : Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    float length = std::sqrt(wind.z * wind.z + wind.x * wind.x);
    Vector3f axis(0.0f, 0.0f, 0.0f);
    if (length > 1e-5f)
        axis = Vector3f(wind.z, 0.0f, -wind.x) / length;
    else
        length = 0.0f;
    const Vector3f& c = box.m_Center;
    const float nz = (PerlinNoise(c.z * 0.22f - time * 4.3f, c.z * 9.005f) + 0.69f) / 1.483f;
    const float nx = (PerlinNoise(c.x * 0.22f - time * 4.7f, c.x * 9.005f) + 0.69f) / 1.483f;
    const float s = amount * kDegToRad * wind.w;
    const Quaternionf q1 = EulerToQuaternion(Vector3f(s * 0.7f * nx, 0.0f, s * 0.5f * nz), kOrderZXY);
    const float h = amount * 7.0f * kDegToRad * length * 0.5f;
    const Quaternionf q2(axis.x * std::sin(h), axis.y * std::sin(h), axis.z * std::sin(h), std::cos(h));
    bend.SetTRS(Vector3f(0.0f, 0.0f, 0.0f), q2 * q1, Vector3f(1.0f, 1.0f, 1.0f));
}

void TreeRenderer::RefreshCachedMeshes()
{
    const TreeDatabase::PrototypeVector& prototypes = m_Database->GetPrototypes();
    if (prototypes.size() != m_PrototypeMeshes.size()) {
        m_Rebuild = true;
        RebuildIfNeeded();
        return;
    }
    bool changed = false;
    for (size_t i = 0; i < prototypes.size(); ++i) {
        Mesh* mesh = prototypes[i].kind == TreeDatabase::kPrototypeSingleMesh ? prototypes[i].mesh.Resolve() : nullptr;
        changed |= mesh != m_PrototypeMeshes[i];
        m_PrototypeMeshes[i] = mesh;
    }
    if (!changed)
        return;
    for (CullingNode& record : m_MeshTreeRecords) {
        auto* renderer = static_cast<TreeMeshRenderer*>(record.source);
        const int32_t instance = renderer->GetInstance();
        const dynamic_array<TreeInstance>& trees = m_Database->GetInstances();
        const int32_t prototype = size_t(instance) < trees.size() ? trees[size_t(instance)].index : -1;
        renderer->SetMesh(prototype >= 0 && size_t(prototype) < m_PrototypeMeshes.size()
                              ? m_PrototypeMeshes[size_t(prototype)]
                              : nullptr,
                          0);
    }
}

void TreeRenderer::Render(Camera& camera, const dynamic_array<Light*>& lights, float treeDistance,
                          float billboardDistance, float crossFadeLength, int /*maximumFullLODCount*/, int layer)
{
    if (!m_Database) {
        m_NearTrees.clear();
        m_NearTrees.shrink_to_fit();
        return;
    }
    if (m_Rebuild)
        RebuildIfNeeded();
    else
        RefreshCachedMeshes();
    m_Layer = layer;
    Plane planes[6];
    ExtractProjectionPlanes(camera.GetWorldToClipMatrix(), planes);
    if (!m_Root)
        return;
    if (!m_Imposter || m_Imposter->IsSupported() != GetGpuCaps().hasRenderToTexture)
        ReplaceImposter();
    const bool imposters = m_Imposter && m_Imposter->IsSupported();

    // Stored distances that are not numbers count as 0.
    treeDistance = FiniteOrZero(treeDistance);
    billboardDistance = FiniteOrZero(billboardDistance);
    crossFadeLength = FiniteOrZero(crossFadeLength);
    const float td = imposters ? treeDistance : billboardDistance;
    const float cf = imposters ? crossFadeLength : 0.0f;
    const float m = std::min(td, billboardDistance);
    const float fadeLength = cf < 0.0f ? 0.0f : std::min(cf, td - m);
    const float fadeEnd = m + fadeLength;
    const float treeLimit = td * td;
    const float billboardLimit = fadeEnd * fadeEnd;

    Transform* cameraTransform = camera.GetGameObject().QueryTransform();
    const Vector3f position = cameraTransform ? cameraTransform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    const Vector3f forward = Forward(cameraTransform);

    const int colorSpace = GetActiveColorSpace();
    if (colorSpace != m_ColorSpace) {
        m_ColorSpace = colorSpace;
        DropBillboardMeshes();
    }

    dynamic_array<TreeBinaryTree*> previous(kMemTempAlloc);
    previous.swap(m_BillboardLeaves);
    for (TreeBinaryTree* leaf : previous)
        if (leaf->meshState == 1)
            leaf->meshState = -1;
    m_NearTrees.clear();
    dynamic_array<int32_t> individual(kMemTempAlloc);
    CullBinaryTree(*m_Root, planes, individual, position, billboardLimit, treeLimit);
    for (TreeBinaryTree* leaf : previous)
        if (leaf->meshState == -1)
            leaf->DestroyMesh();

    const dynamic_array<TreeInstance>& trees = m_Database->GetInstances();
    std::stable_sort(individual.begin(), individual.end(), [&trees](int32_t a, int32_t b) {
        return trees[size_t(a)].sqrDistance > trees[size_t(b)].sqrDistance;
    });

    WriteTreeLights(lights);
    if (imposters && m_Imposter->Update(camera))
        ReplaceImposter();
    SetBillboardCameraProperties(camera, treeLimit);
    // The queued meshes share one copy of this frame's billboard values.
    ShaderPropertySheet* block = ShaderPropertySheet::Create(kMemTerrain);
    block->CopyFrom(*m_BillboardProperties);
    for (TreeBinaryTree* leaf : m_BillboardLeaves) {
        if (Mesh* mesh = leaf->mesh)
            QueueBillboardMesh(*mesh, camera, *block);
        for (const PPtr<Mesh>& extra : leaf->overflowMeshes)
            if (Mesh* mesh = extra)
                QueueBillboardMesh(*mesh, camera, *block);
    }
    if (imposters && !individual.empty())
        QueueIndividualBillboards(individual, camera, *block);
    block->Release();

    const TimeManager* time = GetTimeManagerObject();
    const float now = time ? float(time->GetTimeSinceLevelLoad()) : 0.0f;
    float squash = 1.0f;
    if (imposters) {
        float offset = 0.0f;
        m_Imposter->GetBillboardFade(offset, squash);
    }
    WriteNearTrees(forward, fadeEnd, fadeLength, now, squash);
}

void TreeRenderer::WriteNearTrees(const Vector3f& forward, float fadeEnd, float fadeLength, float time, float squash)
{
    const dynamic_array<TreeInstance>& trees = m_Database->GetInstances();
    const TreeDatabase::PrototypeVector& prototypes = m_Database->GetPrototypes();
    const float fadeLimit = fadeEnd * fadeEnd;
    size_t kept = 0;
    // The distance first: most trees the walk passed lie beyond the fade and need not have their renderer read.
    for (int32_t instance : m_NearTrees) {
        if (size_t(instance) >= trees.size() || !(trees[size_t(instance)].sqrDistance < fadeLimit) ||
            !MeshTreeRenderer(instance))
            continue;
        m_NearTrees[kept++] = instance;
    }
    m_NearTrees.resize_uninitialized(kept);

    if (m_WrittenSheets.size() < trees.size())
        m_WrittenSheets.resize_initialized(trees.size(), WrittenSheet());
    const auto remember = [this](WrittenSheet& written, const NearTreeValues& values,
                                 const ShaderPropertySheet* sheet) {
        written.bend = values.bend;
        written.color = values.color;
        written.scale = values.scale;
        written.plane = values.plane;
        written.amount = values.amount;
        written.wind = values.wind;
        written.colorSpace = m_ColorSpace;
        written.sheet = sheet;
        written.hash = sheet->GetHash();
    };
    const FastPropertyName names[kNearTreeValueCount] = {
        FastPropertyName("_TerrainEngineBendTree"), FastPropertyName("_TreeInstanceColor"),
        FastPropertyName("_TreeInstanceScale"),     FastPropertyName("_SquashPlaneNormal"),
        FastPropertyName("_SquashAmount"),          FastPropertyName("_Wind")};
    for (int32_t instance : m_NearTrees) {
        const TreeInstance& tree = trees[size_t(instance)];
        if (tree.index < 0 || size_t(tree.index) >= prototypes.size())
            continue;
        const TreeDatabase::Prototype& prototype = prototypes[size_t(tree.index)];
        TreeMeshRenderer& renderer = *MeshTreeRenderer(instance);
        float d = 1.0f;
        if (std::fabs(fadeLength) > 1e-6f) {
            const float x = std::clamp((fadeEnd - std::sqrt(tree.sqrDistance)) / fadeLength, 0.0f, 1.0f);
            d = 3.0f * x * x - 2.0f * x * x * x;
        }
        renderer.m_CastShadows = d >= 1.0f ? 1 : 0;
        renderer.m_ReceiveShadows = d >= 1.0f ? 1 : 0;
        const AABB local = TreeLocalBounds(tree, prototype);
        const AABB box(TreeWorldPosition(tree, m_TerrainPosition, m_TerrainSize), local.m_Extent);
        NearTreeValues values;
        ComputeTreeBending(box, prototype.bendFactor * d, time, values.bend, values.wind);
        const ColorRGBAf tint = TreeInstanceColor(tree.color, tree.lightmapColor);
        values.color = Vector4f(tint.r, tint.g, tint.b, tint.a);
        values.scale = Vector4f(prototype.scale.x * tree.widthScale, prototype.scale.y * tree.heightScale,
                                prototype.scale.z * tree.widthScale, 1.0f);
        values.plane = Vector4f(forward.x, forward.y, forward.z, prototype.treeWidth * tree.widthScale * 0.5f * squash);
        values.amount = (1.0f - d) * 0.04f + d;

        // Most near trees keep their values while the camera moves: their sheets and hashes stay as they are, and
        // a sheet a queue still holds is not copied.
        WrittenSheet& written = m_WrittenSheets[size_t(instance)];
        const ShaderPropertySheet* held = renderer.GetPropertyBlock();
        if (held && written.sheet == held && written.hash == held->GetHash() && written.colorSpace == m_ColorSpace &&
            Same(written.bend, values.bend) && Same(written.color, values.color) && Same(written.scale, values.scale) &&
            Same(written.plane, values.plane) && Same(written.amount, values.amount) && Same(written.wind, values.wind))
            continue;
        if (held && SheetHolds(*held, names, values)) {
            remember(written, values, held);
            continue;
        }
        ShaderPropertySheet* sheet = renderer.GetWritablePropertyBlock();
        if (!sheet) {
            sheet = ShaderPropertySheet::Create(kMemTerrain);
            renderer.SetPropertyBlock(sheet);
            sheet->Release();
            sheet = renderer.GetWritablePropertyBlock();
        }
        // The six values keep their places from frame to frame: only a sheet of another layout starts again.
        if (sheet->GetPropertyCount() != kNearTreeValueCount) {
            sheet->Clear(true);
            sheet->Reserve(kNearTreeValueCount);
        }
        sheet->SetMatrix(names[kBendValue], values.bend);
        sheet->SetVector(names[kColorValue], values.color, true);
        sheet->SetVector(names[kScaleValue], values.scale);
        sheet->SetVector(names[kPlaneValue], values.plane);
        sheet->SetFloat(names[kAmountValue], values.amount);
        sheet->SetVector(names[kWindValue], values.wind);
        sheet->ComputeHash();
        remember(written, values, sheet);
    }
}
