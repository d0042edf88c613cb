#include "Runtime/Lights/Light.h"
#include "Runtime/Lights/StoredFields.h"

#include "Runtime/Foundation/Math/ActiveColorSpace.h"
#include "Runtime/Foundation/Math/GammaConversion.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Lights/LightAnimationBinding.h"
#include "Runtime/Lights/LightClamp.h"
#include "Runtime/Lights/RenderSettings.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentMessage.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialize/ColorSerializeTraits.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"
#include "Runtime/Textures/Texture.h"

#include <type_traits>

namespace {
LightRegistry* g_LightRegistry = nullptr;
const LightFlareHooks* g_LightFlareHooks = nullptr;
// Layers 1 and 2 never hide a light's flare.
constexpr uint32_t kFlareIgnoreLayers = 6;

// Stored references typed by name: no flare class exists in this player, and the names stay the same whatever
// classes a program registers.
struct LightFlareReference
{
    int instanceID = 0;
    static const char* GetTypeString() { return "PPtr<Flare>"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferPPtr(instanceID);
    }
};

Transform* FindLightTransform(const Light& light)
{
    const GameObject* gameObject = light.GetGameObjectPtr();
    return gameObject ? gameObject->QueryTransform() : nullptr;
}

void OnLightTransformChanged(Component* component, int, MessageData&)
{
    auto* light = static_cast<Light*>(component);
    if (!light->IsAddedToManager())
        return;
    if (const Transform* transform = FindLightTransform(*light))
        light->GetWritableState().UpdateTransform(*transform);
    light->Precalc();
}
} // namespace

// ---- Registry ----

LightRegistry::LightRegistry()
{
    m_Head.previous = &m_Head;
    m_Head.next = &m_Head;
}

size_t LightRegistry::GetCount() const
{
    size_t count = 0;
    for (const LightListNode* node = m_Head.next; node != &m_Head; node = node->next)
        ++count;
    return count;
}

LightRegistry* GetLightRegistry()
{
    return g_LightRegistry;
}

void CreateLightRegistry()
{
    if (!g_LightRegistry)
        g_LightRegistry = NewWithLabel<LightRegistry>(kMemRenderer);
}

void DestroyLightRegistry()
{
    if (!g_LightRegistry)
        return;
    // Lights still linked keep no pointer into the freed head.
    while (!g_LightRegistry->IsEmpty())
        g_LightRegistry->GetHead().next->Unlink();
    DeleteWithLabel(g_LightRegistry, kMemRenderer);
    g_LightRegistry = nullptr;
}

// ---- Light ----

Light::Light(int label, ObjectCreationMode mode) : Behaviour(label, mode), m_State(LightState::Create())
{
    m_RegistryNode.owner = this;
}

Light::~Light()
{
    CheckNotLinkedOnBatchDeleteThread(m_RegistryNode.IsLinked(), "A light was still in the light registry when the "
                                                                 "deletion thread destroyed it");
    m_RegistryNode.Unlink();
    if (m_State)
        m_State->Release();
}

LightState& Light::GetWritableState()
{
    if (m_State->GetRefCount() != 1) {
        LightState* copy = LightState::CreateCopy(*m_State);
        m_State->Release();
        m_State = copy;
    }
    return *m_State;
}

void Light::Precalc()
{
    GetWritableState().Precalc();
    UpdateHalo();
    UpdateFlare();
}

// No halo manager exists in this player: it gives no handle, so the light never holds one and there is nothing
// to remove.
void Light::UpdateHalo()
{
    m_HaloHandle = 0;
}

void SetLightFlareHooks(const LightFlareHooks* hooks)
{
    g_LightFlareHooks = hooks;
}

void Light::UpdateFlare()
{
    Flare* flare = GetFlare();
    const GameObject* gameObject = GetGameObjectPtr();
    if (!flare || !gameObject || !gameObject->IsActive() || !GetEnabled()) {
        if (m_FlareHandle != -1 && g_LightFlareHooks)
            g_LightFlareHooks->remove(m_FlareHandle);
        m_FlareHandle = -1;
        return;
    }
    const LightState& state = GetState();
    const bool directional = state.m_Type == kLightDirectional;
    Vector3f position;
    if (const Transform* transform = FindLightTransform(*this))
        position = directional ? transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)) : transform->GetPosition();
    if (m_FlareHandle == -1)
        m_FlareHandle = g_LightFlareHooks->add();
    const RenderSettings* settings = RenderSettings::Instance();
    const float strength = settings ? settings->GetFlareStrength() : 1.0f;
    const float fadeSpeed = settings ? settings->GetFlareFadeSpeed() : 3.0f;
    const ColorRGBAf& c = state.m_Color;
    const float i = state.m_Intensity;
    // The light's colour times its intensity in all four channels, as stored: no colour-space conversion.
    g_LightFlareHooks->update(m_FlareHandle, *flare, position, directional, strength,
                              ColorRGBAf(c.r * i, c.g * i, c.b * i, c.a * i), fadeSpeed, kFlareIgnoreLayers);
}

void Light::PrepareForDeletion()
{
    // The registry walk reads the state of every linked light; a light on its way out leaves it first.
    m_RegistryNode.Unlink();
    if (!m_State)
        return;
    m_State->ClearCommandBuffers();
    m_State->Release();
    m_State = nullptr;
}

void Light::AwakeAfterLoad(int mode)
{
    Behaviour::AwakeAfterLoad(mode);
    LightState& state = GetWritableState();
    state.ownerID = GetInstanceID();
    if ((mode & 1) == 0 && GetEnabled() && IsActive())
        if (const Transform* transform = FindLightTransform(*this))
            state.UpdateTransform(*transform);
    Precalc();
}

void Light::CheckConsistency()
{
    Behaviour::CheckConsistency();
    GetWritableState().CheckConsistency();
}

void Light::Reset()
{
    Behaviour::Reset();
    GetWritableState().Reset();
    m_BounceIntensity = 1.0f;
}

void Light::AddToManager()
{
    if (const Transform* transform = FindLightTransform(*this))
        GetWritableState().UpdateTransform(*transform);
    if (LightRegistry* registry = GetLightRegistry())
        registry->Add(m_RegistryNode);
    UpdateHalo();
    UpdateFlare();
}

void Light::RemoveFromManager()
{
    m_RegistryNode.Unlink();
    // Halo entries do not exist yet (see UpdateHalo): only that handle resets.
    m_HaloHandle = 0;
    if (m_FlareHandle != -1 && g_LightFlareHooks)
        g_LightFlareHooks->remove(m_FlareHandle);
    m_FlareHandle = -1;
}

// ---- Setters ----

void Light::SetType(int type)
{
    GetWritableState().m_Type = type;
    Precalc();
}

void Light::SetColor(const ColorRGBAf& color)
{
    GetWritableState().m_Color = color;
    Precalc();
}

void Light::SetIntensity(float intensity)
{
    GetWritableState().m_Intensity = ClampLightValue(intensity, 0.0f, 8.0f);
    Precalc();
}

void Light::SetRange(float range)
{
    GetWritableState().m_Range = LightValueAtLeast(range, 0.0f);
    Precalc();
}

void Light::SetSpotAngle(float angle)
{
    GetWritableState().m_SpotAngle = angle;
    CheckConsistency();
    Precalc();
}

void Light::SetCookieSize(float size)
{
    GetWritableState().m_CookieSize = size;
    CheckConsistency();
    Precalc();
}

Texture* Light::GetCookie() const
{
    return m_State->m_Cookie.Resolve();
}

void Light::SetCookie(Texture* cookie)
{
    // The same cookie again changes nothing, so the state is not copied.
    if (m_State->m_Cookie.Resolve() == cookie)
        return;
    GetWritableState().m_Cookie = cookie;
    CheckConsistency();
    Precalc();
}

Flare* Light::GetFlare() const
{
    return g_LightFlareHooks ? g_LightFlareHooks->resolve(m_State->m_Flare.GetInstanceID()) : nullptr;
}

void Light::SetFlare(Flare* flare)
{
    if (GetFlare() == flare)
        return;
    const int instanceID = flare && g_LightFlareHooks ? g_LightFlareHooks->instanceID(*flare) : 0;
    GetWritableState().m_Flare.SetInstanceID(instanceID);
    const GameObject* gameObject = GetGameObjectPtr();
    if (GetEnabled() && gameObject && gameObject->IsActive())
        UpdateFlare();
}

void Light::SetFlareByInstanceID(int instanceID)
{
    SetFlare(g_LightFlareHooks && instanceID != 0 ? g_LightFlareHooks->resolve(instanceID) : nullptr);
}

void Light::SetShadows(int type)
{
    GetWritableState().m_Shadows.m_Type = type;
}

void Light::SetActuallyLightmapped(bool lightmapped)
{
    if (m_State->m_ActuallyLightmapped == lightmapped)
        return;
    GetWritableState().m_ActuallyLightmapped = lightmapped;
}

void Light::SetRenderMode(int mode)
{
    GetWritableState().m_RenderMode = mode;
}

void Light::SetCullingMask(uint32_t mask)
{
    GetWritableState().m_CullingMask = mask;
}

void Light::SetShadowStrength(float strength)
{
    GetWritableState().m_Shadows.m_Strength = strength;
}

void Light::SetShadowBias(float bias)
{
    GetWritableState().m_Shadows.m_Bias = bias;
}

void Light::SetShadowNormalBias(float bias)
{
    GetWritableState().m_Shadows.m_NormalBias = bias;
}

void Light::SetShadowNearPlane(float nearPlane)
{
    GetWritableState().m_Shadows.m_NearPlane = nearPlane;
}

// ---- Serialization ----

template <typename TransferFunction> void Light::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(kLayoutVersion);
    // Writers and the type-tree builder only read the fields: a state shared with culling is not copied for them.
    const bool writes = TransferWritesInto(transfer);
    LightState& state = writes ? GetWritableState() : *m_State;
    transfer.Transfer(state.m_Type, "m_Type", 0x800);
    transfer.Transfer(state.m_Color, "m_Color", 0x800);
    transfer.Transfer(state.m_Intensity, "m_Intensity");
    transfer.Transfer(state.m_Range, "m_Range", 0x800);
    transfer.Transfer(state.m_SpotAngle, "m_SpotAngle", 0x800);
    // Before version 3 the cookie size was twice the spot angle.
    const bool cookieSizeStored = !transfer.IsStoredVersionAtMost(2);
    if (cookieSizeStored)
        transfer.Transfer(state.m_CookieSize, "m_CookieSize");
    else
        state.m_CookieSize = 2.0f * state.m_SpotAngle;
    transfer.Transfer(state.m_Shadows, "m_Shadows");
    StoredTextureReference cookie{state.m_Cookie.GetInstanceID()};
    transfer.Transfer(cookie, "m_Cookie");
    transfer.Transfer(state.m_DrawHalo, "m_DrawHalo", 0x800);
    transfer.Transfer(state.m_ActuallyLightmapped, "m_ActuallyLightmapped", 0x800001);
    transfer.Align();
    LightFlareReference flare{state.m_Flare.GetInstanceID()};
    transfer.Transfer(flare, "m_Flare");
    transfer.Transfer(state.m_RenderMode, "m_RenderMode");
    StoredCullingMask cullingMask{state.m_CullingMask};
    transfer.Transfer(cullingMask, "m_CullingMask");
    transfer.Transfer(state.m_Lightmapping, "m_Lightmapping");
    transfer.Transfer(m_BounceIntensity, "m_BounceIntensity");
    if (writes) {
        state.m_Cookie.SetInstanceID(cookie.instanceID);
        state.m_Flare.SetInstanceID(flare.instanceID);
        state.m_CullingMask = cullingMask.m_Bits;
    }
    // Before version 6 intensities were stored at half strength in gamma space.
    if (transfer.IsStoredVersionAtMost(5)) {
        state.m_Intensity *= 2.0f;
        if (GetActiveColorSpace() == kLinearColorSpace)
            state.m_Intensity = LinearToGammaSpace(state.m_Intensity);
    }
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(Light)

// ---- Class ----

void Light::RegisterClass()
{
    RegisterDerivedClass<Light, Behaviour>("Light", false);
}

void Light::InitializeClass()
{
    // Outside the message registration window (tools that start no handler) the handler is left out.
    if (GetMessageHandler())
        RegisterMessageCallback(kClassID, kOnTransformChanged, &OnLightTransformChanged, 0);
    RegisterRenamedField("Light", "m_BounceIntensity", "m_IndirectIntensity");
    // Curves animate the light's properties through its handler; without the animation module nothing animates.
    if (AnimationModuleInterface* animation = GetAnimationModuleInterface())
        animation->RegisterCustomBinding(kClassID, kLightBindingIndex, &GetLightBindingHandler());
}

void Light::CleanupClass()
{
    // No animation binding was made, so there is none to free.
}

void RegisterLightClassCallbacks()
{
    RegisterClassCallbacks(Light::kClassID, &Light::RegisterClass, &Light::InitializeClass, nullptr,
                           &Light::CleanupClass);
}
