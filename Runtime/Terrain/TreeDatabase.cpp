#include "Runtime/Terrain/TreeDatabase.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/Billboards/BillboardRenderer.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainMaterials.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace {
constexpr float kScaleUpgradeTolerance = 1e-5f;

// Non-finite coordinates have no place on the terrain: they become 0.
float ClampUnit(float value)
{
    if (!std::isfinite(value))
        return 0.0f;
    return std::clamp(value, 0.0f, 1.0f);
}

bool IsFinite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void ReportPrefab(const char* format, const GameObject& prefab)
{
    const char* name = prefab.GetName();
    std::string text(std::strlen(format) + std::strlen(name), '\0');
    const int written = std::snprintf(text.data(), text.size() + 1, format, name);
    text.resize(written > 0 ? size_t(written) : 0);
    ReportMessage(text.c_str(), 0, "", __LINE__, kReportWarning, prefab.GetInstanceID());
}

template <typename T> T* Resolve(int instanceID)
{
    Object* object = PPtr<Object>::ResolveNullable(instanceID);
    return object && IsDerivedFrom(*object, T::kClassID) ? static_cast<T*>(object) : nullptr;
}

template <typename T> T* FindOn(const GameObject& gameObject)
{
    Component* component = gameObject.FindComponentDerivedFrom(T::kClassID);
    return component ? static_cast<T*>(component) : nullptr;
}

// Every slot set and resolving.
bool MaterialsUsable(const dynamic_array<PPtr<Material>>& materials, const GameObject& prefab)
{
    if (materials.empty()) {
        ReportPrefab("The tree %s couldn't be instanced because it has no material.", prefab);
        return false;
    }
    for (const PPtr<Material>& material : materials)
        if (!Resolve<Material>(material.GetInstanceID())) {
            ReportPrefab("The tree %s couldn't be instanced because one of the materials is missing.", prefab);
            return false;
        }
    return true;
}

// The box of every LOD renderer in the prefab's own space; empty when none has finite bounds.
MinMaxBounds GatherLODBounds(const LODGroup& group, Transform& prefabTransform)
{
    MinMaxBounds box;
    const Matrix4x4f worldToLocal = prefabTransform.GetWorldToLocalMatrix();
    for (const LOD& lod : group.GetLODs())
        for (const LODRenderer& entry : lod.renderers) {
            Renderer* renderer = Resolve<Renderer>(entry.renderer.GetInstanceID());
            if (!renderer || !renderer->GetGameObjectPtr())
                continue;
            AABB local;
            if (!renderer->GetLocalBoundsInSpace(worldToLocal, local))
                continue;
            if (!IsFinite(local.m_Center) || !IsFinite(local.m_Extent))
                continue;
            box.Encapsulate(local.GetMin());
            box.Encapsulate(local.GetMax());
        }
    return box;
}

void DestroyCopy(PPtr<Material>& slot)
{
    if (Object* copy = FindObjectInInstanceIDMap(slot.GetInstanceID()))
        DeleteObject(copy);
    slot = PPtr<Material>();
}

void ScaleBounds(AABB& bounds, const Vector3f& scale)
{
    bounds.m_Center = Vector3f(bounds.m_Center.x * scale.x, bounds.m_Center.y * scale.y, bounds.m_Center.z * scale.z);
    bounds.m_Extent = Vector3f(bounds.m_Extent.x * scale.x, bounds.m_Extent.y * scale.y, bounds.m_Extent.z * scale.z);
}
} // namespace

void TreeDatabase::Prototype::DestroyMaterials()
{
    for (dynamic_array<PPtr<Material>>* list : {&materials, &billboardMaterials})
        for (PPtr<Material>& material : *list)
            DestroyCopy(material);
}

bool TreeDatabase::Prototype::SetMaterial(int slot, Material& source)
{
    if (slot < 0 || size_t(slot) >= materials.size() || size_t(slot) >= billboardMaterials.size() ||
        size_t(slot) >= colors.size() || size_t(slot) >= halfOverCutoff.size())
        return true;
    const size_t i = size_t(slot);
    const FastPropertyName colorName("_Color");
    const FastPropertyName cutoffName("_Cutoff");
    if (source.HasProperty(colorName)) {
        const Vector4f c = source.GetColor(colorName);
        colors[i] = ColorRGBAf(c.x, c.y, c.z, c.w);
    } else {
        colors[i] = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    }
    halfOverCutoff[i] = 1.0f;
    // A cutoff of 0 (or not a number) clips nothing: the factor stays 1 rather than infinite.
    if (source.HasProperty(cutoffName)) {
        const float cutoff = source.GetFloat(cutoffName);
        if (cutoff > 0.0f && std::isfinite(cutoff))
            halfOverCutoff[i] = 0.5f / cutoff;
    }
    for (dynamic_array<PPtr<Material>>* list : {&materials, &billboardMaterials}) {
        DestroyCopy((*list)[i]);
        Material* copy = Material::CreateMaterialCopy(source, kTerrainOwnObjectHideFlags);
        (*list)[i] = PPtr<Material>(copy ? copy->GetInstanceID() : 0);
    }
    Shader* shader = Resolve<Shader>(source.GetShaderInstanceID());
    Shader* billboardShader = shader ? shader->FindDependency("BillboardShader") : nullptr;
    Material* billboard = Resolve<Material>(billboardMaterials[i].GetInstanceID());
    if (!billboardShader || !billboard)
        return false;
    billboard->SetShader(billboardShader->GetInstanceID());
    const ColorRGBAf& color = colors[i];
    billboard->SetColor(colorName, Vector4f(color.r, color.g, color.b, color.a));
    billboard->SetFloat(FastPropertyName("_HalfOverCutoff"), halfOverCutoff[i]);
    Matrix4x4f identity;
    identity.SetIdentity();
    billboard->SetMatrix(FastPropertyName("_TerrainEngineBendTree"), identity);
    return true;
}

void TreeDatabase::ValidateTrees()
{
    const int count = GetPrototypeCount();
    std::set<int32_t> invalid;
    size_t kept = 0;
    for (size_t i = 0; i < m_TreeInstances.size(); ++i) {
        TreeInstance& tree = m_TreeInstances[i];
        tree.position = Vector3f(ClampUnit(tree.position.x), ClampUnit(tree.position.y), ClampUnit(tree.position.z));
        if (tree.index < 0 || tree.index >= count) {
            invalid.insert(tree.index);
            continue;
        }
        m_TreeInstances[kept++] = tree;
    }
    m_TreeInstances.resize_uninitialized(kept);
    const int owner = m_Owner ? m_Owner->GetInstanceID() : 0;
    for (int32_t index : invalid) {
        char text[64];
        std::snprintf(text, sizeof(text), "Tree removed: invalid prototype %d", int(index));
        ReportMessage(text, 0, "", __LINE__, kReportError, owner);
    }
}

float TreeDatabase::GroundHeight(const TreeInstance& tree) const
{
    if (!m_Owner)
        return 0.0f;
    const Heightmap& heightmap = m_Owner->GetHeightmap();
    const float height = heightmap.GetSize().y;
    // A terrain without height has every tree at its foot.
    if (height == 0.0f || !std::isfinite(height))
        return 0.0f;
    return heightmap.GetInterpolatedHeight(tree.position.x, tree.position.z) / height;
}

void TreeDatabase::RecalculateTreePositions()
{
    for (TreeInstance& tree : m_TreeInstances)
        tree.position.y = GroundHeight(tree);
    ValidateTrees();
    if (m_Owner)
        m_Owner->NotifyUsers(kTerrainTreeInstances);
}

bool TreeDatabase::AddTree(const TreeInstance& tree)
{
    if (tree.index < 0 || tree.index >= GetPrototypeCount()) {
        char text[96];
        std::snprintf(text, sizeof(text), "Cannot add tree instance: invalid prototype index %d", int(tree.index));
        ReportMessage(text, 0, "", __LINE__, kReportError);
        return false;
    }
    m_TreeInstances.push_back(tree);
    TreeInstance& added = m_TreeInstances.back();
    // The ground lookup reads x and z inside the terrain.
    added.position.x = ClampUnit(added.position.x);
    added.position.z = ClampUnit(added.position.z);
    added.position.y = GroundHeight(added);
    ValidateTrees();
    if (m_Owner)
        m_Owner->NotifyUsers(kTerrainTreeInstances);
    return true;
}

int TreeDatabase::RemoveTrees(const Vector2f& point, float radius, int prototype)
{
    const float limit = radius * radius;
    size_t kept = 0;
    for (size_t i = 0; i < m_TreeInstances.size(); ++i) {
        const TreeInstance& tree = m_TreeInstances[i];
        const float dx = tree.position.x - point.x;
        const float dz = tree.position.z - point.y;
        if ((prototype == -1 || prototype == tree.index) && dx * dx + dz * dz <= limit)
            continue;
        m_TreeInstances[kept++] = tree;
    }
    const int removed = int(m_TreeInstances.size() - kept);
    if (removed == 0)
        return 0;
    m_TreeInstances.resize_uninitialized(kept);
    ValidateTrees();
    if (m_Owner)
        m_Owner->NotifyUsers(kTerrainTreeInstances);
    return removed;
}

void TreeDatabase::SetTreeInstances(const dynamic_array<TreeInstance>& trees)
{
    m_TreeInstances.assign(trees.begin(), trees.end());
    ValidateTrees();
    if (m_Owner)
        m_Owner->NotifyUsers(kTerrainTreeInstances);
}

void TreeDatabase::SetTreePrototypes(const dynamic_array<TreePrototype>& prototypes)
{
    m_TreePrototypes.assign(prototypes.begin(), prototypes.end());
    ValidateTrees();
    RefreshPrototypes();
}

void TreeDatabase::Cleanup()
{
    for (Prototype& prototype : m_Prototypes)
        prototype.DestroyMaterials();
}

void TreeDatabase::RefreshPrototypes()
{
    Cleanup();
    m_Prototypes.clear();
    m_Prototypes.resize(m_TreePrototypes.size());
    const int owner = m_Owner ? m_Owner->GetInstanceID() : 0;
    for (size_t i = 0; i < m_TreePrototypes.size(); ++i) {
        const TreePrototype& source = m_TreePrototypes[i];
        GameObject* prefab = Resolve<GameObject>(source.prefab.GetInstanceID());
        if (!prefab) {
            ReportMessage("A tree couldn't be loaded because the prefab is missing.", 0, "", __LINE__, kReportError,
                          owner);
            continue;
        }
        PrepareFromPrefab(m_Prototypes[i], *prefab, source.bendFactor, needsScaleUpgrade);
    }
    if (m_Owner)
        m_Owner->NotifyUsers(kTerrainFlushEverythingImmediately);
}

bool TreeDatabase::NeedUpgradeScaledTreePrototypes() const
{
    if (!needsScaleUpgrade)
        return false;
    for (const TreePrototype& prototype : m_TreePrototypes) {
        GameObject* prefab = Resolve<GameObject>(prototype.prefab.GetInstanceID());
        Transform* transform = prefab ? prefab->QueryTransform() : nullptr;
        if (!transform)
            continue;
        const Vector3f d = transform->GetLossyScale() - Vector3f(1.0f, 1.0f, 1.0f);
        if (d.x * d.x + d.y * d.y + d.z * d.z > kScaleUpgradeTolerance * kScaleUpgradeTolerance)
            return true;
    }
    return false;
}

void TreeDatabase::PrepareFromPrefab(Prototype& record, GameObject& prefab, float bendFactor, bool ignorePrefabScale)
{
    record.prefab = PPtr<GameObject>(prefab.GetInstanceID());
    record.kind = kPrototypeUnusable;
    MeshFilter* filter = FindOn<MeshFilter>(prefab);
    Renderer* renderer = FindOn<Renderer>(prefab);
    LODGroup* group = FindOn<LODGroup>(prefab);
    Transform* transform = prefab.QueryTransform();
    int kind = kPrototypeUnusable;
    if (group) {
        const LODArray& lods = group->GetLODs();
        for (size_t level = 0; level < lods.size(); ++level)
            for (const LODRenderer& entry : lods[level].renderers) {
                Object* object = PPtr<Object>::ResolveNullable(entry.renderer.GetInstanceID());
                if (object && IsDerivedFrom(*object, MeshRenderer::kClassID)) {
                    if (!MaterialsUsable(static_cast<Renderer*>(object)->GetMaterials(), prefab))
                        return;
                    continue;
                }
                if (!object || !IsDerivedFrom(*object, BillboardRenderer::kClassID)) {
                    ReportPrefab("The tree %s couldn't be instanced because one of its LODs contains renderer of "
                                 "type other than MeshRenderer and BillboardRenderer.",
                                 prefab);
                    return;
                }
                record.billboardRenderer = PPtr<BillboardRenderer>(object->GetInstanceID());
                if (level + 1 != lods.size()) {
                    ReportPrefab("The tree %s couldn't be instanced because billboard can only appear as the last LOD.",
                                 prefab);
                    return;
                }
            }
        const MinMaxBounds box = transform ? GatherLODBounds(*group, *transform) : MinMaxBounds();
        if (!box.IsValid()) {
            ReportPrefab("The tree %s couldn't be instanced because bounds could not be determined.", prefab);
            return;
        }
        record.bounds = box.ToAABB();
        record.lodGroup = PPtr<LODGroup>(group->GetInstanceID());
        kind = kPrototypeLODGroup;
    } else {
        Mesh* mesh = filter ? Resolve<Mesh>(filter->GetSharedMesh().GetInstanceID()) : nullptr;
        if (!mesh || !renderer) {
            ReportPrefab("The tree %s couldn't be instanced because the prefab contains no valid mesh renderer.",
                         prefab);
            return;
        }
        const dynamic_array<PPtr<Material>>& sources = renderer->GetMaterials();
        if (!MaterialsUsable(sources, prefab))
            return;
        // Nothing can be placed or sized from bounds that are not numbers.
        if (!IsFinite(mesh->GetBounds().m_Center) || !IsFinite(mesh->GetBounds().m_Extent)) {
            ReportPrefab("The tree %s couldn't be instanced because bounds could not be determined.", prefab);
            return;
        }
        record.mesh = PPtr<Mesh>(mesh->GetInstanceID());
        const size_t count = sources.size();
        record.materials.resize_initialized(count, PPtr<Material>());
        record.billboardMaterials.resize_initialized(count, PPtr<Material>());
        record.colors.resize_initialized(count, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
        record.halfOverCutoff.resize_initialized(count, 1.0f);
        for (size_t i = 0; i < count; ++i)
            if (!record.SetMaterial(int(i), *Resolve<Material>(sources[i].GetInstanceID())))
                ReportPrefab("The tree %s must use the Nature/Soft Occlusion shader. Otherwise billboarding/lighting "
                             "will not work correctly.",
                             prefab);
        record.bounds = mesh->GetBounds();
        const Vector3f c = record.bounds.m_Center;
        const Vector3f e = record.bounds.m_Extent;
        record.treeHeight = 2.0f * e.y;
        record.treeVisibleHeight = c.y + e.y;
        record.treeWidth = 1.9f * std::max(std::max(std::fabs(c.x + e.x), std::fabs(c.x - e.x)),
                                           std::max(std::fabs(c.z + e.z), std::fabs(c.z - e.z)));
        // A flat mesh has no aspect to keep.
        record.treeAspectRatio = record.treeHeight != 0.0f ? record.treeWidth / record.treeHeight : 0.0f;
        record.bendFactor = bendFactor;
        kind = kPrototypeSingleMesh;
    }
    record.scale = ignorePrefabScale || !transform ? Vector3f(1.0f, 1.0f, 1.0f) : transform->GetLossyScale();
    ScaleBounds(record.bounds, record.scale);
    record.kind = kind;
}
