#pragma once

#include "Platform/PhysicsKit/PhysicsKitJoints.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Physics/JointValues.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Serialize/MathSerializeTraits.h"

#include <limits>

class Transform;

// The base of the joints (class ID 57, abstract): ties the Rigidbody on its game object to a connected body or
// to the world by an anchor and an axis, from which the two local frames of the kit joint come (x along the axis,
// y along the normal). It owns the kit joint, whose user data points back at it, and hands broken joints to the
// physics manager's reports. Each kind makes its own kit joint in Create and maps its own fields to it.
class Joint : public Component
{
public:
    static constexpr int kClassID = 57;
    // Which parts of the two local frames to recompute.
    static constexpr int kRotationFrames = 1;
    static constexpr int kPositionFrames = 2;
    static constexpr int kAllFrames = 3;

    Joint(int label, ObjectCreationMode mode) : Component(label, mode) {}

    int GetClassIDVirtual() const override { return kClassID; }
    void PrepareForDeletion() override;
    void AwakeAfterLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(DeactivateOperation operation) override;
    static void RegisterClass();

    // Joint operations, after Component's.
    virtual void SetAxis(const Vector3f& axis);
    virtual void SetAnchor(const Vector3f& anchor);
    virtual void SetConnectedAnchor(const Vector3f& anchor);
    virtual void SetAutoConfigureConnectedAnchor(bool autoConfigure);
    virtual void SetEnableCollision(bool enable);
    // The anchor, axis and normal in world space; the kinds with a second axis replace it.
    virtual void CalculateGlobalHingeSpace(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const;
    // Makes the kit joint when there is none, applies the kind's settings, then ConnectBodies.
    virtual void Create() = 0;
    // Recomputes frames while the game object is active and the kit joint exists.
    virtual void UpdateFrames(int flags);

    // A body's instance ID or 0 for the world; the own body is refused (reported). Create runs again either way.
    void SetConnectedBody(int instanceID);
    void SetBreakForce(float force);
    void SetBreakTorque(float torque);
    void SetEnablePreprocessing(bool enable);
    // Force and torque of the kit constraint's last step; zero without a kit joint.
    void GetCurrentForces(Vector3f& linear, Vector3f& angular) const;
    // Pushes the shared constraint settings and the actors to the kit joint; with swap the own body is actor 1.
    void ConnectBodies(bool swap = false);
    void SetupAxes(int flags);
    // The connected anchor in world space; with autoConfigure it is first set from the anchor.
    Vector3f GetWorldConnectedAnchor(bool autoConfigure);

    PPtr<Rigidbody> GetConnectedBody() const { return m_ConnectedBody; }
    const Vector3f& GetAxis() const { return m_Axis; }
    const Vector3f& GetAnchor() const { return m_Anchor; }
    const Vector3f& GetConnectedAnchor() const { return m_ConnectedAnchor; }
    bool GetAutoConfigureConnectedAnchor() const { return m_AutoConfigureConnectedAnchor; }
    float GetBreakForce() const { return m_BreakForce; }
    float GetBreakTorque() const { return m_BreakTorque; }
    bool GetEnableCollision() const { return m_EnableCollision; }
    bool GetEnablePreprocessing() const { return m_EnablePreprocessing; }
    PxJoint* GetKitJoint() const { return m_Joint; }
    bool AreFramesDirty() const { return m_FramesDirty; }
    // The Rigidbody on the joint's own game object (exact class), or null.
    Rigidbody* GetOwnRigidbody() const;
    // The stored axis made unit; (1, 0, 0) for one too short or not finite.
    static Vector3f UnitAxis(const Vector3f& axis);

protected:
    // The actors a new kit joint ties: the own body's (made and in the scene) and the connected body's, null for
    // the world; false without an own body's actor or a running kit.
    bool PrepareActors(PxRigidActor*& own, PxRigidActor*& connected) const;
    // Makes the kit joint with the kit's creator (identity frames) when there is none; false while there is none.
    template <typename Creator> bool EnsureKitJoint(Creator create)
    {
        PxRigidActor* own = nullptr;
        PxRigidActor* connected = nullptr;
        if (!m_Joint && PrepareActors(own, connected))
            m_Joint = create(*GetDynamicsSDK(), own, PxTransform(), connected, PxTransform());
        return m_Joint != nullptr;
    }
    void ReleaseKitJoint();
    // Wakes both actors the kit joint ties, after a change of its limits, drives or flags.
    void WakeKitActors() const;

    // The stored groups around a kind's own fields.
    template <typename TransferFunction> void TransferConnection(TransferFunction& transfer, bool axis, bool anchors);
    template <typename TransferFunction> void TransferBreaking(TransferFunction& transfer);

    PxJoint* m_Joint = nullptr;
    bool m_AutoConfigureConnectedAnchor = true;
    Vector3f m_Anchor = Vector3f(0, 0, 0);
    Vector3f m_ConnectedAnchor = Vector3f(0, 0, 0);
    Vector3f m_Axis = Vector3f(1, 0, 0);
    bool m_FramesDirty = true;
    float m_BreakForce = std::numeric_limits<float>::infinity();
    float m_BreakTorque = std::numeric_limits<float>::infinity();
    bool m_EnableCollision = false;
    bool m_EnablePreprocessing = true;
    PPtr<Rigidbody> m_ConnectedBody;

private:
    // The connected body when its game object exists and is active (the kit ties it); otherwise the world.
    Rigidbody* AttachableConnectedBody() const;
};

template <typename TransferFunction> void Joint::TransferConnection(TransferFunction& transfer, bool axis, bool anchors)
{
    transfer.Transfer(m_ConnectedBody, "m_ConnectedBody", 2048);
    if (!anchors)
        return;
    transfer.Transfer(m_Anchor, "m_Anchor", 2048);
    if (axis)
        transfer.Transfer(m_Axis, "m_Axis", 2048);
    transfer.Transfer(m_AutoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor", 2048);
    transfer.Align();
    transfer.Transfer(m_ConnectedAnchor, "m_ConnectedAnchor", 2048);
}

template <typename TransferFunction> void Joint::TransferBreaking(TransferFunction& transfer)
{
    transfer.Transfer(m_BreakForce, "m_BreakForce");
    transfer.Transfer(m_BreakTorque, "m_BreakTorque");
    transfer.Transfer(m_EnableCollision, "m_EnableCollision");
    transfer.Transfer(m_EnablePreprocessing, "m_EnablePreprocessing");
}
