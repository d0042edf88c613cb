#include "Runtime/Terrain/DetailRenderer.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/FrustumGeometry.h"
#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Plane.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Renderers/MeshIntermediateRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainMaterials.h"

#include <algorithm>
#include <cmath>

namespace {
const char* const kDetailShaderNames[kDetailRenderModeCount] = {
    "Hidden/TerrainEngine/Details/BillboardWavingDoublePass",
    "Hidden/TerrainEngine/Details/Vertexlit",
    "Hidden/TerrainEngine/Details/WavingDoublePass",
};

BlockPool* g_NodePool = nullptr;

Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0.00001f ? Vector3f(v.x / length, v.y / length, v.z / length) : Vector3f(0.0f, 0.0f, 0.0f);
}

float FrameDeltaTime()
{
    const TimeManager* time = GetTimeManagerObject();
    return time ? time->GetDeltaTime() : 0.0f;
}
} // namespace

BlockPool* GetDetailPatchNodePool(size_t nodeSize)
{
    if (!g_NodePool) {
        g_NodePool = new BlockPool(true, "mempoolalloc", uint32_t(nodeSize), 32768, kMemPoolAlloc, 16);
        // Without a shutdown list the pool stays for the process.
        RegisterBlockPool(g_NodePool);
    }
    return nodeSize <= g_NodePool->GetBlockSize() ? g_NodePool : nullptr;
}

DetailRenderer::DetailRenderer(TerrainData* terrainData, const Vector3f& terrainPosition)
    : m_TerrainData(terrainData), m_TerrainPosition(terrainPosition)
{
    bool missing = false;
    for (int mode = 0; mode < kDetailRenderModeCount; ++mode) {
        Shader* shader = FindShaderByName(kDetailShaderNames[mode]);
        if (!shader) {
            shader = FindShaderByName("Diffuse");
            missing = true;
        }
        Material* material = Material::CreateMaterial(shader ? shader->GetInstanceID() : 0, kTerrainOwnObjectHideFlags);
        if (material)
            material->SetFloat(FastPropertyName("_Cutoff"), kCutoff);
        m_Materials[mode] = PPtr<Material>(material ? material->GetInstanceID() : 0);
    }
    if (missing)
        ReportMessage("Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse "
                      "shader in Graphics settings.",
                      0, "", __LINE__, kReportError, 0);
}

DetailRenderer::~DetailRenderer()
{
    Cleanup();
    for (PatchCache& cache : m_Caches)
        cache.clear();
}

void DetailRenderer::Cleanup()
{
    for (PPtr<Material>& material : m_Materials) {
        if (Material* live = material)
            DeleteObject(live);
        material = PPtr<Material>();
    }
    for (PatchCache& cache : m_Caches)
        for (auto& [key, entry] : cache) {
            if (Mesh* mesh = entry.mesh)
                DeleteObject(mesh);
            entry.mesh = PPtr<Mesh>();
            entry.built = false;
        }
}

Material* DetailRenderer::GetMaterial(int renderMode) const
{
    return renderMode >= 0 && renderMode < kDetailRenderModeCount ? static_cast<Material*>(m_Materials[renderMode])
                                                                  : nullptr;
}

bool DetailRenderer::DrawsBillboards() const
{
    Material* material = GetMaterial(kDetailBillboard);
    if (!material)
        return false;
    Shader* shader = PPtr<Shader>(material->GetShaderInstanceID());
    return shader && shader->IsSupported();
}

void DetailRenderer::SetLightmapIndices(uint32_t packed)
{
    m_LightmapIndices[0] = uint16_t(packed & 0xFFFF);
    m_LightmapIndices[1] = uint16_t(packed >> 16);
}

void DetailRenderer::SetLightmapScaleOffsets(const Vector4f& baked, const Vector4f& realtime)
{
    m_LightmapScaleOffsets[0] = baked;
    m_LightmapScaleOffsets[1] = realtime;
}

DetailDatabase* DetailRenderer::Database() const
{
    TerrainData* data = m_TerrainData;
    return data ? &data->GetDetailDatabase() : nullptr;
}

void DetailRenderer::Erase(PatchCache& cache, PatchCache::iterator at)
{
    if (Mesh* mesh = at->second.mesh)
        DeleteObject(mesh);
    cache.erase(at);
}

void DetailRenderer::ReloadDirtyDetails()
{
    DetailDatabase* database = Database();
    if (!database)
        return;
    for (PatchCache& cache : m_Caches)
        for (auto at = cache.begin(); at != cache.end();) {
            auto next = std::next(at);
            if (database->IsPatchDirty(at->second.x, at->second.y))
                Erase(cache, at);
            at = next;
        }
}

void DetailRenderer::ReloadAllDetails()
{
    for (PatchCache& cache : m_Caches)
        while (!cache.empty())
            Erase(cache, cache.begin());
}

DetailRenderer::PatchEntry& DetailRenderer::GetOrCreatePatch(int x, int y, int renderMode, float density)
{
    DetailDatabase* database = Database();
    const int key = x + y * (database ? database->GetPatchCount() : 0);
    PatchEntry& entry = m_Caches[renderMode][key];
    if (!entry.built) {
        Mesh* mesh = database ? database->BuildMesh(x, y, m_TerrainSize, renderMode, density) : nullptr;
        entry.mesh = PPtr<Mesh>(mesh ? mesh->GetInstanceID() : 0);
        entry.noMesh = mesh == nullptr;
        entry.x = x;
        entry.y = y;
        entry.built = true;
    }
    entry.lastUsedFrame = m_Frame;
    return entry;
}

void DetailRenderer::Render(Camera& camera, float viewDistance, int layer, float density, bool collectPatches)
{
    density = std::clamp(density, 0.0f, 1.0f);
    TerrainData* data = m_TerrainData;
    if (!data)
        return;
    DetailDatabase& database = data->GetDetailDatabase();
    m_WavePhase += database.m_WavingGrassStrength * FrameDeltaTime() * 0.05f;
    ++m_Frame;
    m_TerrainSize = data->GetHeightmap().GetSize();
    const int count = database.GetPatchCount();
    // A terrain without extent has no patch to place the camera in.
    if (count <= 0 || !(m_TerrainSize.x > 0.0f) || !(m_TerrainSize.z > 0.0f))
        return;

    database.RefreshPrototypesIfDirty();
    Texture2D* atlas = database.GetAtlasTexture();
    const FastPropertyName mainTex("_MainTex");
    for (int mode = 0; mode < kDetailRenderModeCount; ++mode)
        if (Material* material = GetMaterial(mode))
            if (material->HasProperty(mainTex))
                material->SetTexture(mainTex, atlas ? atlas->GetInstanceID() : 0);

    Transform* cameraTransform = camera.GetGameObject().QueryTransform();
    const Vector3f rel = (cameraTransform ? cameraTransform->GetPosition() : Vector3f(0, 0, 0)) - m_TerrainPosition;
    // Far or non-finite positions and distances still give patch numbers an int holds.
    const auto toPatches = [](double value) { return std::isfinite(value) ? std::clamp(value, -1.0e9, 1.0e9) : 0.0; };
    const auto patchOf = [&](float along, float size) {
        return int(toPatches(std::floor(double(count) * along / size + 0.5)));
    };
    const auto reachOf = [&](float size) {
        return int(std::max(toPatches(std::ceil(double(count) * viewDistance / size)), 0.0)) + 1;
    };
    const int cx = patchOf(rel.x, m_TerrainSize.x);
    const int cy = patchOf(rel.z, m_TerrainSize.z);
    const int rx = reachOf(m_TerrainSize.x);
    const int ry = reachOf(m_TerrainSize.z);
    const int minX = std::clamp(cx - rx, 0, count - 1), maxX = std::clamp(cx + rx, 0, count - 1);
    const int minY = std::clamp(cy - ry, 0, count - 1), maxY = std::clamp(cy + ry, 0, count - 1);

    const float maxDistSq = viewDistance * viewDistance;
    Plane planes[6];
    ExtractProjectionPlanes(camera.GetWorldToClipMatrix(), planes);
    const int firstMode = DrawsBillboards() ? 0 : 1;
    const auto decide = [&](PatchEntry& entry, bool inRange) {
        Mesh* mesh = entry.mesh;
        entry.visible = false;
        if (!mesh || !inRange)
            return;
        const AABB& bounds = mesh->GetBounds();
        entry.visible = SqrDistancePointAABB(rel, bounds) <= maxDistSq &&
                        IntersectAABBFrustum(AABB(bounds.m_Center + m_TerrainPosition, bounds.m_Extent), planes);
    };
    for (PatchCache& cache : m_Caches)
        for (auto& [key, entry] : cache)
            entry.visible = false;
    const int fromY = collectPatches ? minY : 0, toY = collectPatches ? maxY : count - 1;
    const int fromX = collectPatches ? minX : 0, toX = collectPatches ? maxX : count - 1;
    // Rows past a stored array shorter than the patch count hold nothing: they are not walked.
    const size_t stored = database.m_Patches.size();
    for (int y = fromY; y <= toY && size_t(y) * size_t(count) + size_t(fromX) < stored; ++y)
        for (int x = fromX; x <= toX; ++x) {
            if (database.IsPatchEmpty(x, y))
                continue;
            for (int mode = firstMode; mode < kDetailRenderModeCount; ++mode)
                decide(GetOrCreatePatch(x, y, mode, density), x <= maxX && y <= maxY);
        }

    Vector3f up(0.0f, 1.0f, 0.0f);
    Vector3f back(0.0f, 0.0f, -1.0f);
    if (cameraTransform) {
        Vector3f local = cameraTransform->InverseTransformDirection(Vector3f(0.0f, 1.0f, 0.0f));
        local.z = 0.0f;
        up = NormalizeOrZero(cameraTransform->TransformDirection(local));
        back = cameraTransform->TransformDirection(Vector3f(0.0f, 0.0f, -1.0f));
    }
    const Vector3f right = NormalizeOrZero(Cross(back, up));

    Matrix4x4f translation;
    translation.SetTranslate(m_TerrainPosition);
    for (int mode = 0; mode < kDetailRenderModeCount; ++mode) {
        // The draws keep a reference: each mode's values need a sheet of their own.
        ShaderPropertySheet* sheet = ShaderPropertySheet::Create(kMemTerrain);
        sheet->Reserve(6);
        const float amount = mode == kDetailMeshLit ? 0.0f : database.m_WavingGrassAmount * 6.0f;
        sheet->SetFloat(FastPropertyName("_maxDistanceSqr"), maxDistSq);
        sheet->SetVector(FastPropertyName("_CameraPosition"),
                         Vector4f(rel.x, rel.y, rel.z, maxDistSq > 0.0f ? 1.0f / maxDistSq : 0.0f));
        sheet->SetVector(FastPropertyName("_WaveAndDistance"),
                         Vector4f(m_WavePhase, database.m_WavingGrassSpeed * 0.4f, amount, maxDistSq));
        const ColorRGBAf& tint = database.WavingGrassTint;
        sheet->SetVector(FastPropertyName("_WavingTint"), Vector4f(tint.r, tint.g, tint.b, tint.a), true);
        sheet->SetVector(FastPropertyName("_CameraRight"), Vector4f(right.x, right.y, right.z, 0.0f));
        sheet->SetVector(FastPropertyName("_CameraUp"), Vector4f(up.x, up.y, up.z, 0.0f));
        sheet->ComputeHash();
        for (auto& [key, entry] : m_Caches[mode]) {
            Mesh* mesh = entry.mesh;
            if (!entry.visible || !mesh)
                continue;
            MeshIntermediateRenderer* renderer =
                AddMeshIntermediateRenderer(translation, mesh, m_Materials[mode], layer, 0, true, 0, &camera);
            if (!renderer)
                continue;
            renderer->SetPropertyBlock(sheet);
            renderer->m_LightmapIndex = m_LightmapIndices[0];
            renderer->m_LightmapIndexDynamic = m_LightmapIndices[1];
            renderer->m_LightmapST[0] = m_LightmapScaleOffsets[0];
            renderer->m_LightmapST[1] = m_LightmapScaleOffsets[1];
        }
        sheet->Release();
    }

    if (collectPatches)
        for (PatchCache& cache : m_Caches)
            for (auto at = cache.begin(); at != cache.end();) {
                auto next = std::next(at);
                if (at->second.lastUsedFrame < m_Frame)
                    Erase(cache, at);
                at = next;
            }
}
