#pragma once

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/ColorRGBAf.h"
#include "Runtime/Foundation/Math/Vector4f.h"
#include "Runtime/Objects/Behaviour.h"

#include <cstdint>

class Texture;
class RenderTexture;
struct ReflectionProbeRenderTextures;

enum ReflectionProbeType
{
    kReflectionProbeCube = 0,
    kReflectionProbeCard = 1
};
enum ReflectionProbeMode
{
    kReflectionProbeBaked = 0,
    kReflectionProbeRealtime = 1,
    kReflectionProbeCustom = 2
};
enum ReflectionProbeRefreshMode
{
    kRefreshOnAwake = 0,
    kRefreshEveryFrame = 1,
    kRefreshViaScripting = 2
};

// Captures the surroundings of a point for reflections (class ID 215). While enabled and active it is in the
// reflection probe registry, which turns it into shading data for the renderers its box touches.
class ReflectionProbe : public Behaviour
{
public:
    static constexpr int kClassID = 215;
    static constexpr int kLayoutVersion = 2;

    ReflectionProbe(int label, ObjectCreationMode mode);
    ~ReflectionProbe() override;

    int GetClassIDVirtual() const override { return kClassID; }
    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(int mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    // Marks the probe for a new real-time render; a registered real-time probe gets a whole render at once.
    void SetDirty();
    void SetMode(int mode);
    void SetRefreshMode(int mode);
    void SetBakedTexture(int instanceID);
    void SetCustomBakedTexture(int instanceID);
    void SetResolution(int resolution) { m_Resolution = resolution; }
    void SetTimeSlicingMode(int mode) { m_TimeSlicingMode = mode; }

    // The texture the probe shades with, or null (an unknown mode logs an error).
    Texture* GetTexture() const;
    AABB GetWorldBounds() const;
    Vector3f GetExtents() const;
    Vector3f GetPosition() const;
    Vector4f GetHDRDecodeValues() const;

    // Schedules a real-time render (slicing mode, destination texture or 0) and gives its ID.
    int RenderProbe(int timeSlicingMode, int targetTextureID);
    bool IsFinishedRendering(int renderID) const { return m_LastFinishedFrame >= renderID; }

    int m_Type = kReflectionProbeCube;
    int m_Mode = kReflectionProbeBaked;
    int m_RefreshMode = kRefreshOnAwake;
    int m_TimeSlicingMode = 0;
    int m_Resolution = 128;
    int m_UpdateFrequency = 0;
    int m_Importance = 1;
    Vector3f m_BoxSize = Vector3f(10.0f, 10.0f, 10.0f);
    Vector3f m_BoxOffset;
    float m_NearClip = 0.3f;
    float m_FarClip = 1000.0f;
    float m_ShadowDistance = 100.0f;
    uint32_t m_ClearFlags = 1;
    ColorRGBAf m_BackGroundColor = ColorRGBAf(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f);
    uint32_t m_CullingMask = 0xFFFFFFFFu;
    float m_IntensityMultiplier = 1.0f;
    float m_BlendDistance = 1.0f;
    bool m_HDR = true;
    bool m_BoxProjection = false;
    bool m_RenderDynamicObjects = false;
    bool m_UseOcclusionCulling = true;
    int m_CustomBakedTexture = 0;
    int m_BakedTexture = 0;

    // Run-time state, owned by the registry's real-time rendering.
    int32_t m_RegistryIndex = -1;
    bool m_Dirty = true;
    bool m_RenderInProgress = false;
    int32_t m_LastFinishedFrame = -9999;
    int32_t m_RenderID = -1;
    RenderTexture* m_RealtimeTexture = nullptr;
    bool m_RealtimeTextureValid = false;
    ReflectionProbeRenderTextures* m_InFlight = nullptr;
    int m_TargetTexture = 0;

private:
    void DestroyRealtimeTexture();
};

void RegisterReflectionProbeClassCallbacks();
