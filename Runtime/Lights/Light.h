#pragma once

#include "Runtime/Lights/LightState.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/OwnedListNode.h"

#include <cstdint>

class Light;

// The lights that are enabled on active game objects, in the order they were last enabled; light culling walks it.
using LightListNode = OwnedListNode<Light>;
class LightRegistry
{
public:
    LightRegistry();
    LightRegistry(const LightRegistry&) = delete;
    LightRegistry& operator=(const LightRegistry&) = delete;

    LightListNode& GetHead() { return m_Head; }
    bool IsEmpty() const { return m_Head.next == &m_Head; }
    size_t GetCount() const;
    // Links at the tail (unlinking first when linked).
    void Add(LightListNode& node) { node.InsertBefore(m_Head); }

    // Calls visit(Light&) for each light in registry order.
    template <typename Visit> void ForEach(Visit&& visit)
    {
        for (LightListNode* node = m_Head.next; node != &m_Head; node = node->next)
            visit(*node->owner);
    }

    // The lights of the type whose culling mask has the layer's bit, in registry order.
    template <typename Output> void GetLights(int type, int layer, Output& out);

private:
    LightListNode m_Head;
};

// The process-wide registry; null before start-up made it and after shutdown. The render settings' class
// initialisation makes it and their clean-up frees it (a light never outlives the class registry).
LightRegistry* GetLightRegistry();
void CreateLightRegistry();
void DestroyLightRegistry();

// Makes a game object a light source (class ID 108). Its parameters live in a shared LightState; every change
// copies the state first while anybody else holds it.
class Light : public Behaviour
{
public:
    static constexpr int kClassID = 108;
    static constexpr int kLayoutVersion = 6;

    Light(int label, ObjectCreationMode mode);
    ~Light() override;

    int GetClassIDVirtual() const override { return kClassID; }
    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(int mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void PrepareForDeletion() override;

    static void RegisterClass();
    static void InitializeClass();
    static void CleanupClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    // The state for reading; valid until the light changes or dies (hold a reference past that).
    const LightState& GetState() const { return *m_State; }
    // The state, private to the light: a copy while anybody else holds it.
    LightState& GetWritableState();
    // Recomputes the derived values, then the halo and flare entries.
    void Precalc();
    void UpdateHalo();
    void UpdateFlare();

    int GetType() const { return m_State->m_Type; }
    void SetType(int type);
    const ColorRGBAf& GetColor() const { return m_State->m_Color; }
    void SetColor(const ColorRGBAf& color);
    float GetIntensity() const { return m_State->m_Intensity; }
    void SetIntensity(float intensity);
    float GetRange() const { return m_State->m_Range; }
    void SetRange(float range);
    float GetSpotAngle() const { return m_State->m_SpotAngle; }
    void SetSpotAngle(float angle);
    float GetCookieSize() const { return m_State->m_CookieSize; }
    void SetCookieSize(float size);
    Texture* GetCookie() const;
    void SetCookie(Texture* cookie);
    Flare* GetFlare() const;
    void SetFlare(Flare* flare);
    int GetFlareInstanceID() const { return m_State->m_Flare.GetInstanceID(); }
    // The flare of the instance ID (none when it is not a flare).
    void SetFlareByInstanceID(int instanceID);
    int GetShadows() const { return m_State->m_Shadows.m_Type; }
    void SetShadows(int type);
    bool GetActuallyLightmapped() const { return m_State->m_ActuallyLightmapped; }
    void SetActuallyLightmapped(bool lightmapped);
    int GetRenderMode() const { return m_State->m_RenderMode; }
    void SetRenderMode(int mode);
    uint32_t GetCullingMask() const { return m_State->m_CullingMask; }
    void SetCullingMask(uint32_t mask);
    float GetShadowStrength() const { return m_State->m_Shadows.m_Strength; }
    void SetShadowStrength(float strength);
    float GetShadowBias() const { return m_State->m_Shadows.m_Bias; }
    void SetShadowBias(float bias);
    float GetShadowNormalBias() const { return m_State->m_Shadows.m_NormalBias; }
    void SetShadowNormalBias(float bias);
    float GetShadowNearPlane() const { return m_State->m_Shadows.m_NearPlane; }
    void SetShadowNearPlane(float nearPlane);
    int GetLightmapping() const { return m_State->m_Lightmapping; }
    float GetBounceIntensity() const { return m_BounceIntensity; }
    void SetBounceIntensity(float intensity) { m_BounceIntensity = intensity; }

    bool IsInRegistry() const { return m_RegistryNode.IsLinked(); }
    int GetHaloHandle() const { return m_HaloHandle; }
    int GetFlareHandle() const { return m_FlareHandle; }

private:
    LightListNode m_RegistryNode;
    LightState* m_State = nullptr;
    float m_BounceIntensity = 1.0f;
    int32_t m_HaloHandle = 0;
    int32_t m_FlareHandle = -1;
};

void RegisterLightClassCallbacks();

// The flare manager's calls a light makes, installed by the flare classes' start-up; without them a light keeps no
// flare entry and its flare reference resolves to nothing.
struct LightFlareHooks
{
    // The flare asset of an instance ID, null for none or another class; the ID of an asset.
    Flare* (*resolve)(int instanceID);
    int (*instanceID)(const Flare& flare);
    int (*add)();
    void (*update)(int handle, Flare& flare, const Vector3f& position, bool directional, float brightness,
                   const ColorRGBAf& color, float fadeSpeed, uint32_t ignoreLayers);
    void (*remove)(int handle);
};
void SetLightFlareHooks(const LightFlareHooks* hooks);

template <typename Output> void LightRegistry::GetLights(int type, int layer, Output& out)
{
    ForEach([&](Light& light) {
        const LightState& state = light.GetState();
        if (state.m_Type == type && layer >= 0 && layer < 32 && (state.m_CullingMask & (1u << layer)))
            out.push_back(&light);
    });
}
