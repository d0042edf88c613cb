#include "Runtime/Lights/ReflectionProbe.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/Lights/ReflectionProbeRegistry.h"
#include "Runtime/Lights/StoredFields.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TimeManagerView.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <cmath>

namespace {
Texture* ResolveTexture(int instanceID)
{
    return PPtr<Texture>(instanceID).Resolve();
}

// Without a device nothing is known to be unsupported.
bool IsDefaultHDRRenderTextureFormatSupported()
{
    const GfxDevice* device = GetGfxDevice();
    if (!device)
        return true;
    const int format = device->GetDefaultHDRRTFormat();
    return format >= 0 && format < kRenderTextureFormatCount && GetGpuCaps().supportsRenderTextureFormat[format];
}
} // namespace

ReflectionProbe::ReflectionProbe(int label, ObjectCreationMode mode) : Behaviour(label, mode)
{
}

ReflectionProbe::~ReflectionProbe()
{
    DestroyRealtimeTexture();
}

void ReflectionProbe::Reset()
{
    Behaviour::Reset();
    m_Type = kReflectionProbeCube;
    m_Mode = kReflectionProbeBaked;
    m_RefreshMode = kRefreshOnAwake;
    m_TimeSlicingMode = 0;
    m_Resolution = 128;
    m_UpdateFrequency = 0;
    m_Importance = 1;
    m_BoxSize = Vector3f(10.0f, 10.0f, 10.0f);
    m_BoxOffset = Vector3f();
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_ShadowDistance = 100.0f;
    m_ClearFlags = 1;
    m_BackGroundColor = ColorRGBAf(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f);
    m_CullingMask = 0xFFFFFFFFu;
    m_IntensityMultiplier = 1.0f;
    m_BlendDistance = 1.0f;
    m_HDR = true;
    m_BoxProjection = false;
    m_RenderDynamicObjects = false;
    m_UseOcclusionCulling = true;
    m_RenderID = -1;
}

void ReflectionProbe::CheckConsistency()
{
    Behaviour::CheckConsistency();
    // Written so that a value that is not a number takes the bound.
    m_Resolution = std::max(m_Resolution, 2);
    m_UpdateFrequency = std::max(m_UpdateFrequency, 0);
    if (!(m_NearClip > 0.01f))
        m_NearClip = 0.01f;
    if (!(m_ShadowDistance >= 0.0f))
        m_ShadowDistance = 0.0f;
    if (!(m_FarClip > m_NearClip + 0.00001f))
        m_FarClip = m_NearClip + 0.00001f;
    if (!(m_IntensityMultiplier >= 0.0f))
        m_IntensityMultiplier = 0.0f;
    if (!(m_BlendDistance >= 0.0f))
        m_BlendDistance = 0.0f;
}

void ReflectionProbe::AwakeAfterLoad(int mode)
{
    Behaviour::AwakeAfterLoad(mode);
    if (m_RefreshMode != kRefreshViaScripting)
        SetDirty();
    if (m_Mode == kReflectionProbeRealtime && m_HDR && !IsDefaultHDRRenderTextureFormatSupported()) {
        ReportMessage("HDR Render Texture not supported, disabling HDR on reflection probe.", 0, "", __LINE__,
                      kReportWarning, GetInstanceID());
        m_HDR = false;
    }
}

void ReflectionProbe::AddToManager()
{
    if (ReflectionProbeRegistry* registry = GetReflectionProbeRegistry())
        registry->AddProbe(*this);
    SetDirty();
}

void ReflectionProbe::RemoveFromManager()
{
    if (ReflectionProbeRegistry* registry = GetReflectionProbeRegistry())
        registry->RemoveProbe(*this);
    DestroyRealtimeTexture();
    m_InFlight = nullptr;
}

void ReflectionProbe::DestroyRealtimeTexture()
{
    if (m_RealtimeTexture) {
        if (const auto destroy = GetReflectionProbeCaptureFunctions().destroyTexture)
            destroy(m_RealtimeTexture);
        m_RealtimeTexture = nullptr;
    }
    m_RealtimeTextureValid = false;
}

void ReflectionProbe::SetDirty()
{
    m_Dirty = true;
    ReflectionProbeRegistry* registry = GetReflectionProbeRegistry();
    if (m_Mode == kReflectionProbeRealtime && registry && registry->HasProbe(*this))
        registry->AddJob({this, 63, 3});
}

void ReflectionProbe::SetMode(int mode)
{
    if (mode == m_Mode)
        return;
    m_Mode = mode;
    SetDirty();
}

void ReflectionProbe::SetRefreshMode(int mode)
{
    if (mode == m_RefreshMode)
        return;
    m_RefreshMode = mode;
    SetDirty();
}

void ReflectionProbe::SetBakedTexture(int instanceID)
{
    if (instanceID == m_BakedTexture)
        return;
    m_BakedTexture = instanceID;
    SetDirty();
    if (ReflectionProbeRegistry* registry = GetReflectionProbeRegistry(); registry && m_RegistryIndex != -1)
        registry->UpdateProbeData(*this, m_RegistryIndex);
}

void ReflectionProbe::SetCustomBakedTexture(int instanceID)
{
    if (instanceID == m_CustomBakedTexture)
        return;
    m_CustomBakedTexture = instanceID;
    SetDirty();
    if (ReflectionProbeRegistry* registry = GetReflectionProbeRegistry(); registry && m_RegistryIndex != -1)
        registry->UpdateProbeData(*this, m_RegistryIndex);
}

Texture* ReflectionProbe::GetTexture() const
{
    switch (m_Mode) {
    case kReflectionProbeBaked:
        return ResolveTexture(m_BakedTexture);
    case kReflectionProbeRealtime:
        if (m_RealtimeTexture && m_RealtimeTextureValid)
            return m_RealtimeTexture;
        return GetBlackCubeTexture();
    case kReflectionProbeCustom:
        return ResolveTexture(m_CustomBakedTexture);
    default:
        // Asked every frame by the registry: one error per probe and mode, not one per frame.
        ReportMessageOnce(EngineString(FormatString("Unknown probe mode: %d", m_Mode).c_str()), kReportError,
                          GetInstanceID());
        return nullptr;
    }
}

Vector3f ReflectionProbe::GetPosition() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject ? gameObject->QueryTransform() : nullptr;
    return transform ? transform->GetPosition() : Vector3f();
}

Vector3f ReflectionProbe::GetExtents() const
{
    return Vector3f(std::fabs(m_BoxSize.x), std::fabs(m_BoxSize.y), std::fabs(m_BoxSize.z)) * 0.5f;
}

AABB ReflectionProbe::GetWorldBounds() const
{
    return AABB(GetPosition() + m_BoxOffset, GetExtents());
}

Vector4f ReflectionProbe::GetHDRDecodeValues() const
{
    return GetTextureHDRDecodeValues(GetTexture(), m_IntensityMultiplier);
}

int ReflectionProbe::RenderProbe(int timeSlicingMode, int targetTextureID)
{
    if (m_RenderInProgress)
        return m_RenderID;
    m_TargetTexture = targetTextureID;
    m_RenderInProgress = false;
    m_InFlight = nullptr;
    if (timeSlicingMode == 2) {
        SetDirty();
    } else if (ReflectionProbeRegistry* registry = GetReflectionProbeRegistry();
               registry && registry->HasProbe(*this)) {
        if (timeSlicingMode == 1)
            for (int face = 0; face < 6; ++face)
                registry->AddJob({this, 1 << face, 0});
        else
            registry->AddJob({this, 63, 0});
        registry->AddJob({this, 63, 1});
        registry->AddJob({this, 63, 2});
        m_RenderInProgress = true;
    }
    m_RenderID = GetTimeManager().GetFrameCount();
    return m_RenderID;
}

// ---- Serialization ----

template <typename TransferFunction> void ReflectionProbe::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(kLayoutVersion);
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_RefreshMode, "m_RefreshMode");
    transfer.Transfer(m_TimeSlicingMode, "m_TimeSlicingMode");
    transfer.Transfer(m_Resolution, "m_Resolution");
    transfer.Transfer(m_UpdateFrequency, "m_UpdateFrequency");
    transfer.Transfer(m_Importance, "m_Importance");
    transfer.Transfer(m_BoxSize, "m_BoxSize");
    transfer.Transfer(m_BoxOffset, "m_BoxOffset");
    transfer.Transfer(m_NearClip, "m_NearClip");
    transfer.Transfer(m_FarClip, "m_FarClip");
    transfer.Transfer(m_ShadowDistance, "m_ShadowDistance");
    transfer.Transfer(m_ClearFlags, "m_ClearFlags");
    transfer.Transfer(m_BackGroundColor, "m_BackGroundColor");
    StoredCullingMask cullingMask{m_CullingMask};
    transfer.Transfer(cullingMask, "m_CullingMask");
    transfer.Transfer(m_IntensityMultiplier, "m_IntensityMultiplier");
    transfer.Transfer(m_BlendDistance, "m_BlendDistance");
    transfer.Transfer(m_HDR, "m_HDR");
    transfer.Transfer(m_BoxProjection, "m_BoxProjection");
    transfer.Transfer(m_RenderDynamicObjects, "m_RenderDynamicObjects");
    transfer.Transfer(m_UseOcclusionCulling, "m_UseOcclusionCulling");
    transfer.Align();
    StoredTextureReference custom{m_CustomBakedTexture};
    transfer.Transfer(custom, "m_CustomBakedTexture");
    StoredTextureReference baked{m_BakedTexture};
    transfer.Transfer(baked, "m_BakedTexture");
    if (TransferWritesInto(transfer)) {
        m_CullingMask = cullingMask.m_Bits;
        m_CustomBakedTexture = custom.instanceID;
        m_BakedTexture = baked.instanceID;
    }
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(ReflectionProbe)

void ReflectionProbe::RegisterClass()
{
    RegisterDerivedClass<ReflectionProbe, Behaviour>("ReflectionProbe", false);
}

void RegisterReflectionProbeClassCallbacks()
{
    RegisterClassCallbacks(ReflectionProbe::kClassID, &ReflectionProbe::RegisterClass, nullptr, nullptr, nullptr);
}
