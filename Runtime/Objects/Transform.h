#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/EulerRotation.h"
#include "Runtime/Foundation/Math/Matrix3x3f.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/TransformKind.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/OwnedListNode.h"
#include "Runtime/Serialize/MathSerializeTraits.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

class Scene;
class GameObject;
class Transform;

// What an announced change touched; carried as the value of "OnTransformChanged".
enum TransformChangeBits : int
{
    kPositionChanged = 0x01,
    kRotationChanged = 0x02,
    kScaleChanged = 0x08,
    kParentChanged = 0x20,
    kInternalChange = 0x40,
    kSiblingOrderChanged = 0x80,
    kInheritedChange = 0x100, // the change came from an ancestor
    kPoseChanged = kPositionChanged | kRotationChanged | kScaleChanged,
};

// A change one transform's game object is still to hear of, with the bits "OnTransformChanged" carries.
struct TransformChangeNotice
{
    Transform* transform;
    int bits;
};

// Options of Transform::SetParent. Option 2 (the scripting API's "local values stay") has no bit of its own.
enum SetParentOption : int
{
    kParentKeepLocalPose = 0,
    kParentKeepWorldPose = 1,
    kParentNoNotification = 8,
};

// Link of a root transform in its scene's root list; the owner always points at the transform.
using TransformRootNode = OwnedListNode<Transform>;

using TransformPath = EngineString;

// The component that places a game object in the hierarchy (class ID 4): a pose relative to the parent, the
// parent and the ordered children. World values are computed on demand; the local-to-world matrix is cached
// per transform and invalidated for the whole subtree by every announced change. Main thread only.
class Transform : public Component
{
public:
    static constexpr int kClassID = 4;
    // Chains longer than this many invalid ancestors continue through CalculateLocalToWorldMatrixUpward.
    static constexpr int kMaxCachedChainAncestors = 30;
    // Path lookups nested deeper than this give null.
    static constexpr int kMaxFindDepth = 2000;

    Transform(int label, ObjectCreationMode mode);
    // Leaves the scene's root list; deletion has normally done that already.
    ~Transform() override;

    // Object and Component operations.
    void PrepareForDeletion() override;
    void AwakeAfterLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;
    int GetClassIDVirtual() const override { return kClassID; }
    uint32_t GetSupportedMessages() override;
    void SupportedMessagesChanged(uint32_t mask) override;

    // Local pose.
    const Vector3f& GetLocalPosition() const { return m_LocalPosition; }
    const Quaternionf& GetLocalRotation() const { return m_LocalRotation; }
    const Vector3f& GetLocalScale() const { return m_LocalScale; }
    int GetScaleKind() const { return m_ScaleKind; }
    // The local pose's storage, for writers that announce their changes themselves (legacy animation curves).
    Vector3f* GetLocalPositionAddress() { return &m_LocalPosition; }
    Quaternionf* GetLocalRotationAddress() { return &m_LocalRotation; }
    Vector3f* GetLocalScaleAddress() { return &m_LocalScale; }
    void SetLocalPosition(const Vector3f& position);
    void SetLocalRotation(const Quaternionf& rotation);
    void SetLocalRotationUnnormalized(const Quaternionf& rotation);
    void SetLocalScale(const Vector3f& scale);
    // Angles in degrees.
    void SetLocalEulerAngles(const Vector3f& degrees, RotationOrder order);
    Vector3f GetLocalEulerAngles(RotationOrder order) const;
    void SetLocalPositionRotationScale(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    // Silent writes: the change is only collected in the pending bits (see SendPendingChanges).
    void SetLocalPositionWithoutNotification(const Vector3f& position);
    void SetLocalRotationWithoutNotification(const Quaternionf& rotation);
    void SetLocalScaleWithoutNotification(const Vector3f& scale);
    void CopyPoseFrom(const Transform& other);
    // Angles in radians; the first axis is in the parent's space, the second in world space.
    void RotateAroundLocal(const Vector3f& axis, float angle);
    void RotateAround(const Vector3f& worldAxis, float angle);

    // World values; none of them uses the matrix cache.
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const;
    int GetPositionRotationAndKind(Vector3f& position, Quaternionf& rotation) const;
    Vector3f TransformPoint(const Vector3f& point) const;
    Vector3f TransformVector(const Vector3f& vector) const;
    Vector3f TransformDirection(const Vector3f& direction) const;
    Vector3f InverseTransformPoint(const Vector3f& point) const;
    Vector3f InverseTransformVector(const Vector3f& vector) const;
    Vector3f InverseTransformDirection(const Vector3f& direction) const;
    Matrix3x3f GetWorldRotationAndScale() const;
    Matrix3x3f GetWorldScaleMatrix3x3() const;
    Vector3f GetLossyScale() const;

    // World writes.
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void SetRotationUnnormalized(const Quaternionf& rotation);
    void SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
    void SetPositionAndRotationUnnormalized(const Vector3f& position, const Quaternionf& rotation);
    void SetPositionAndRotationWithoutNotification(const Vector3f& position, const Quaternionf& rotation);
    // No bits and no message: the caller announces 0x01 / 0x02 itself afterwards.
    void SetPositionWithoutNotification(const Vector3f& position);
    void SetRotationWithoutNotification(const Quaternionf& rotation);
    void SetWorldRotationAndScale(const Matrix3x3f& target);
    void SetPositionForLocalPoint(const Vector3f& worldPoint, const Vector3f& localPoint);
    Vector3f GetPositionForLocalPoint(const Vector3f& worldPoint, const Vector3f& localPoint) const;

    // Matrices. The local-to-world ones return the TransformKind.
    int CalculateLocalToWorldMatrix(Matrix4x4f& out);
    Matrix4x4f GetLocalToWorldMatrix();
    Matrix4x4f GetWorldToLocalMatrix() const;
    Matrix4x4f GetLocalToWorldMatrixNoScale() const;
    Matrix4x4f GetWorldToLocalMatrixNoScale() const;
    int GetWorldScaleMatrix(Matrix4x4f& out);
    bool IsMatrixCacheValid() const { return m_CacheValid != 0; }

    // Hierarchy.
    Transform* GetParent() const { return m_Father; }
    size_t GetChildrenCount() const { return m_Children.size(); }
    Transform& GetChild(size_t index) const { return *m_Children[index]; }
    // Null where a stored child reference did not resolve, until the consistency check drops it.
    Transform* FindChild(size_t index) const { return m_Children[index]; }
    // True when the transform now has the requested parent; see SetParentOption.
    bool SetParent(Transform* parent, int options = kParentKeepWorldPose);
    // Re-parents every child to the root with the world pose kept; stops at the first refusal.
    void DetachChildren();
    // Leaves the parent's child list when the game object is destroyed; the parent field stays.
    void RemoveFromParent(bool notify);
    // The bare link step of re-parenting: leaves the old parent's child list, joins the end of the new
    // one's and sets the parent; no pose change, message or activation refresh. Refused (false) for itself
    // or one of its descendants as parent.
    bool LinkToParent(Transform* parent);
    // Removes the child from the child list, keeping the order of the others; nothing else. False when it was
    // not listed.
    bool RemoveChild(Transform* child);
    // The repair of loaded links, the first step of CheckConsistency: a transform that is its own ancestor
    // leaves its parent, a parent that does not list the transform gets it appended, and child entries that are
    // missing, name another parent or repeat a child are removed, each with an error.
    void RepairHierarchyLinks();
    // The link invariants as seen from this transform: every child is set and names it as its parent, and the
    // parent lists it exactly once (a child listed twice shows when that child is checked). Checked after link
    // changes in the slow-check builds, and by tests.
    bool ValidateLinks() const;
    void SetSiblingIndex(uint32_t index, bool notify);
    int GetSiblingIndex() const;
    Transform& GetRoot();
    // True when the ancestor is this transform or one of its parents.
    bool IsChildOf(const Transform& ancestor) const;
    int CountAncestors() const;
    Scene* GetScene() const;
    Transform* FindByPath(const char* path, bool activeOnly = false);
    static Transform* FindFromActiveGameObjects(const char* path);
    Transform* FindDescendantNamed(const char* name);
    static TransformPath MakeRelativePath(const Transform& transform, const Transform* ancestor);
    static void AppendPathSegment(TransformPath& path, const char* name);
    void BroadcastMessage(const ComponentMessage& message, MessageData& data);

    // Scene root list (kept by the scene manager).
    void JoinSceneRoots(TransformRootNode& head, Scene* scene);
    void LeaveSceneRoots();
    bool IsInSceneRoots() const { return m_SceneRootNode.IsLinked(); }

    // After a direct write through GetLocalScaleAddress.
    void UpdateScaleKind();

    // Announcements.
    void SendTransformChanged(int bits);
    void SendPendingChanges();
    // SendPendingChanges in two halves. The first touches only the transforms below this one (pending bits
    // cleared, caches marked), so a job that owns the subtree may run it; it appends the changes whose game
    // objects must hear of them. The second sends those on the main thread, in the order collected.
    void CollectPendingChanges(dynamic_array<TransformChangeNotice>& notices);
    static void SendCollectedChanges(const dynamic_array<TransformChangeNotice>& notices);
    void InvalidateCachesRecursively();
    void SendBeforeParentChanged();
    int GetPendingChanges() const { return m_PendingChanges; }
    bool GetHasChanged() const { return m_HasChanged != 0; }
    void SetHasChanged(bool changed) { m_HasChanged = changed ? 1 : 0; }
    bool HasTransformChangedListener() const { return m_HasTransformChangedListener != 0; }

    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER_SLOTS
    // Stored form, after Component's: m_LocalRotation, m_LocalPosition, m_LocalScale, then, unless the flags
    // carry kSkipGameObject, m_Children (one reference per child) and m_Father. Readers recompute the scale
    // kind; a loaded hierarchy is repaired by CheckConsistency and AwakeAfterLoad.
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    static constexpr uint32_t kPoseMetaFlags = 0x800;
    static constexpr uint32_t kParentMetaFlags = 0x10001;

protected:
    void SetListenerFlag(bool listening) { m_HasTransformChangedListener = listening ? 1 : 0; }
    // The rect transform's hooks around re-parenting with the world pose kept.
    virtual void RememberWorldRectBeforeReparent() {}
    virtual void RestoreWorldRectAfterReparent() {}
    void AddPendingChanges(int bits) { m_PendingChanges = static_cast<uint8_t>(m_PendingChanges | bits); }
    void StoreLocalPositionSilently(const Vector3f& position) { m_LocalPosition = position; }

private:
    friend void MoveTransformState(Transform& source, Transform& destination, bool copyPose);

    void MarkChanged();
    // Steps of one announcement on this transform alone; returns the bits for its children.
    int AnnounceOwnChange(int bits);
    // Its bookkeeping: the pending bits taken, the caches marked; sets the bits it announces.
    int RecordOwnChange(int bits, int& changed);
    bool HearsOfChange(int changed) const { return m_HasTransformChangedListener || (changed & kParentChanged); }
    // Its messages to the game object.
    void SendChangeMessages(int changed);
    Vector3f InverseTransformFromRoot(const Vector3f& value, bool withPosition) const;
    void ComputeLocalMatrix(Matrix4x4f& out) const;
    int CalculateLocalToWorldMatrixUpward(Matrix4x4f& out);
    int FinishChainKind(int accumulated) const;
    Vector3f ParentSpacePosition(const Vector3f& worldPosition) const;
    Quaternionf ParentSpaceRotation(const Quaternionf& worldRotation) const;
    bool IsRefusedByDestruction(const Transform* parent) const;
    bool IsRefusedByActivation(const Transform* parent) const;
    bool IsOwnAncestor() const;
    // Every child set, naming this transform as its parent, and listed once: nothing to repair or report.
    bool HasSoundChildList() const;
    void ReportChildConsistencyErrors();
    Transform* FindChildByPathSegment(const char* path, size_t segmentLength, bool activeOnly);

    Quaternionf m_LocalRotation;
    Vector3f m_LocalPosition{0.0f, 0.0f, 0.0f};
    Vector3f m_LocalScale{1.0f, 1.0f, 1.0f};
    uint8_t m_HasTransformChangedListener = 0;
    Matrix4x4f m_CachedLocalToWorld;
    uint8_t m_CachedKind = 0;
    uint8_t m_CacheValid = 0;
    uint8_t m_HasChanged = 1;
    uint8_t m_PendingChanges = kPoseChanged;
    uint8_t m_ScaleKind = 0;
    // Set by RepairHierarchyLinks, taken by the next CheckConsistency: a load's group check repairs every
    // transform's links before any other check, and the transform's own check need not walk them again. A read
    // clears it.
    uint8_t m_LinksRepaired = 0;
    dynamic_array<Transform*> m_Children;
    Transform* m_Father = nullptr;
    TransformRootNode m_SceneRootNode;
    Scene* m_Scene = nullptr;
};

// Hands the source's parent slot, children and listener flag (and, with copyPose, its pose as pending
// changes) to the destination, which replaces it on the same game object. Announces nothing.
void MoveTransformState(Transform& source, Transform& destination, bool copyPose);
// Scale kind of a local scale alone (TransformKind bits).
int ComputeScaleKind(const Vector3f& scale);
// Unit quaternion, or the identity for a length below 0.00001.
Quaternionf NormalizeRotationSafe(const Quaternionf& rotation);

template <typename TransferFunction> void Transform::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.Transfer(m_LocalRotation, "m_LocalRotation", kPoseMetaFlags);
    transfer.Transfer(m_LocalPosition, "m_LocalPosition", kPoseMetaFlags);
    transfer.Transfer(m_LocalScale, "m_LocalScale", kPoseMetaFlags);
    if constexpr (TransferFunction::kIsReading) {
        UpdateScaleKind();
        m_LinksRepaired = 0;
    }
    if (transfer.HasFlag(kSkipGameObject))
        return;
    TransferObjectPointerArray(transfer, m_Children, "m_Children", kReferenceMetaFlags);
    TransferObjectPointer(transfer, m_Father, "m_Father", kParentMetaFlags);
}
