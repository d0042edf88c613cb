#pragma once

#include "Runtime/CommandBuffer/CommandBufferLists.h"
#include "Runtime/Foundation/Math/ColorRGBAf.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Objects/PPtr.h"

#include <atomic>
#include <cstdint>

class Flare;
class Texture;
class Transform;

// Light types as stored.
enum LightType
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2,
    kLightArea = 3,
};

// Bits of m_Lightmapping: exactly one is set.
enum LightmappingMode
{
    kLightmappingRealtimeOnly = 1,
    kLightmappingAuto = 2,
    kLightmappingBakedOnly = 4,
};

// Shadow parameters of a light, stored as "ShadowSettings".
struct ShadowSettings
{
    int32_t m_Type = 0;
    int32_t m_Resolution = -1;
    float m_Strength = 1.0f;
    float m_Bias = 0.05f;
    float m_NormalBias = 0.4f;
    float m_NearPlane = 0.2f;

    static const char* GetTypeString() { return "ShadowSettings"; }
    static constexpr bool kMayHoldReferences = false;
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Type, "m_Type", 0x800);
        transfer.Transfer(m_Resolution, "m_Resolution");
        transfer.Transfer(m_Strength, "m_Strength");
        transfer.Transfer(m_Bias, "m_Bias");
        transfer.Transfer(m_NormalBias, "m_NormalBias");
        transfer.Transfer(m_NearPlane, "m_NearPlane");
    }
};

// Sixteen floats shaders read per light: position (or direction), spot direction, colour, then range, quadratic
// attenuation, spot angle (-1 unless spot) and type.
struct LightShaderData
{
    float position[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float spotDirection[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    float color[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float range = 0.0f;
    float quadraticAttenuation = 0.0f;
    float spotAngle = 0.0f;
    float type = 1.0f;
};
static_assert(sizeof(LightShaderData) == 16 * sizeof(float), "shaders read sixteen packed floats");

// A light's parameters, shared by count with culling results and render jobs. Writers go through
// Light::GetWritableState, which copies the state while anybody else holds it, so holders never see a change.
class LightState
{
public:
    LightState();
    // A private copy with a count of 1.
    LightState(const LightState& source);
    LightState& operator=(const LightState&) = delete;

    // Made and freed with the label "VertexData", alignment 16.
    static LightState* Create();
    static LightState* CreateCopy(const LightState& source);

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last reference destroys the state, on whatever thread drops it.
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    // Instance ID of the owning light (0 until it awakes after load); the object of messages about the light.
    int32_t ownerID = 0;
    ColorRGBAf m_Color;
    uint32_t m_CullingMask = 0xFFFFFFFFu;
    int32_t m_Type = kLightPoint;
    float m_Intensity = 1.0f;
    float m_Range = 10.0f;
    float m_SpotAngle = 30.0f;
    float m_CookieSize = 10.0f;
    // cot and 1 / cos of half the spot angle.
    float spotCotangent = 0.0f;
    float spotSecant = 0.0f;
    int32_t m_RenderMode = 0;
    int32_t m_Lightmapping = kLightmappingBakedOnly;
    bool hasCookie = false;
    bool m_DrawHalo = false;
    bool m_ActuallyLightmapped = false;
    PPtr<Flare> m_Flare;
    PPtr<Texture> m_Cookie;
    ShadowSettings m_Shadows;
    LightShaderData shaderData;
    // Colour times intensity in linear space, whatever the active colour space.
    ColorRGBAf linearColor;
    // Position and rotation of the light's transform without scale, and its inverse.
    Matrix4x4f localToWorld;
    Matrix4x4f worldToLocal;

    // Enforces the valid ranges and the cookie rules; reports a spot cookie that is not square.
    void CheckConsistency();
    // Derived values: cookie flag, linear colour, spot cotangent and secant, then the shader data.
    void Precalc();
    // The defaults; leaves the lightmapped flag, the cookie and the flare alone.
    void Reset();
    void UpdateTransform(const Transform& transform);
    // Empties the light's command-buffer lists, dropping their references.
    void ClearCommandBuffers();
    // One list per light event; a copied state holds copies of the buffers.
    CommandBufferLists commandBuffers{kLightCommandBufferEventCount};

    Vector3f GetWorldPosition() const { return localToWorld.GetPosition(); }
    Vector3f GetForward() const { return localToWorld.GetAxisZ(); }

private:
    ~LightState();

    std::atomic<int32_t> m_RefCount{1};
};

// Shader values of a light.
void SetupLightShaderData(LightState& state);
// False for lights that can light nothing.
bool IsLightValidToRender(const LightState& state);
// 1 / (1 + 25 / range² x d²).
float CalculateLightAttenuation(float squaredDistance, float range);
// 0 auto, +1000 important, -1000 not important.
float LightRenderModeImportanceBias(int renderMode);
