#pragma once

#include "Runtime/Foundation/Containers/IntrusiveList.h"
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Physics2D/Box2DBackend.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Serialize/MathSerializeTraits.h"

#include <limits>

class b2Body;
class b2Joint;
class Joint2D;

// Clamping of the joints' settings: NaN fails both tests and becomes the lower end.
inline float ClampJoint2DValue(float value, float low, float high)
{
    if (!(value >= low))
        return low;
    return value > high ? high : value;
}

// The link by which the manager keeps a joint with a finite break force or torque in its breakable list.
struct Joint2DBreakNode : IntrusiveListNode
{
    Joint2D* joint = nullptr;
};

// Base of the 2D joints (class ID 230, abstract): ties the Rigidbody2D on its game object to a connected body,
// or to the world's ground body, through one library joint, and breaks past its force or torque.
class Joint2D : public Behaviour
{
public:
    static constexpr int kClassID = 230;
    static constexpr int kLayoutVersion = 4;
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();
    // Reaction queries below this step read zero.
    static constexpr float kMinTimeStep = 0.0001f;

    Joint2D(int label, ObjectCreationMode mode);
    ~Joint2D() override;

    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(DeactivateOperation operation) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    static void RegisterClass();
    // The earlier stored name of the collision flag.
    static void InitializeClass();
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    // Builds the library joint from the fields, ending in FinishCreate.
    virtual void CreateJoint() = 0;
    // Kinds that keep a saved reference angle drop it with forget.
    virtual void DestroyJoint(bool forget);
    virtual bool SwapsBodies() const { return false; }
    virtual bool SupportsConnectedBody() const { return true; }
    void ReCreate(bool forget);

    b2Joint* GetJoint() const { return m_Joint; }
    Joint2DBreakNode& GetBreakNode() { return m_BreakNode; }
    Rigidbody2D* GetConnectedBody() const;
    void SetConnectedBody(Rigidbody2D* body);
    bool GetEnableCollision() const { return m_EnableCollision; }
    void SetEnableCollision(bool enable);
    float GetBreakForce() const { return m_BreakForce; }
    void SetBreakForce(float force);
    float GetBreakTorque() const { return m_BreakTorque; }
    void SetBreakTorque(float torque);
    bool IsBreakable() const { return m_BreakForce != kInfinity || m_BreakTorque != kInfinity; }
    // Zero without a library joint or for a step under kMinTimeStep.
    Vector2f GetReactionForce(float timeStep) const;
    float GetReactionTorque(float timeStep) const;
    // Whether the reaction for the step is past a limit.
    bool ShouldBreak(float timeStep) const;
    // The rule: the force's length past a finite break force, else the torque (signed) past a finite torque.
    static bool BreaksUnder(const Vector2f& force, float torque, float breakForce, float breakTorque);

protected:
    // The game object exists and is active, and so is the connected one when it resolves.
    bool CanCreate() const;
    // Game object active and joint enabled.
    bool IsLive() const;
    // The library bodies, made on demand; the own one is null without a Rigidbody2D.
    b2Body* OwnBody() const;
    b2Body* ConnectedLibraryBody() const;
    // The creation checks: game objects active, both library bodies there and not the same one (reported).
    bool BeginCreate(b2Body*& own, b2Body*& connected) const;
    // The common creation step: bodies, collide flag and user data into the description, then the library joint.
    void FinishCreate(Physics2DJointDesc& desc, b2Body* own, b2Body* connected);
    void ReportWarning(const char* format, const char* name) const;
    // The library motor's torque or force for the step; 0 without a library joint or for a step under kMinTimeStep.
    float MotorOutput(float timeStep) const;
    // Body B's angular velocity less body A's (radians per second); 0 without a library joint.
    float RelativeAngularSpeed() const;
    bool CreatedInPlay() const { return m_CreatedInPlay; }
    // The transform's lossy scale in x and y, (1, 1) without one.
    Vector2f OwnScale() const;

    PPtr<Rigidbody2D> m_ConnectedRigidBody;
    bool m_EnableCollision = false;
    float m_BreakForce = kInfinity;
    float m_BreakTorque = kInfinity;

private:
    void UpdateBreakableMembership();

    bool m_CreatedInPlay = false;
    int m_LastConnectedBody = 0;
    b2Joint* m_Joint = nullptr;
    Joint2DBreakNode m_BreakNode;
};

template <typename TransferFunction> void Joint2D::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(kLayoutVersion);
    const uint32_t connectedFlags = SupportsConnectedBody() ? 2048 : 1;
    transfer.Transfer(m_EnableCollision, "m_EnableCollision", connectedFlags);
    transfer.Align();
    transfer.Transfer(m_ConnectedRigidBody, "m_ConnectedRigidBody", connectedFlags);
    transfer.Transfer(m_BreakForce, "m_BreakForce", 1);
    transfer.Transfer(m_BreakTorque, "m_BreakTorque", 1);
}

// Base of the joints that pin an anchor on each body (class ID 229, abstract).
class AnchoredJoint2D : public Joint2D
{
public:
    static constexpr int kClassID = 229;

    AnchoredJoint2D(int label, ObjectCreationMode mode) : Joint2D(label, mode) {}

    int GetClassIDVirtual() const override { return kClassID; }
    void CheckConsistency() override;
    void Reset() override;
    static void RegisterClass();
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    const Vector2f& GetAnchor() const { return m_Anchor; }
    virtual void SetAnchor(const Vector2f& anchor);
    const Vector2f& GetConnectedAnchor() const { return m_ConnectedAnchor; }
    virtual void SetConnectedAnchor(const Vector2f& anchor);
    bool GetAutoConfigureConnectedAnchor() const { return m_AutoConfigureConnectedAnchor; }
    void SetAutoConfigureConnectedAnchor(bool autoConfigure);

protected:
    // The library's local anchors on the own and connected body (scaled); auto-configuration writes the
    // connected anchor back.
    void ComputeLibraryAnchors(b2Body& own, b2Body& connected, Vector2f& anchorA, Vector2f& anchorB);
    // The two anchors' world distance (the ground body is the identity).
    static float WorldAnchorDistance(const b2Body& own, const b2Body& connected, const Vector2f& anchorA,
                                     const Vector2f& anchorB);
    // A body's point in the world.
    static Vector2f WorldPoint(const b2Body& body, const Vector2f& local);
    Vector2f ConnectedScale() const;

    Vector2f m_Anchor;
    Vector2f m_ConnectedAnchor;
    bool m_AutoConfigureConnectedAnchor = true;
};

template <typename TransferFunction> void AnchoredJoint2D::Transfer(TransferFunction& transfer)
{
    Joint2D::Transfer(transfer);
    transfer.Transfer(m_AutoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor");
    transfer.Align();
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_ConnectedAnchor, "m_ConnectedAnchor");
    if (transfer.IsStoredVersionAtMost(3))
        m_AutoConfigureConnectedAnchor = false;
}
