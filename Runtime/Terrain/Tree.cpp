#include "Runtime/Terrain/Tree.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TimeManagerView.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/Billboards/BillboardRenderer.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Terrain/SpeedTreeLocalWind.h"
#include "Runtime/Terrain/Wind/WindZone.h"

#include <algorithm>
#include <limits>

namespace {
void OnTreeWillRenderObject(Component* component, int, MessageData&)
{
    static_cast<Tree*>(component)->OnWillRenderObject();
}

Renderer* RendererOf(const GameObject& object)
{
    return static_cast<Renderer*>(object.FindComponentDerivedFrom(Renderer::kClassID));
}

::Tree* TreeOf(const GameObject* object)
{
    return object ? static_cast<::Tree*>(object->FindComponentExactClass(::Tree::kClassID)) : nullptr;
}

// The first material asks for wind: a saved "_WindQuality" that is not 0.
bool MaterialAsksForWind(const Renderer& renderer)
{
    if (renderer.GetMaterialCount() < 1)
        return false;
    const Material* material = PPtr<Material>(renderer.GetMaterialInstanceID(0)).Resolve();
    if (!material)
        return false;
    const auto& floats = material->m_SavedProperties.m_Floats;
    const auto found = floats.find(FastPropertyName("_WindQuality"));
    return found != floats.end() && found->second != 0.0f;
}

// Visits the group's renderers, level by level, whose game object has a tree with this wind asset.
template <typename Visit> void ForEachWindTreeRenderer(const LODGroup& group, int assetID, Visit&& visit)
{
    for (const LOD& lod : group.GetLODs())
        for (const LODRenderer& entry : lod.renderers) {
            Renderer* renderer = entry.renderer.Resolve();
            ::Tree* tree = renderer ? TreeOf(renderer->GetGameObjectPtr()) : nullptr;
            if (tree && tree->m_SpeedTreeWindAsset.GetInstanceID() == assetID && !visit(*renderer, *tree))
                return;
        }
}
} // namespace

IMPLEMENT_OBJECT_TRANSFER_SLOTS(Tree)

void Tree::RegisterClass()
{
    RegisterDerivedClass<Tree, Component>("Tree", false);
}

void Tree::InitializeClass()
{
    // Tools that start no message handler leave the handler out.
    if (GetMessageHandler())
        RegisterMessageCallback(kClassID, kOnWillRenderObject, &OnTreeWillRenderObject, 0);
}

void RegisterTreeClassCallbacks()
{
    RegisterClassCallbacks(Tree::kClassID, &Tree::RegisterClass, &Tree::InitializeClass, nullptr, nullptr);
    RegisterClassCallbacks(SpeedTreeWindAsset::kClassID, &SpeedTreeWindAsset::RegisterClass, nullptr, nullptr, nullptr);
}

void Tree::Reset()
{
    Component::Reset();
    m_SpeedTreeWindAsset = nullptr;
    m_LastWindUpdateTime = -1.0f;
    m_Timers.Reset();
}

void Tree::WillDestroyComponent()
{
    if (GameObject* gameObject = GetGameObjectPtr())
        if (auto* mesh = static_cast<MeshRenderer*>(gameObject->FindComponentExactClass(MeshRenderer::kClassID))) {
            mesh->ClearPropertyBlock();
            mesh->SetSpeedTreeWind(false);
        }
    if (SpeedTreeLocalWindManager* manager = SpeedTreeLocalWindManager::Get())
        manager->ReleaseLocalWind(m_LocalWind);
    m_LocalWind = nullptr;
}

bool Tree::UpdateSpeedTreeWind(SpeedTreeWindAsset& asset)
{
    GameObject* gameObject = GetGameObjectPtr();
    Renderer* renderer = gameObject ? RendererOf(*gameObject) : nullptr;
    if (!renderer)
        return false;
    const bool billboard = renderer->GetClassIDVirtual() == BillboardRenderer::kClassID;
    if (!MaterialAsksForWind(*renderer)) {
        m_LastWindUpdateTime = -1.0f;
        renderer->ClearPropertyBlock();
        return false;
    }

    // All levels of one tree object share the wind of its first mesh level with the same asset.
    const LODGroup* group = renderer->GetLODGroup();
    const int assetID = m_SpeedTreeWindAsset.GetInstanceID();
    ::Tree* source = this;
    if (group)
        ForEachWindTreeRenderer(*group, assetID, [&](Renderer& level, ::Tree& tree) {
            if (level.GetClassIDVirtual() != MeshRenderer::kClassID)
                return true;
            source = &tree;
            return false;
        });
    Renderer* sourceRenderer = source == this ? renderer : RendererOf(*source->GetGameObjectPtr());
    if (!sourceRenderer)
        return false;

    const float now = float(GetTimeManager().GetCurTime());
    if (now != source->m_LastWindUpdateTime) {
        AABB bounds = renderer->GetWorldAABB();
        if (group) {
            constexpr float kInfinity = std::numeric_limits<float>::infinity();
            Vector3f low(kInfinity, kInfinity, kInfinity);
            Vector3f high(-kInfinity, -kInfinity, -kInfinity);
            ForEachWindTreeRenderer(*group, assetID, [&](Renderer& level, ::Tree&) {
                const AABB box = level.GetWorldAABB();
                const Vector3f boxLow = box.GetMin();
                const Vector3f boxHigh = box.GetMax();
                low = Vector3f(std::min(low.x, boxLow.x), std::min(low.y, boxLow.y), std::min(low.z, boxLow.z));
                high = Vector3f(std::max(high.x, boxHigh.x), std::max(high.y, boxHigh.y), std::max(high.z, boxHigh.z));
                return true;
            });
            const bool lowEmpty = low.x == kInfinity && low.y == kInfinity && low.z == kInfinity;
            const bool highEmpty = high.x == -kInfinity && high.y == -kInfinity && high.z == -kInfinity;
            if (!lowEmpty && !highEmpty)
                bounds = AABB((low + high) * 0.5f, (high - low) * 0.5f);
        }
        const bool billboardLayout = source == this && billboard;
        SpeedTreeLocalWindManager* manager = SpeedTreeLocalWindManager::Get();
        const SpeedTreeWind* wind =
            manager ? manager->RequestWindAndAdvanceTimers(source->m_Timers, source->m_LocalWind, bounds, asset)
                    : nullptr;
        ShaderPropertySheet& sheet = sourceRenderer->GetOrCreatePropertyBlock();
        PrepareWindProperties(sheet, billboardLayout);
        FillWindProperties(sheet, billboardLayout, wind, source->m_Timers);
        source->m_LastWindUpdateTime = now;
    }

    const ShaderPropertySheet* shared = sourceRenderer->GetPropertyBlock();
    if (!shared)
        return false;
    if (source != this) {
        if (renderer->GetClassIDVirtual() == MeshRenderer::kClassID) {
            renderer->SetPropertyBlock(*shared);
        } else if (billboard) {
            ShaderPropertySheet& own = renderer->GetOrCreatePropertyBlock();
            CopyBillboardWindProperties(own, *shared);
            own.ComputeHash();
        }
    }
    if (billboard)
        static_cast<BillboardRenderer*>(renderer)->SetWindClock(source->m_Timers.m_Clocks[0]);
    return GetWindEnabled(*shared) == 1.0f;
}

void Tree::OnWillRenderObject()
{
    GameObject* gameObject = GetGameObjectPtr();
    Renderer* renderer =
        gameObject ? static_cast<Renderer*>(gameObject->FindComponentDerivedFrom(Renderer::kClassID)) : nullptr;
    if (!renderer)
        return;
    bool active = false;
    if (SpeedTreeWindAsset* asset = m_SpeedTreeWindAsset.Resolve()) {
        active = UpdateSpeedTreeWind(*asset);
    } else {
        const WindZoneList* zones = WindZoneList::Get();
        Vector4f force = zones ? zones->ComputeWindForce(renderer->GetWorldAABB()) : Vector4f(0, 0, 0, 0);
        ShaderPropertySheet& sheet = renderer->GetOrCreatePropertyBlock();
        sheet.Clear(true);
        const Transform* transform = gameObject->QueryTransform();
        if (transform && (force.x != 0.0f || force.y != 0.0f || force.z != 0.0f || force.w != 0.0f)) {
            const Vector3f local = transform->InverseTransformDirection(Vector3f(force.x, force.y, force.z));
            force = Vector4f(local.x, local.y, local.z, force.w);
        }
        sheet.SetVector(FastPropertyName("_Wind"), force);
        sheet.ComputeHash();
    }
    if (IsDerivedFrom(*renderer, MeshRenderer::kClassID))
        static_cast<MeshRenderer*>(renderer)->SetSpeedTreeWind(active);
}
