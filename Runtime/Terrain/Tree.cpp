#include "Runtime/Terrain/Tree.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Terrain/Wind/WindZone.h"

namespace {
void OnTreeWillRenderObject(Component* component, int, MessageData&)
{
    static_cast<Tree*>(component)->OnWillRenderObject();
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

bool Tree::UpdateSpeedTreeWind(SpeedTreeWindAsset&)
{
    return false;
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
