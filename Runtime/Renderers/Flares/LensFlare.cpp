#include "Runtime/Renderers/Flares/LensFlare.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Lights/StoredFields.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentMessage.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/Flares/Flare.h"
#include "Runtime/Renderers/Flares/FlareManager.h"
#include "Runtime/Serialize/ColorSerializeTraits.h"

namespace {
// Stored flare references typed by name, as the light's are.
struct StoredFlareReference
{
    int instanceID = 0;
    static const char* GetTypeString() { return "PPtr<Flare>"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferPPtr(instanceID);
    }
};

void OnLensFlareTransformChanged(Component* component, int, MessageData&)
{
    auto* flare = static_cast<LensFlare*>(component);
    if (flare->GetHandle() != -1)
        flare->UpdateFlare();
}

Camera* FindLayerCamera(const Component& component)
{
    const GameObject* gameObject = component.GetGameObjectPtr();
    Component* camera = gameObject ? gameObject->FindComponentExactClass(Camera::kClassID) : nullptr;
    return static_cast<Camera*>(camera);
}
} // namespace

LensFlare::LensFlare(int label, ObjectCreationMode mode) : Behaviour(label, mode)
{
}

void LensFlare::Reset()
{
    Behaviour::Reset();
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 0.0f);
    m_Brightness = 1.0f;
    m_FadeSpeed = 3.0f;
    m_IgnoreLayers = 6;
    m_Directional = false;
}

void LensFlare::AwakeAfterLoad(int mode)
{
    Behaviour::AwakeAfterLoad(mode);
    if ((mode & 1) == 0 && m_Handle != -1)
        UpdateFlare();
}

void LensFlare::AddToManager()
{
    m_Handle = FlareManager::Get().AddFlare();
    UpdateFlare();
}

void LensFlare::RemoveFromManager()
{
    if (m_Handle != -1)
        FlareManager::Get().DeleteFlare(m_Handle);
    m_Handle = -1;
}

Flare* LensFlare::GetFlare() const
{
    return PPtr<Flare>(m_FlareID).Resolve();
}

void LensFlare::SetFlare(Flare* flare)
{
    m_FlareID = flare ? flare->GetInstanceID() : 0;
    if (m_Handle != -1)
        UpdateFlare();
}

void LensFlare::SetBrightness(float brightness)
{
    m_Brightness = brightness;
    if (m_Handle != -1)
        UpdateFlare();
}

void LensFlare::SetFadeSpeed(float speed)
{
    m_FadeSpeed = speed;
    if (m_Handle != -1)
        UpdateFlare();
}

void LensFlare::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    if (m_Handle != -1)
        UpdateFlare();
}

void LensFlare::UpdateFlare()
{
    if (m_Handle == -1)
        return;
    Vector3f position;
    const GameObject* gameObject = GetGameObjectPtr();
    if (const Transform* transform = gameObject ? gameObject->QueryTransform() : nullptr)
        position = m_Directional ? transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)) : transform->GetPosition();
    FlareManager::Get().UpdateFlare(m_Handle, GetFlare(), position, m_Directional, m_Brightness, m_Color, m_FadeSpeed,
                                    m_IgnoreLayers);
}

template <typename TransferFunction> void LensFlare::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    StoredFlareReference flare{m_FlareID};
    transfer.Transfer(flare, "m_Flare", 0x800);
    transfer.Transfer(m_Color, "m_Color", 0x800);
    transfer.Transfer(m_Brightness, "m_Brightness");
    transfer.Transfer(m_FadeSpeed, "m_FadeSpeed");
    StoredCullingMask ignore{m_IgnoreLayers};
    transfer.Transfer(ignore, "m_IgnoreLayers");
    transfer.Transfer(m_Directional, "m_Directional");
    transfer.Align();
    if (TransferWritesInto(transfer)) {
        m_FlareID = flare.instanceID;
        m_IgnoreLayers = ignore.m_Bits;
    }
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(LensFlare)

void LensFlare::RegisterClass()
{
    RegisterDerivedClass<LensFlare, Behaviour>("LensFlare", false);
}

void LensFlare::InitializeClass()
{
    if (GetMessageHandler())
        RegisterMessageCallback(kClassID, kOnTransformChanged, &OnLensFlareTransformChanged, 0);
}

void FlareLayer::AddToManager()
{
    if (Camera* camera = FindLayerCamera(*this))
        FlareManager::Get().AddCamera(*camera);
}

void FlareLayer::RemoveFromManager()
{
    if (Camera* camera = FindLayerCamera(*this))
        FlareManager::Get().RemoveCamera(*camera);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(FlareLayer)

void FlareLayer::RegisterClass()
{
    RegisterDerivedClass<FlareLayer, Behaviour>("FlareLayer", false);
}
