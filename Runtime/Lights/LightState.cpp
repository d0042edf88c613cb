#include "Runtime/Lights/LightState.h"

#include "Runtime/Culling/PerObjectLights.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/ActiveColorSpace.h"
#include "Runtime/Foundation/Math/GammaConversion.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Lights/LightClamp.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture.h"

#include <cmath>
#include <new>

namespace {
const float kPi = 3.14159265358979323846f;

void SetVector(float* out, float x, float y, float z, float w)
{
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = w;
}

void SetSpotValues(LightState& state, float spotAngle)
{
    const float half = (0.5f * spotAngle / 360.0f) * 2.0f * kPi;
    state.spotCotangent = std::cos(half) / std::sin(half);
    state.spotSecant = 1.0f / std::cos(half);
}
} // namespace

LightState::LightState()
{
    localToWorld.SetIdentity();
    worldToLocal.SetIdentity();
}

LightState::LightState(const LightState& source)
    : ownerID(source.ownerID), m_Color(source.m_Color), m_CullingMask(source.m_CullingMask), m_Type(source.m_Type),
      m_Intensity(source.m_Intensity), m_Range(source.m_Range), m_SpotAngle(source.m_SpotAngle),
      m_CookieSize(source.m_CookieSize), spotCotangent(source.spotCotangent), spotSecant(source.spotSecant),
      m_RenderMode(source.m_RenderMode), m_Lightmapping(source.m_Lightmapping), hasCookie(source.hasCookie),
      m_DrawHalo(source.m_DrawHalo), m_ActuallyLightmapped(source.m_ActuallyLightmapped), m_Flare(source.m_Flare),
      m_Cookie(source.m_Cookie), m_Shadows(source.m_Shadows), shaderData(source.shaderData),
      linearColor(source.linearColor), localToWorld(source.localToWorld), worldToLocal(source.worldToLocal),
      commandBuffers(source.commandBuffers)
{
}

LightState::~LightState() = default;

LightState* LightState::Create()
{
    void* block = AllocateWithLabel(sizeof(LightState), kMemVertexData, 16, "", __LINE__);
    return new (block) LightState();
}

LightState* LightState::CreateCopy(const LightState& source)
{
    void* block = AllocateWithLabel(sizeof(LightState), kMemVertexData, 16, "", __LINE__);
    return new (block) LightState(source);
}

void LightState::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    this->~LightState();
    FreeWithLabel(this, kMemVertexData);
}

void LightState::CheckConsistency()
{
    // A reference to a missing object or to another class resolves to null: no rule applies, nothing binds.
    if (const Texture* cookie = m_Cookie.Resolve()) {
        const bool isCube = IsDerivedFrom(*cookie, Cubemap::kClassID);
        if ((m_Type == kLightPoint) != isCube) {
            m_Cookie = nullptr;
        } else if (m_Type == kLightSpot && cookie->GetWidth() != cookie->GetHeight()) {
            ReportMessage("Spotlight cookies must be square (width and height must be equal)", 0, "", __LINE__,
                          kReportError, ownerID);
            m_Cookie = nullptr;
        }
    }
    if (m_Type < kLightSpot || m_Type > kLightArea)
        m_Type = m_Type < kLightSpot ? kLightSpot : kLightArea;
    if (m_Lightmapping != kLightmappingRealtimeOnly && m_Lightmapping != kLightmappingAuto &&
        m_Lightmapping != kLightmappingBakedOnly)
        m_Lightmapping = kLightmappingBakedOnly;
    m_Range = LightValueAtLeast(m_Range, 0.0f);
    m_SpotAngle = ClampLightValue(m_SpotAngle, 1.0f, 179.0f);
    m_CookieSize = LightValueAtLeast(m_CookieSize, 0.0f);
    m_Shadows.m_Bias = ClampLightValue(m_Shadows.m_Bias, 0.0f, 10.0f);
    m_Shadows.m_NormalBias = ClampLightValue(m_Shadows.m_NormalBias, 0.0f, 3.0f);
    const float nearest = 0.01f * m_Range < 0.1f ? 0.01f * m_Range : 0.1f;
    m_Shadows.m_NearPlane = ClampLightValue(m_Shadows.m_NearPlane, nearest, 10.0f);
}

void LightState::Precalc()
{
    hasCookie = m_Cookie.Resolve() != nullptr;
    const float i = m_Intensity;
    linearColor = ColorRGBAf(GammaToLinearSpace(m_Color.r * i), GammaToLinearSpace(m_Color.g * i),
                             GammaToLinearSpace(m_Color.b * i), m_Color.a * i);
    SetSpotValues(*this, m_SpotAngle);
    SetupLightShaderData(*this);
}

void LightState::Reset()
{
    m_Shadows = ShadowSettings();
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_Intensity = 1.0f;
    m_Type = kLightPoint;
    m_Range = 10.0f;
    m_SpotAngle = 30.0f;
    m_CookieSize = 10.0f;
    SetSpotValues(*this, m_SpotAngle);
    m_Lightmapping = kLightmappingBakedOnly;
    m_CullingMask = 0xFFFFFFFFu;
    m_RenderMode = 0;
    hasCookie = false;
    m_DrawHalo = false;
    linearColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
}

void LightState::UpdateTransform(const Transform& transform)
{
    localToWorld = transform.GetLocalToWorldMatrixNoScale();
    worldToLocal = transform.GetWorldToLocalMatrixNoScale();
}

void LightState::ClearCommandBuffers()
{
    commandBuffers.RemoveAll();
}

void SetupLightShaderData(LightState& state)
{
    LightShaderData& data = state.shaderData;
    data.type = static_cast<float>(state.m_Type);
    const Vector3f position = state.GetWorldPosition();
    const Vector3f forward = state.GetForward();
    const float attenuation = state.m_Range != 0.0f ? 25.0f / (state.m_Range * state.m_Range) : 0.0f;
    switch (state.m_Type) {
    case kLightSpot:
        SetVector(data.position, position.x, position.y, position.z, 1.0f);
        SetVector(data.spotDirection, forward.x, forward.y, forward.z, 0.0f);
        data.spotAngle = state.m_SpotAngle;
        data.quadraticAttenuation = attenuation;
        break;
    case kLightDirectional:
        SetVector(data.position, forward.x, forward.y, forward.z, 0.0f);
        SetVector(data.spotDirection, 1.0f, 0.0f, 0.0f, 0.0f);
        data.spotAngle = -1.0f;
        data.quadraticAttenuation = 0.0f;
        break;
    case kLightPoint:
        SetVector(data.position, position.x, position.y, position.z, 1.0f);
        SetVector(data.spotDirection, 1.0f, 0.0f, 0.0f, 0.0f);
        data.spotAngle = -1.0f;
        data.quadraticAttenuation = attenuation;
        break;
    case kLightArea:
        break;
    default:
        ReportMessage("Unsupported light type", 0, "", __LINE__, kReportError, state.ownerID);
        break;
    }
    const float i = state.m_Intensity;
    ColorRGBAf color(state.m_Color.r * i, state.m_Color.g * i, state.m_Color.b * i, state.m_Color.a * i);
    if (GetActiveColorSpace() == kLinearColorSpace) {
        color.r = GammaToLinearSpace(color.r);
        color.g = GammaToLinearSpace(color.g);
        color.b = GammaToLinearSpace(color.b);
    }
    SetVector(data.color, color.r, color.g, color.b, color.a);
    data.range = state.m_Range;
}

bool IsLightValidToRender(const LightState& state)
{
    if (state.m_Type == kLightSpot)
        return !(state.m_Range < 0.001f || state.m_SpotAngle < 0.001f);
    if (state.m_Type == kLightPoint)
        return !(state.m_Range < 1e-8f);
    return true;
}

float CalculateLightAttenuation(float squaredDistance, float range)
{
    return LightAttenuation(squaredDistance, range * range);
}

float LightRenderModeImportanceBias(int renderMode)
{
    if (renderMode == 1)
        return 1000.0f;
    if (renderMode == 2)
        return -1000.0f;
    return 0.0f;
}
