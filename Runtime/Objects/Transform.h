#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/EulerRotation.h"
#include "Runtime/Foundation/Math/Matrix3x3f.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Objects/Component.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

class Scene;
class GameObject;
class Transform;

// What a local-to-world matrix does besides rotating and moving; a bit set.
enum TransformKind : int
{
    kNoScaleTransform = 0,
    kUniformScaleTransform = 1,
    kNonUniformScaleTransform = 2,
    kOddNegativeScaleTransform = 4, // the matrix mirrors: drawing inverts the winding order
};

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

// Options of Transform::SetParent. Option 2 (the scripting API's "local values stay") has no bit of its own.
enum SetParentOption : int
{
    kParentKeepLocalPose = 0,
    kParentKeepWorldPose = 1,
    kParentNoNotification = 8,
};

// Link of a root transform in its scene's root list; the owner always points at the transform.
struct TransformRootNode
{
    TransformRootNode* previous = nullptr;
    TransformRootNode* next = nullptr;
    Transform* owner = nullptr;

    bool IsLinked() const { return previous != nullptr; }
    void Unlink();
    // Appends before the head, at the end of the list.
    void InsertBefore(TransformRootNode& head);
};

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
    // Removes the child from the child list, keeping the order of the others; nothing else.
    void RemoveChild(Transform* child);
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

    // Announcements.
    void SendTransformChanged(int bits);
    void SendPendingChanges();
    void InvalidateCachesRecursively();
    void SendBeforeParentChanged();
    int GetPendingChanges() const { return m_PendingChanges; }
    bool GetHasChanged() const { return m_HasChanged != 0; }
    void SetHasChanged(bool changed) { m_HasChanged = changed ? 1 : 0; }
    bool HasTransformChangedListener() const { return m_HasTransformChangedListener != 0; }

    static void RegisterClass();

    // Stored form, after Component's: rotation (4 floats), position, scale (3 floats each), then, unless the
    // flags skip game-object references, the child count and one reference per child and the parent
    // reference. Readers recompute the scale kind and change nothing unless the whole record was read.
    template <typename Writer> void TransferWrite(Writer& writer) const;
    template <typename Reader> bool TransferRead(Reader& reader) { return ReadRecord(reader, false); }
    template <typename Reader> bool TransferSwappedRead(Reader& reader) { return ReadRecord(reader, true); }
    template <typename Visitor> void TransferVisitPPtrs(Visitor& visitor);

    static constexpr int kParentMetaFlags = 0x10001;

protected:
    void SetListenerFlag(bool listening) { m_HasTransformChangedListener = listening ? 1 : 0; }
    // The rect transform's hooks around re-parenting with the world pose kept.
    virtual void RememberWorldRectBeforeReparent() {}
    virtual void RestoreWorldRectAfterReparent() {}
    void AddPendingChanges(int bits) { m_PendingChanges = static_cast<uint8_t>(m_PendingChanges | bits); }
    void StoreLocalPositionSilently(const Vector3f& position) { m_LocalPosition = position; }

private:
    template <typename Reader> bool ReadRecord(Reader& reader, bool swap);
    void UpdateScaleKind();
    void MarkChanged();
    // Steps of one announcement on this transform alone; returns the bits for its children.
    int AnnounceOwnChange(int bits);
    Vector3f InverseTransformFromRoot(const Vector3f& value, bool withPosition) const;
    void ComputeLocalMatrix(Matrix4x4f& out) const;
    int CalculateLocalToWorldMatrixUpward(Matrix4x4f& out);
    int FinishChainKind(int accumulated) const;
    Vector3f ParentSpacePosition(const Vector3f& worldPosition) const;
    Quaternionf ParentSpaceRotation(const Quaternionf& worldRotation) const;
    bool IsRefusedByDestruction(const Transform* parent) const;
    bool IsRefusedByActivation(const Transform* parent) const;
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
    dynamic_array<Transform*> m_Children;
    Transform* m_Father = nullptr;
    TransformRootNode m_SceneRootNode;
    Scene* m_Scene = nullptr;
};

// Scale kind of a local scale alone (TransformKind bits).
int ComputeScaleKind(const Vector3f& scale);
// Unit quaternion, or the identity for a length below 0.00001.
Quaternionf NormalizeRotationSafe(const Quaternionf& rotation);

// One value of a stored transform record, byte-swapped on request.
template <typename Reader, typename T> bool ReadTransformValue(Reader& reader, T& value, bool swap)
{
    if (!reader.Read(&value, sizeof(value)))
        return false;
    if (swap) {
        uint8_t* bytes = reinterpret_cast<uint8_t*>(&value);
        for (size_t low = 0, high = sizeof(value) - 1; low < high; ++low, --high)
            std::swap(bytes[low], bytes[high]);
    }
    return true;
}

template <typename Reader> bool ReadTransformFloats(Reader& reader, float* values, int count, bool swap)
{
    for (int index = 0; index < count; ++index)
        if (!ReadTransformValue(reader, values[index], swap))
            return false;
    return true;
}

// Resolves a stored reference to a transform (loading it on demand); null for another class.
Transform* ResolveTransformReference(int instanceID);
int GetTransformInstanceID(const Transform* transform);

template <typename Writer> void Transform::TransferWrite(Writer& writer) const
{
    Component::TransferWrite(writer);
    writer.Write(&m_LocalRotation, sizeof(m_LocalRotation));
    writer.Write(&m_LocalPosition, sizeof(m_LocalPosition));
    writer.Write(&m_LocalScale, sizeof(m_LocalScale));
    if (writer.GetFlags() & kTransferSkipGameObjectReferences)
        return;
    const int32_t count = static_cast<int32_t>(m_Children.size());
    writer.Write(&count, sizeof(count));
    for (const Transform* child : m_Children)
        writer.WritePPtr(GetTransformInstanceID(child));
    writer.WritePPtr(GetTransformInstanceID(m_Father));
}

template <typename Reader> bool Transform::ReadRecord(Reader& reader, bool swap)
{
    Component::TransferRead(reader);
    float pose[10];
    if (!ReadTransformFloats(reader, pose, 10, swap))
        return false;
    const bool withReferences = (reader.GetFlags() & kTransferSkipGameObjectReferences) == 0;
    dynamic_array<Transform*> children(GetMemoryLabel());
    Transform* father = m_Father;
    if (withReferences) {
        int32_t count = 0;
        if (!ReadTransformValue(reader, count, swap))
            return false;
        // Each reference takes at least four bytes: a count the data cannot hold is refused before any growth.
        if (count < 0 || static_cast<uint64_t>(count) * sizeof(int32_t) > reader.GetBytesLeft()) {
            ReportMessage("The stored child list of a transform is longer than its data", 0, "", __LINE__, kReportError,
                          GetInstanceID());
            return false;
        }
        children.reserve(static_cast<size_t>(count));
        for (int32_t index = 0; index < count; ++index) {
            int instanceID = 0;
            if (!reader.ReadPPtr(instanceID))
                return false;
            // A null entry is kept so that CheckConsistency can report it.
            children.push_back(ResolveTransformReference(instanceID));
        }
        int fatherID = 0;
        if (!reader.ReadPPtr(fatherID))
            return false;
        father = ResolveTransformReference(fatherID);
    }
    m_LocalRotation = Quaternionf(pose[0], pose[1], pose[2], pose[3]);
    m_LocalPosition = Vector3f(pose[4], pose[5], pose[6]);
    m_LocalScale = Vector3f(pose[7], pose[8], pose[9]);
    UpdateScaleKind();
    if (withReferences) {
        m_Children = std::move(children);
        m_Father = father;
    }
    return true;
}

template <typename Visitor> void Transform::TransferVisitPPtrs(Visitor& visitor)
{
    Component::TransferVisitPPtrs(visitor);
    if (visitor.GetFlags() & kTransferSkipGameObjectReferences)
        return;
    for (Transform*& child : m_Children)
        child = ResolveTransformReference(visitor.RemapPPtr(GetTransformInstanceID(child), kReferenceMetaFlags));
    m_Father = ResolveTransformReference(visitor.RemapPPtr(GetTransformInstanceID(m_Father), kParentMetaFlags));
}
