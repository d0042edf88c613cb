#pragma once

#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Lights/StoredFields.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/Material.h"

#include <cstdint>

class RenderNodeSource;

// What one draw of the projector needs: the matrices from world space to its texture space, to its distance over
// the far plane, to its 0..1 depth between the planes and to its clip space, and its material's passes.
struct ProjectorData
{
    Matrix4x4f projectorMatrix;
    Matrix4x4f distanceMatrix;
    Matrix4x4f clipMatrix;
    Matrix4x4f worldToClip;
    Material* material = nullptr;
    int subShaderIndex = 0;
    int passCount = 0;
};

// Casts its material onto what the camera sees inside its frustum (class ID 119). It draws through a render-queue
// hook, entered in the camera render list at its material's queue while the behaviour is in its managers.
class Projector : public Behaviour
{
public:
    static constexpr int kClassID = 119;
    static constexpr int kLayoutVersion = 2;
    // Projectors draw after the opaque geometry: a material at the geometry queue draws here instead.
    static constexpr int kDefaultQueue = 2501;

    Projector(int label, ObjectCreationMode mode);
    ~Projector() override;

    int GetClassIDVirtual() const override { return kClassID; }
    void Reset() override;
    void CheckConsistency() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    void ComputeProjectorData(ProjectorData& data) const;
    void Render(const CullResults& results, ShaderPassContext& context);
    void DrawReceiver(RenderNodeSource& receiver, const ProjectorData& data, ShaderPassContext& context) const;
    // The queue the hook entered at (-1 while it is not in the list).
    int GetHookQueue() const { return m_HookQueue; }

    float m_NearClipPlane = 0.1f;
    float m_FarClipPlane = 100.0f;
    float m_FieldOfView = 60.0f;
    float m_AspectRatio = 1.0f;
    bool m_Orthographic = false;
    float m_OrthographicSize = 10.0f;
    uint32_t m_IgnoreLayers = 0;
    PPtr<Material> m_Material;

private:
    // The hook the camera render list holds: one per projector.
    class Hook : public RenderQueueHook
    {
    public:
        explicit Hook(Projector& owner) : m_Owner(owner) {}
        void Render(const CullResults& results, ShaderPassContext& context) override
        {
            m_Owner.Render(results, context);
        }

    private:
        Projector& m_Owner;
    };

    Hook m_Hook{*this};
    int m_HookQueue = -1;
};

void RegisterProjectorClassCallbacks();
// Internal calls of OrbelEngine.Projector: its planes, angle, aspect, size and ignored layers (kept consistent as
// they are set) and its material.
void RegisterProjectorScriptBindings();

template <typename TransferFunction> void Projector::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(kLayoutVersion);
    transfer.Transfer(m_NearClipPlane, "m_NearClipPlane", 2048);
    transfer.Transfer(m_FarClipPlane, "m_FarClipPlane", 2048);
    transfer.Transfer(m_FieldOfView, "m_FieldOfView", 2048);
    transfer.Transfer(m_AspectRatio, "m_AspectRatio");
    transfer.Transfer(m_Orthographic, "m_Orthographic");
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "m_OrthographicSize");
    transfer.Transfer(m_Material, "m_Material", 2048);
    StoredCullingMask ignoreLayers{m_IgnoreLayers};
    transfer.Transfer(ignoreLayers, "m_IgnoreLayers");
    if (TransferWritesInto(transfer))
        m_IgnoreLayers = ignoreLayers.m_Bits;
}
