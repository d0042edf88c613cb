#pragma once

#include "Runtime/Animation/Assets/Avatar.h"
#include "Runtime/Animation/Assets/RuntimeAnimatorController.h"
#include "Runtime/Animation/Director/DirectorPlayer.h"
#include "Runtime/Objects/PPtr.h"

#include <cstdint>

enum AnimatorCullingMode : int32_t
{
    kCullNothing = 0,
    // While no watched renderer is visible: state machines and root motion run, IK and write-back do not.
    kCullWriteBack = 1,
    // While no watched renderer is visible nothing is updated.
    kCullEverything = 2,
};

enum AnimatorUpdateMode : int32_t
{
    kUpdateNormal = 0,
    // Fixed time step, run with the fixed update.
    kUpdateAnimatePhysics = 1,
    kUpdateUnscaledTime = 2,
};

enum AnimatorRecorderMode : int32_t
{
    kRecorderOff = 0,
    kRecorderPlayback = 1,
    kRecorderRecording = 2,
};

// Animates a game object hierarchy from a controller through an avatar (class ID 95). It plays its controller as
// a playable graph, which is why it is a DirectorPlayer.
class Animator : public DirectorPlayer
{
public:
    static constexpr int kClassID = 95;
    // Layout 2 stored a boolean "m_AnimatePhysics" where layout 3 stores the update mode.
    static constexpr int kLayoutVersion = 3;

    Animator(int label, ObjectCreationMode mode) : DirectorPlayer(label, mode) {}

    int GetClassIDVirtual() const override { return kClassID; }
    // The binding choices a user makes once stay: velocity blending and constant-clip sampling.
    void Reset() override;
    int32_t GetTimeUpdateMode() const override;
    void SelectUpdatePhase() override;

    PPtr<Avatar> GetAvatarReference() const { return m_Avatar; }
    PPtr<RuntimeAnimatorController> GetControllerReference() const { return m_Controller; }
    int32_t GetCullingMode() const { return m_CullingMode; }
    int32_t GetUpdateMode() const { return m_UpdateMode; }
    bool GetApplyRootMotion() const { return m_ApplyRootMotion; }
    bool GetLinearVelocityBlending() const { return m_LinearVelocityBlending; }
    bool GetHasTransformHierarchy() const { return m_HasTransformHierarchy; }
    bool GetAllowConstantClipSamplingOptimization() const { return m_AllowConstantClipSamplingOptimization; }
    float GetSpeed() const { return m_Speed; }
    bool GetLogWarnings() const { return m_LogWarnings; }
    bool GetFireEvents() const { return m_FireEvents; }
    bool IsVisible() const { return m_Visible; }
    int32_t GetRecorderMode() const { return m_RecorderMode; }

    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

private:
    // The meta flag every stored boolean of the Animator carries.
    static constexpr uint32_t kToggleMetaFlags = 0x800000;

    bool m_Visible = false;
    int32_t m_CullingMode = kCullNothing;
    int32_t m_UpdateMode = kUpdateNormal;
    PPtr<Avatar> m_Avatar;
    PPtr<RuntimeAnimatorController> m_Controller;
    bool m_ApplyRootMotion = false;
    bool m_LinearVelocityBlending = false;
    float m_Speed = 1.0f;
    bool m_LogWarnings = true;
    bool m_FireEvents = true;
    int32_t m_RecorderMode = kRecorderOff;
    bool m_AllowConstantClipSamplingOptimization = true;
    bool m_HasTransformHierarchy = true;
};

template <typename TransferFunction> void Animator::Transfer(TransferFunction& transfer)
{
    DirectorPlayer::Transfer(transfer);
    transfer.SetVersion(kLayoutVersion);
    transfer.Transfer(m_Avatar, "m_Avatar");
    transfer.Transfer(m_Controller, "m_Controller");
    transfer.Transfer(m_CullingMode, "m_CullingMode");
    transfer.Transfer(m_UpdateMode, "m_UpdateMode");
    if (transfer.IsStoredVersionAtMost(kLayoutVersion - 1)) {
        bool animatePhysics = false;
        transfer.Transfer(animatePhysics, "m_AnimatePhysics");
        m_UpdateMode = animatePhysics ? kUpdateAnimatePhysics : kUpdateNormal;
    }
    transfer.Transfer(m_ApplyRootMotion, "m_ApplyRootMotion", kToggleMetaFlags);
    transfer.Transfer(m_LinearVelocityBlending, "m_LinearVelocityBlending", kToggleMetaFlags);
    transfer.Align();
    transfer.Transfer(m_HasTransformHierarchy, "m_HasTransformHierarchy", kToggleMetaFlags);
    transfer.Transfer(m_AllowConstantClipSamplingOptimization, "m_AllowConstantClipSamplingOptimization",
                      kToggleMetaFlags);
    transfer.Align();
}
