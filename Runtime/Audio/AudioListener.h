#pragma once

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Vector3f.h"

// An engine vector as the kit takes it (the same axes).
AudioKit::Vector ToKitVector(const Vector3f& v);
// The time manager's inverse frame time (1 without one or with a zero frame): velocities from position deltas.
float AudioInverseDeltaTime();

// Velocity update modes of listeners (and sources): automatic resolves to fixed when a body moves the game
// object, else dynamic.
enum AudioVelocityUpdateMode : int
{
    kVelocityUpdateModeAuto = 0,
    kVelocityUpdateModeFixed = 1,
    kVelocityUpdateModeDynamic = 2,
};

// The ear of the scene (class ID 81). While enabled it is in the audio manager's listener registry; the one
// enabled last is the active listener. Each update hands its position, velocity and orientation to the kit's
// listener 0, and the filters of its game object act on everything that plays through the listener groups.
class AudioListener : public AudioBehaviour
{
public:
    static constexpr int kClassID = 81;

    AudioListener(int label, ObjectCreationMode mode) : AudioBehaviour(label, mode) { m_WorldToLocal.SetIdentity(); }

    int GetClassIDVirtual() const override { return kClassID; }
    // From the audio manager: the frame's update in dynamic mode, the fixed step's in fixed mode.
    void Update() override;
    void FixedUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    void Update3DAttributes();
    // Puts the DSPs of the game object's filters at the head of the listener group's chain.
    void ApplyFilters();
    void ReleaseFilterDSPs();

    int GetVelocityUpdateMode() const { return m_VelocityUpdateMode; }
    void SetVelocityUpdateMode(int mode) { m_VelocityUpdateMode = mode; }
    // The transform's world-to-local matrix at the last 3D update, for spatializers.
    const Matrix4x4f& GetWorldToLocalMatrix() const { return m_WorldToLocal; }
    const Vector3f& GetLastPosition() const { return m_LastPosition; }

    static void RegisterClass();
    static void InitializeClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        AudioBehaviour::Transfer(transfer);
    }

private:
    // Replaces the automatic mode by the one the game object calls for.
    int ResolveVelocityUpdateMode();

    Vector3f m_LastPosition = Vector3f(0, 0, 0);
    int m_VelocityUpdateMode = kVelocityUpdateModeAuto;
    Matrix4x4f m_WorldToLocal;
};
