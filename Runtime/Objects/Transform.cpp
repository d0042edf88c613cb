#include "Runtime/Objects/Transform.h"

#include "Runtime/Foundation/Logging/Assert.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/MathConstants.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/HierarchyWalk.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/SceneManager.h"
#include "Runtime/Objects/TransferSlots.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace {
constexpr float kScaleKindTolerance = 0.0001f;
constexpr float kSilentWriteTolerance = 0.00001f;
constexpr float kMinAxisSqrLength = 0.00001f;
constexpr float kMinInverseScale = 0.00001f;
constexpr float kRadiansToDegrees = 57.2957763671875f;
constexpr uint32_t kSupportsTransformChanged = 8;

// Process-wide nesting of FindByPath; main thread only.
int g_FindByPathDepth = 0;

struct FindDepthGuard
{
    FindDepthGuard() { ++g_FindByPathDepth; }
    ~FindDepthGuard() { --g_FindByPathDepth; }
    bool Exceeded() const { return g_FindByPathDepth > Transform::kMaxFindDepth; }
};

void MultiplyMatrices(const Matrix4x4f& left, const Matrix4x4f& right, Matrix4x4f& out)
{
    static const bool useSimd = CanUseSimdMatrixProduct();
    if (useSimd)
        MultiplyMatrices4x4(&left, &right, &out);
    else
        MatrixProduct4x4(left.m_Data, right.m_Data, out.m_Data);
}

Vector3f InverseScaleOf(const Vector3f& scale)
{
    Vector3f inverse;
    for (int axis = 0; axis < 3; ++axis)
        inverse[axis] = std::fabs(scale[axis]) > kMinInverseScale ? 1.0f / scale[axis] : 0.0f;
    return inverse;
}

Quaternionf AxisAngleQuaternion(const Vector3f& unitAxis, float angle)
{
    const float halfSin = std::sin(angle * 0.5f);
    return Quaternionf(unitAxis.x * halfSin, unitAxis.y * halfSin, unitAxis.z * halfSin, std::cos(angle * 0.5f));
}

bool IsNonFinite(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return (bits & 0x7F800000u) == 0x7F800000u;
}

bool NameMatchesSegment(const char* name, const char* segment, size_t length)
{
    return name && std::strlen(name) == length && std::memcmp(name, segment, length) == 0;
}

void SendEmptyMessage(GameObject* gameObject, const ComponentMessage& message)
{
    if (!gameObject)
        return;
    MessageData data;
    gameObject->SendMessage(message, data);
}

// The transform and its ancestors, nearest first.
void CollectChain(const Transform& transform, InlineStack<const Transform*>& chain)
{
    UpwardWalkGuard<Transform> guard;
    for (const Transform* walk = &transform; guard.Admits(walk); walk = walk->GetParent())
        chain.Push(walk);
}

Transform* FindRootByPathSegment(const char* path, GameObject& gameObject, bool absolute)
{
    const size_t length = std::strcspn(path, "/");
    if (!NameMatchesSegment(gameObject.GetName(), path, length))
        return nullptr;
    Transform* transform = gameObject.QueryTransform();
    if (!transform || (absolute && transform->GetParent()))
        return nullptr;
    if (path[length] == '\0')
        return transform;
    return transform->FindByPath(path + length + 1, true);
}
} // namespace

int ComputeScaleKind(const Vector3f& scale)
{
    if (std::fabs(scale.x - scale.y) <= kScaleKindTolerance && std::fabs(scale.y - scale.z) <= kScaleKindTolerance) {
        if (std::fabs(scale.x - 1.0f) <= kScaleKindTolerance)
            return kNoScaleTransform;
        return scale.x >= 0.0f ? kUniformScaleTransform : kNonUniformScaleTransform | kOddNegativeScaleTransform;
    }
    if (scale.x * scale.y * scale.z < 0.0f)
        return kNonUniformScaleTransform | kOddNegativeScaleTransform;
    return kNonUniformScaleTransform;
}

Quaternionf NormalizeRotationSafe(const Quaternionf& rotation)
{
    const float length = Magnitude(rotation);
    if (!(length >= 0.00001f))
        return Quaternionf::Identity();
    return Quaternionf(rotation.x / length, rotation.y / length, rotation.z / length, rotation.w / length);
}

Transform::Transform(int label, ObjectCreationMode mode) : Component(label, mode), m_Children(label)
{
    m_SceneRootNode.owner = this;
}

Transform::~Transform()
{
    CheckNotLinkedOnBatchDeleteThread(m_SceneRootNode.IsLinked(), "A transform was still in a scene's root list "
                                                                  "when the deletion thread destroyed it");
    m_SceneRootNode.Unlink();
}

// ---- Object and Component operations ----

void Transform::PrepareForDeletion()
{
    if (!m_Father)
        LeaveSceneRoots();
}

void Transform::AwakeAfterLoad(int mode)
{
    if (mode == kAwakeAfterReset) {
        MarkChanged();
        for (Transform* child : m_Children)
            if (child)
                child->InvalidateCachesRecursively();
        UpdateScaleKind();
        SendTransformChanged(kPoseChanged | kInternalChange);
    }
    if (!IsInSceneRoots() && !m_Father && !IsPersistent())
        if (SceneManager* sceneManager = GetSceneManager())
            sceneManager->AddRootOnAwake(*this);
}

void Transform::Reset()
{
    m_LocalRotation = Quaternionf::Identity();
    m_LocalPosition = Vector3f(0.0f, 0.0f, 0.0f);
    m_LocalScale = Vector3f(1.0f, 1.0f, 1.0f);
    UpdateScaleKind();
    MarkChanged();
    if (GetGameObjectPtr())
        SendTransformChanged(kPoseChanged);
}

uint32_t Transform::GetSupportedMessages()
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject && gameObject->WillHandleMessage(kOnTransformChanged) ? kSupportsTransformChanged : 0;
}

void Transform::SupportedMessagesChanged(uint32_t mask)
{
    SetListenerFlag((mask & kSupportsTransformChanged) != 0);
}

void Transform::CheckConsistency()
{
    // Links first: the component check below may wake the transform, and waking walks its subtree. A load's
    // group check has repaired them just before, for every transform of the group at once.
    if (!m_LinksRepaired)
        RepairHierarchyLinks();
    m_LinksRepaired = 0;
    float* pose[] = {&m_LocalRotation.x, &m_LocalRotation.y, &m_LocalRotation.z, &m_LocalRotation.w, &m_LocalPosition.x,
                     &m_LocalPosition.y, &m_LocalPosition.z, &m_LocalScale.x,    &m_LocalScale.y,    &m_LocalScale.z};
    for (float* value : pose)
        if (IsNonFinite(*value))
            *value = 0.0f;
    m_LocalRotation = NormalizeRotationSafe(m_LocalRotation);
    UpdateScaleKind();
    Component::CheckConsistency();
}

bool Transform::IsOwnAncestor() const
{
    UpwardWalkGuard<Transform> guard;
    for (const Transform* walk = m_Father; guard.Admits(walk); walk = walk->m_Father)
        if (walk == this)
            return true;
    return false;
}

void Transform::RepairHierarchyLinks()
{
    // A loop in the parent links makes every walk of the hierarchy endless: the transform that closes it
    // (the first of the loop to be checked) leaves its parent.
    if (IsOwnAncestor()) {
        const EngineString message = FormatString(
            "CheckConsistency: Transform '%s' is its own ancestor; detached it from its parent", GetName());
        ReportMessage(message.c_str(), 0, "", __LINE__, kReportError, GetInstanceID());
        m_Father->RemoveChild(this);
        m_Father = nullptr;
    }

    if (m_Father &&
        std::find(m_Father->m_Children.begin(), m_Father->m_Children.end(), this) == m_Father->m_Children.end())
        m_Father->m_Children.push_back(this);
    // Loaded lists are nearly always sound: only a list with something to repair takes the reporting walk.
    if (!HasSoundChildList())
        ReportChildConsistencyErrors();
    m_LinksRepaired = 1;
}

bool Transform::HasSoundChildList() const
{
    for (const Transform* child : m_Children)
        if (!child || child->m_Father != this)
            return false;
    // Repeats: a short list compares its pairs, a long one is sorted instead of compared pair by pair.
    constexpr size_t kShortChildList = 16;
    if (m_Children.size() <= kShortChildList) {
        for (size_t index = 1; index < m_Children.size(); ++index)
            if (std::find(m_Children.begin(), m_Children.begin() + index, m_Children[index]) !=
                m_Children.begin() + index)
                return false;
        return true;
    }
    dynamic_array<Transform*> sorted(kMemTempAlloc);
    sorted.assign(m_Children.begin(), m_Children.end());
    if (sorted.size() != m_Children.size())
        return false; // no room for the copy: the reporting walk decides
    std::sort(sorted.begin(), sorted.end(), std::less<Transform*>());
    return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
}

void Transform::ReportChildConsistencyErrors()
{
    size_t index = 0;
    while (index < m_Children.size()) {
        Transform* child = m_Children[index];
        if (!child) {
            m_Children.erase(m_Children.begin() + index);
            ReportMessage("CheckConsistency: Transform child can't be loaded", 0, "", __LINE__, kReportError,
                          GetInstanceID());
            continue;
        }
        if (child->m_Father != this) {
            m_Children.erase(m_Children.begin() + index);
            ReportMessage("CheckConsistency: Transform child has another parent", 0, "", __LINE__, kReportError,
                          child->GetInstanceID());
            continue;
        }
        bool removedDuplicate = false;
        for (size_t later = index + 1; later < m_Children.size();) {
            if (m_Children[later] == child) {
                m_Children.erase(m_Children.begin() + later);
                removedDuplicate = true;
            } else {
                ++later;
            }
        }
        if (removedDuplicate)
            ReportMessage("CheckConsistency: Transform child is linked multiple times to parent; removed extraneous "
                          "links from parent",
                          0, "", __LINE__, kReportError, child->GetInstanceID());
        ++index;
    }
}

// ---- Local pose ----

void Transform::UpdateScaleKind()
{
    m_ScaleKind = static_cast<uint8_t>(ComputeScaleKind(m_LocalScale));
}

void Transform::MarkChanged()
{
    m_CacheValid = 0;
    m_HasChanged = 1;
}

void Transform::SetLocalPosition(const Vector3f& position)
{
    if (position == m_LocalPosition)
        return;
    m_LocalPosition = position;
    SendTransformChanged(kPositionChanged);
}

void Transform::SetLocalRotation(const Quaternionf& rotation)
{
    SetLocalRotationUnnormalized(NormalizeRotationSafe(rotation));
}

void Transform::SetLocalRotationUnnormalized(const Quaternionf& rotation)
{
    if (rotation == m_LocalRotation)
        return;
    m_LocalRotation = rotation;
    SendTransformChanged(kRotationChanged);
}

void Transform::SetLocalScale(const Vector3f& scale)
{
    if (scale == m_LocalScale)
        return;
    m_LocalScale = scale;
    UpdateScaleKind();
    SendTransformChanged(kPoseChanged);
}

void Transform::SetLocalEulerAngles(const Vector3f& degrees, RotationOrder order)
{
    SetLocalRotation(EulerToQuaternion(degrees * kDegreesToRadians, order));
}

Vector3f Transform::GetLocalEulerAngles(RotationOrder order) const
{
    // The conversion already wraps each angle into one turn.
    return QuaternionToEuler(NormalizeRotationSafe(m_LocalRotation), order) * kRadiansToDegrees;
}

void Transform::SetLocalPositionRotationScale(const Vector3f& position, const Quaternionf& rotation,
                                              const Vector3f& scale)
{
    const Quaternionf normalized = NormalizeRotationSafe(rotation);
    const bool scaleChanged = scale != m_LocalScale;
    if (!scaleChanged && position == m_LocalPosition && normalized == m_LocalRotation)
        return;
    m_LocalRotation = normalized;
    m_LocalPosition = position;
    if (scaleChanged)
        m_LocalScale = scale;
    UpdateScaleKind();
    SendTransformChanged(scaleChanged ? kPoseChanged : kPositionChanged | kRotationChanged);
}

void Transform::SetLocalPositionWithoutNotification(const Vector3f& position)
{
    if (SqrMagnitude(position - m_LocalPosition) <= kSilentWriteTolerance * kSilentWriteTolerance)
        return;
    m_LocalPosition = position;
    AddPendingChanges(kPositionChanged);
}

void Transform::SetLocalRotationWithoutNotification(const Quaternionf& rotation)
{
    const float tolerance = kSilentWriteTolerance * kSilentWriteTolerance;
    const Quaternionf difference = rotation - m_LocalRotation;
    const Quaternionf sum = rotation + m_LocalRotation;
    if (Dot(difference, difference) <= tolerance || Dot(sum, sum) <= tolerance)
        return;
    m_LocalRotation = rotation;
    AddPendingChanges(kRotationChanged);
}

void Transform::SetLocalScaleWithoutNotification(const Vector3f& scale)
{
    if (SqrMagnitude(scale - m_LocalScale) <= kSilentWriteTolerance * kSilentWriteTolerance)
        return;
    m_LocalScale = scale;
    AddPendingChanges(kScaleChanged);
    UpdateScaleKind();
}

void Transform::CopyPoseFrom(const Transform& other)
{
    m_LocalRotation = other.m_LocalRotation;
    m_LocalPosition = other.m_LocalPosition;
    m_LocalScale = other.m_LocalScale;
    m_ScaleKind = other.m_ScaleKind;
}

void Transform::RotateAroundLocal(const Vector3f& axis, float angle)
{
    if (SqrMagnitude(axis) <= kMinAxisSqrLength)
        return;
    const Quaternionf turn = AxisAngleQuaternion(Normalize(axis), angle);
    m_LocalRotation = NormalizeRotationSafe(turn * m_LocalRotation);
    SendTransformChanged(kRotationChanged);
}

void Transform::RotateAround(const Vector3f& worldAxis, float angle)
{
    const Vector3f axis = InverseTransformDirection(worldAxis);
    if (SqrMagnitude(axis) <= kMinAxisSqrLength)
        return;
    const Quaternionf turn = AxisAngleQuaternion(Normalize(axis), angle);
    m_LocalRotation = NormalizeRotationSafe(m_LocalRotation * turn);
    SendTransformChanged(kRotationChanged);
}

// ---- World values ----

Vector3f Transform::GetPosition() const
{
    Vector3f position = m_LocalPosition;
    UpwardWalkGuard<Transform> guard(this);
    for (const Transform* walk = m_Father; guard.Admits(walk); walk = walk->m_Father)
        position =
            RotateByQuaternion(walk->m_LocalRotation, Scale(walk->m_LocalScale, position)) + walk->m_LocalPosition;
    return position;
}

Quaternionf Transform::GetRotation() const
{
    Quaternionf rotation = m_LocalRotation;
    UpwardWalkGuard<Transform> guard(this);
    for (const Transform* walk = m_Father; guard.Admits(walk); walk = walk->m_Father)
        rotation = walk->m_LocalRotation * rotation;
    return rotation;
}

void Transform::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const
{
    position = m_LocalPosition;
    rotation = m_LocalRotation;
    UpwardWalkGuard<Transform> guard(this);
    for (const Transform* walk = m_Father; guard.Admits(walk); walk = walk->m_Father) {
        position =
            RotateByQuaternion(walk->m_LocalRotation, Scale(walk->m_LocalScale, position)) + walk->m_LocalPosition;
        rotation = walk->m_LocalRotation * rotation;
    }
}

int Transform::GetPositionRotationAndKind(Vector3f& position, Quaternionf& rotation) const
{
    GetPositionAndRotation(position, rotation);
    int kind = 0;
    UpwardWalkGuard<Transform> guard;
    for (const Transform* walk = this; guard.Admits(walk); walk = walk->m_Father)
        kind |= walk->m_ScaleKind;
    return FinishChainKind(kind);
}

Vector3f Transform::TransformPoint(const Vector3f& point) const
{
    Vector3f result = point;
    UpwardWalkGuard<Transform> guard;
    for (const Transform* walk = this; guard.Admits(walk); walk = walk->m_Father)
        result = RotateByQuaternion(walk->m_LocalRotation, Scale(walk->m_LocalScale, result)) + walk->m_LocalPosition;
    return result;
}

Vector3f Transform::TransformVector(const Vector3f& vector) const
{
    Vector3f result = vector;
    UpwardWalkGuard<Transform> guard;
    for (const Transform* walk = this; guard.Admits(walk); walk = walk->m_Father)
        result = RotateByQuaternion(walk->m_LocalRotation, Scale(walk->m_LocalScale, result));
    return result;
}

Vector3f Transform::TransformDirection(const Vector3f& direction) const
{
    return RotateByQuaternion(GetRotation(), direction);
}

Vector3f Transform::InverseTransformDirection(const Vector3f& direction) const
{
    return RotateByQuaternion(Conjugate(GetRotation()), direction);
}

Vector3f Transform::InverseTransformPoint(const Vector3f& point) const
{
    return InverseTransformFromRoot(point, true);
}

Vector3f Transform::InverseTransformVector(const Vector3f& vector) const
{
    return InverseTransformFromRoot(vector, false);
}

// Undoes the root's pose first and this transform's last.
Vector3f Transform::InverseTransformFromRoot(const Vector3f& value, bool withPosition) const
{
    InlineStack<const Transform*> chain;
    CollectChain(*this, chain);
    Vector3f local = value;
    for (size_t index = chain.Size(); index > 0; --index) {
        const Transform& step = *chain[index - 1];
        const Vector3f offset = withPosition ? local - step.m_LocalPosition : local;
        local = RotateByQuaternion(Conjugate(step.m_LocalRotation), offset);
        if (step.m_ScaleKind != kNoScaleTransform)
            local = Scale(local, InverseScaleOf(step.m_LocalScale));
    }
    return local;
}

Matrix3x3f Transform::GetWorldRotationAndScale() const
{
    InlineStack<const Transform*> chain;
    CollectChain(*this, chain);
    Matrix3x3f world;
    world.SetIdentity();
    for (size_t index = chain.Size(); index > 0; --index) {
        const Transform& step = *chain[index - 1];
        Matrix3x3f local;
        QuaternionToMatrix3x3(step.m_LocalRotation, local);
        local.Scale(step.m_LocalScale);
        world = index == chain.Size() ? local : world * local;
    }
    return world;
}

Matrix3x3f Transform::GetWorldScaleMatrix3x3() const
{
    Matrix3x3f inverseRotation;
    QuaternionToMatrix3x3(Conjugate(GetRotation()), inverseRotation);
    return inverseRotation * GetWorldRotationAndScale();
}

Vector3f Transform::GetLossyScale() const
{
    const Matrix3x3f scale = GetWorldScaleMatrix3x3();
    return Vector3f(scale.Get(0, 0), scale.Get(1, 1), scale.Get(2, 2));
}

// ---- World writes ----

Vector3f Transform::ParentSpacePosition(const Vector3f& worldPosition) const
{
    return m_Father ? m_Father->InverseTransformPoint(worldPosition) : worldPosition;
}

Quaternionf Transform::ParentSpaceRotation(const Quaternionf& worldRotation) const
{
    return m_Father ? Conjugate(m_Father->GetRotation()) * worldRotation : worldRotation;
}

void Transform::SetPosition(const Vector3f& position)
{
    SetLocalPosition(ParentSpacePosition(position));
}

void Transform::SetRotation(const Quaternionf& rotation)
{
    SetLocalRotationUnnormalized(NormalizeRotationSafe(ParentSpaceRotation(rotation)));
}

void Transform::SetRotationUnnormalized(const Quaternionf& rotation)
{
    SetLocalRotationUnnormalized(ParentSpaceRotation(rotation));
}

void Transform::SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    SetPositionAndRotationWithoutNotification(position, rotation);
    SendTransformChanged(kPositionChanged | kRotationChanged);
}

void Transform::SetPositionAndRotationUnnormalized(const Vector3f& position, const Quaternionf& rotation)
{
    m_LocalPosition = ParentSpacePosition(position);
    m_LocalRotation = ParentSpaceRotation(rotation);
    SendTransformChanged(kPositionChanged | kRotationChanged);
}

void Transform::SetPositionAndRotationWithoutNotification(const Vector3f& position, const Quaternionf& rotation)
{
    m_LocalPosition = ParentSpacePosition(position);
    m_LocalRotation = NormalizeRotationSafe(ParentSpaceRotation(rotation));
}

void Transform::SetPositionWithoutNotification(const Vector3f& position)
{
    m_LocalPosition = ParentSpacePosition(position);
}

void Transform::SetRotationWithoutNotification(const Quaternionf& rotation)
{
    m_LocalRotation = ParentSpaceRotation(rotation);
}

void Transform::SetWorldRotationAndScale(const Matrix3x3f& target)
{
    const Vector3f previous = m_LocalScale;
    m_LocalScale = Vector3f(1.0f, 1.0f, 1.0f);
    Matrix3x3f inverse = GetWorldRotationAndScale();
    inverse.Invert();
    const Matrix3x3f scale = inverse * target;
    m_LocalScale = Vector3f(scale.Get(0, 0), scale.Get(1, 1), scale.Get(2, 2));
    UpdateScaleKind();
    if (m_LocalScale == previous)
        return;
    // Silent like the other pending writes, but the cached matrices below must not outlive the old scale.
    AddPendingChanges(kScaleChanged);
    InvalidateCachesRecursively();
}

void Transform::SetPositionForLocalPoint(const Vector3f& worldPoint, const Vector3f& localPoint)
{
    SetPosition(GetPositionForLocalPoint(worldPoint, localPoint));
}

Vector3f Transform::GetPositionForLocalPoint(const Vector3f& worldPoint, const Vector3f& localPoint) const
{
    return GetPosition() + (worldPoint - TransformPoint(localPoint));
}

// ---- Matrices ----

void Transform::ComputeLocalMatrix(Matrix4x4f& out) const
{
    if (m_ScaleKind != kNoScaleTransform)
        out.SetTRS(m_LocalPosition, m_LocalRotation, m_LocalScale);
    else
        out.SetTR(m_LocalPosition, m_LocalRotation);
}

int Transform::FinishChainKind(int accumulated) const
{
    int kind = accumulated;
    if (kind & kOddNegativeScaleTransform) {
        bool odd = false;
        UpwardWalkGuard<Transform> guard;
        for (const Transform* walk = this; guard.Admits(walk); walk = walk->m_Father)
            odd ^= (walk->m_ScaleKind & kOddNegativeScaleTransform) != 0;
        kind = odd ? kind | kOddNegativeScaleTransform : kind & ~kOddNegativeScaleTransform;
    }
    if (kind & kNonUniformScaleTransform)
        kind &= ~kUniformScaleTransform;
    return kind;
}

int Transform::CalculateLocalToWorldMatrix(Matrix4x4f& out)
{
    if (m_CacheValid) {
        out = m_CachedLocalToWorld;
        return m_CachedKind;
    }
    // The transform and its invalid ancestors, nearest first.
    Transform* chain[kMaxCachedChainAncestors + 1];
    int count = 0;
    chain[count++] = this;
    Transform* above = m_Father;
    while (above && !above->m_CacheValid && count < kMaxCachedChainAncestors + 1) {
        chain[count++] = above;
        above = above->m_Father;
    }
    if (above && !above->m_CacheValid) {
        Matrix4x4f ignored;
        above->CalculateLocalToWorldMatrixUpward(ignored);
    }

    int kind = 0;
    const Transform* base = above;
    for (int index = count - 1; index >= 0; --index) {
        Transform& entry = *chain[index];
        Matrix4x4f local;
        entry.ComputeLocalMatrix(local);
        if (base)
            MultiplyMatrices(base->m_CachedLocalToWorld, local, entry.m_CachedLocalToWorld);
        else
            entry.m_CachedLocalToWorld = local;
        kind |= entry.m_ScaleKind;
        if (base)
            kind |= base->m_CachedKind;
        entry.m_CachedKind = static_cast<uint8_t>(entry.FinishChainKind(kind));
        entry.m_CacheValid = 1;
        base = &entry;
    }
    out = m_CachedLocalToWorld;
    return m_CachedKind;
}

int Transform::CalculateLocalToWorldMatrixUpward(Matrix4x4f& out)
{
    if (m_CacheValid) {
        out = m_CachedLocalToWorld;
        return m_CachedKind;
    }
    Matrix4x4f product;
    ComputeLocalMatrix(product);
    int kind = m_ScaleKind;
    UpwardWalkGuard<Transform> guard(this);
    for (const Transform* walk = m_Father; guard.Admits(walk); walk = walk->m_Father) {
        Matrix4x4f next;
        if (walk->m_CacheValid) {
            MultiplyMatrices(walk->m_CachedLocalToWorld, product, next);
            product = next;
            kind |= walk->m_CachedKind;
            break;
        }
        Matrix4x4f local;
        walk->ComputeLocalMatrix(local);
        MultiplyMatrices(local, product, next);
        product = next;
        kind |= walk->m_ScaleKind;
    }
    m_CachedLocalToWorld = product;
    m_CachedKind = static_cast<uint8_t>(FinishChainKind(kind));
    m_CacheValid = 1;
    out = product;
    return m_CachedKind;
}

Matrix4x4f Transform::GetLocalToWorldMatrix()
{
    Matrix4x4f matrix;
    CalculateLocalToWorldMatrix(matrix);
    return matrix;
}

Matrix4x4f Transform::GetWorldToLocalMatrix() const
{
    // This transform's inverse first, each ancestor's multiplied on the right.
    Matrix4x4f matrix;
    matrix.SetIdentity();
    UpwardWalkGuard<Transform> guard;
    for (const Transform* step = this; guard.Admits(step); step = step->m_Father) {
        Matrix4x4f inverse;
        inverse.SetTRInverse(step->m_LocalPosition, step->m_LocalRotation);
        if (step->m_ScaleKind != kNoScaleTransform) {
            Matrix4x4f scale;
            scale.SetScale(InverseScaleOf(step->m_LocalScale));
            Matrix4x4f scaled;
            MultiplyMatrices(scale, inverse, scaled);
            inverse = scaled;
        }
        if (step == this) {
            matrix = inverse;
            continue;
        }
        Matrix4x4f combined;
        MultiplyMatrices(matrix, inverse, combined);
        matrix = combined;
    }
    return matrix;
}

Matrix4x4f Transform::GetLocalToWorldMatrixNoScale() const
{
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    Matrix4x4f matrix;
    matrix.SetTR(position, rotation);
    return matrix;
}

Matrix4x4f Transform::GetWorldToLocalMatrixNoScale() const
{
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    Matrix4x4f matrix;
    matrix.SetTRInverse(position, rotation);
    return matrix;
}

int Transform::GetWorldScaleMatrix(Matrix4x4f& out)
{
    Matrix4x4f localToWorld;
    const int kind = CalculateLocalToWorldMatrix(localToWorld);
    if ((kind & (kUniformScaleTransform | kNonUniformScaleTransform)) == 0) {
        out.SetIdentity();
        return kind;
    }
    localToWorld[12] = localToWorld[13] = localToWorld[14] = 0.0f;
    MultiplyMatrices(GetWorldToLocalMatrixNoScale(), localToWorld, out);
    out[12] = out[13] = out[14] = 0.0f;
    return kind;
}

// ---- Hierarchy ----

bool Transform::IsRefusedByDestruction(const Transform* parent) const
{
    const GameObject* own = GetGameObjectPtr();
    const GameObject* target = parent ? parent->GetGameObjectPtr() : nullptr;
    return (own && own->IsDestroying()) || (target && target->IsDestroying());
}

bool Transform::IsRefusedByActivation(const Transform* parent) const
{
    const GameObject* current = m_Father ? m_Father->GetGameObjectPtr() : nullptr;
    const GameObject* target = parent ? parent->GetGameObjectPtr() : nullptr;
    return (current && current->IsActivating()) || (target && target->IsActivating());
}

bool Transform::SetParent(Transform* parent, int options)
{
    if (parent == m_Father)
        return true;
    if (IsRefusedByDestruction(parent))
        return false;
    if (IsRefusedByActivation(parent)) {
        ReportMessage("Cannot change GameObject hierarchy while activating or deactivating the parent.", 0, "",
                      __LINE__, kReportError, GetInstanceID());
        return false;
    }
    if (parent && parent->IsChildOf(*this))
        return false;

    const bool notify = (options & kParentNoNotification) == 0;
    const bool keepWorldPose = (options & kParentKeepWorldPose) != 0;
    if (notify)
        SendBeforeParentChanged();
    Vector3f worldPosition;
    Quaternionf worldRotation;
    Matrix3x3f worldRotationAndScale;
    if (keepWorldPose) {
        GetPositionAndRotation(worldPosition, worldRotation);
        worldRotationAndScale = GetWorldRotationAndScale();
        RememberWorldRectBeforeReparent();
    }

    Transform* oldParent = m_Father;
    LinkToParent(parent);

    if (notify) {
        if (keepWorldPose) {
            SetPositionAndRotationWithoutNotification(worldPosition, worldRotation);
            SetWorldRotationAndScale(worldRotationAndScale);
            RestoreWorldRectAfterReparent();
            SendTransformChanged(kParentChanged);
        } else {
            SendTransformChanged(kPoseChanged | kParentChanged);
        }
        if (oldParent)
            SendEmptyMessage(oldParent->GetGameObjectPtr(), kOnTransformChildrenChanged);
        if (parent)
            SendEmptyMessage(parent->GetGameObjectPtr(), kOnTransformChildrenChanged);
    }
    if (!oldParent)
        LeaveSceneRoots();
    else if (!parent && !IsPersistent())
        if (SceneManager* sceneManager = GetSceneManager())
            sceneManager->AddRootOnDetach(*this);
    InvalidateCachesRecursively();
    return true;
}

void Transform::DetachChildren()
{
    // A refused child stays in place and the walk moves past it, so the loop always ends.
    size_t index = 0;
    while (index < m_Children.size()) {
        Transform* child = m_Children[index];
        if (!child->SetParent(nullptr, kParentKeepWorldPose) || child->m_Father == this)
            ++index;
    }
}

void Transform::RemoveFromParent(bool notify)
{
    if (!m_Father)
        return;
    const bool announce = notify && GetGameObjectPtr();
    if (announce)
        SendBeforeParentChanged();
    m_Father->RemoveChild(this);
    if (announce) {
        SendTransformChanged(kParentChanged);
        SendEmptyMessage(m_Father->GetGameObjectPtr(), kOnTransformChildrenChanged);
    }
}

bool Transform::LinkToParent(Transform* parent)
{
    if (parent == m_Father)
        return true;
    if (parent && parent->IsChildOf(*this))
        return false;
    if (m_Father) {
        const bool wasListed = m_Father->RemoveChild(this);
        ORBEL_ASSERT_MSG(wasListed, "the parent must list the transform among its children");
    }
    if (parent)
        parent->m_Children.push_back(this);
    m_Father = parent;
    ORBEL_SLOW_ASSERT(ValidateLinks());
    return true;
}

bool Transform::RemoveChild(Transform* child)
{
    for (size_t index = 0; index < m_Children.size(); ++index) {
        if (m_Children[index] == child) {
            m_Children.erase(m_Children.begin() + index);
            return true;
        }
    }
    return false;
}

bool Transform::ValidateLinks() const
{
    for (const Transform* child : m_Children)
        if (!child || child->m_Father != this)
            return false;
    if (!m_Father)
        return true;
    size_t listed = 0;
    for (const Transform* sibling : m_Father->m_Children)
        listed += sibling == this ? 1 : 0;
    return listed == 1;
}

void Transform::SetSiblingIndex(uint32_t index, bool notify)
{
    if (!m_Father)
        return;
    dynamic_array<Transform*>& siblings = m_Father->m_Children;
    const size_t count = siblings.size();
    if (index < count && siblings[index] == this)
        return;
    const size_t target = index < count ? index : count - 1;
    const bool wasListed = m_Father->RemoveChild(this);
    ORBEL_ASSERT_MSG(wasListed, "the parent must list the transform among its children");
    siblings.insert(siblings.begin() + target, this);
    ORBEL_SLOW_ASSERT(ValidateLinks());
    if (notify)
        SendTransformChanged(kSiblingOrderChanged);
}

int Transform::GetSiblingIndex() const
{
    if (!m_Father)
        return 0;
    for (size_t index = 0; index < m_Father->m_Children.size(); ++index)
        if (m_Father->m_Children[index] == this)
            return static_cast<int>(index);
    return 0;
}

Transform& Transform::GetRoot()
{
    Transform* root = this;
    UpwardWalkGuard<Transform> guard(this);
    while (guard.Admits(root->m_Father))
        root = root->m_Father;
    return *root;
}

bool Transform::IsChildOf(const Transform& ancestor) const
{
    UpwardWalkGuard<Transform> guard;
    for (const Transform* walk = this; guard.Admits(walk); walk = walk->m_Father)
        if (walk == &ancestor)
            return true;
    return false;
}

int Transform::CountAncestors() const
{
    int count = 0;
    UpwardWalkGuard<Transform> guard(this);
    for (const Transform* walk = m_Father; guard.Admits(walk); walk = walk->m_Father)
        ++count;
    return count;
}

Scene* Transform::GetScene() const
{
    if (m_SceneRootNode.IsLinked())
        return m_Scene;
    const Transform* root = this;
    UpwardWalkGuard<Transform> guard(this);
    while (guard.Admits(root->m_Father))
        root = root->m_Father;
    return root->m_Scene;
}

Transform* Transform::FindByPath(const char* path, bool activeOnly)
{
    FindDepthGuard depth;
    if (depth.Exceeded())
        return nullptr;
    if (!path || path[0] == '\0')
        return this;
    if (path[0] == '/')
        return FindFromActiveGameObjects(path);
    if (path[0] == '.' && path[1] == '.') {
        if (path[2] == '/')
            return m_Father ? m_Father->FindByPath(path + 3, false) : nullptr;
        if (path[2] == '\0')
            return m_Father;
    }
    return FindChildByPathSegment(path, std::strcspn(path, "/"), activeOnly);
}

Transform* Transform::FindChildByPathSegment(const char* path, size_t segmentLength, bool activeOnly)
{
    for (size_t index = 0; index < m_Children.size(); ++index) {
        Transform* child = m_Children[index];
        if (activeOnly && (!child->GetGameObjectPtr() || !child->GetGameObjectPtr()->IsActive()))
            continue;
        if (!NameMatchesSegment(child->GetName(), path, segmentLength))
            continue;
        if (path[segmentLength] == '\0')
            return child;
        if (Transform* found = child->FindByPath(path + segmentLength + 1, false))
            return found;
    }
    return nullptr;
}

Transform* Transform::FindFromActiveGameObjects(const char* path)
{
    if (!path)
        return nullptr;
    const bool absolute = path[0] == '/';
    const char* rest = absolute ? path + 1 : path;
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    if (rest[0] == '\0' || !lists)
        return nullptr;
    for (GameObjectListNode* head : {&lists->tagged, &lists->untagged})
        for (GameObjectListNode* node = head->next; node && node != head; node = node->next)
            if (Transform* found = FindRootByPathSegment(rest, *node->owner, absolute))
                return found;
    return nullptr;
}

Transform* Transform::FindDescendantNamed(const char* name)
{
    Transform* found = nullptr;
    if (!name)
        return found;
    WalkSubtree(*this, 0, [&](Transform& transform, int, int&) {
        if (!found && std::strcmp(transform.GetName(), name) == 0)
            found = &transform;
        return found == nullptr;
    });
    return found;
}

TransformPath Transform::MakeRelativePath(const Transform& transform, const Transform* ancestor)
{
    dynamic_array<const Transform*> chain(kMemTempAlloc);
    UpwardWalkGuard<Transform> guard;
    for (const Transform* walk = &transform; guard.Admits(walk) && walk != ancestor; walk = walk->m_Father)
        chain.push_back(walk);
    TransformPath path;
    for (size_t index = chain.size(); index > 0; --index)
        AppendPathSegment(path, chain[index - 1]->GetName());
    return path;
}

void Transform::AppendPathSegment(TransformPath& path, const char* name)
{
    if (!path.empty())
        path += '/';
    path += name ? name : "";
}

void Transform::BroadcastMessage(const ComponentMessage& message, MessageData& data)
{
    WalkSubtree(*this, 0, [&](Transform& transform, int, int&) {
        if (GameObject* gameObject = transform.GetGameObjectPtr())
            gameObject->SendMessage(message, data);
        return true;
    });
}

// ---- Scene roots ----

void Transform::JoinSceneRoots(TransformRootNode& head, Scene* scene)
{
    if (m_Father || IsPersistent())
        return;
    m_SceneRootNode.InsertBefore(head);
    m_Scene = scene;
}

void Transform::LeaveSceneRoots()
{
    m_SceneRootNode.Unlink();
    // The scene record may be destroyed after this; a root outside every list names no scene.
    m_Scene = nullptr;
}

// ---- Announcements ----

void Transform::SendTransformChanged(int bits)
{
    WalkSubtree(*this, bits, [](Transform& transform, int inherited, int& childBits) {
        childBits = transform.AnnounceOwnChange(inherited);
        return true;
    });
}

int Transform::AnnounceOwnChange(int bits)
{
    int changed = 0;
    const int childBits = RecordOwnChange(bits, changed);
    if (HearsOfChange(changed))
        SendChangeMessages(changed);
    return childBits;
}

int Transform::RecordOwnChange(int bits, int& changed)
{
    changed = bits | m_PendingChanges;
    const int childBits = changed | kInheritedChange | kPositionChanged;
    if (m_PendingChanges != 0)
        changed &= ~kInheritedChange;
    m_PendingChanges = 0;
    MarkChanged();
    return childBits;
}

void Transform::SendChangeMessages(int changed)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (!gameObject)
        return;
    if (m_HasTransformChangedListener) {
        MessageData data(kMessageParameterInt, changed);
        gameObject->SendMessage(kOnTransformChanged, data);
    }
    if (changed & (kParentChanged | kSiblingOrderChanged)) {
        gameObject->RefreshActiveState();
        SendEmptyMessage(gameObject, kOnTransformParentChanged);
    }
}

namespace {
// The walk of SendPendingChanges: a transform with pending bits announces them to its whole subtree, so its
// children are not entered.
template <typename Announce> void AnnouncePendingChanges(Transform& root, Announce announce)
{
    WalkSubtree(root, 0, [&](Transform& transform, int, int&) {
        if (transform.GetPendingChanges() == 0)
            return true;
        WalkSubtree(transform, transform.GetPendingChanges(), [&](Transform& reached, int inherited, int& childBits) {
            childBits = announce(reached, inherited);
            return true;
        });
        return false;
    });
}
} // namespace

void Transform::SendPendingChanges()
{
    AnnouncePendingChanges(*this, [](Transform& transform, int bits) { return transform.AnnounceOwnChange(bits); });
}

void Transform::CollectPendingChanges(dynamic_array<TransformChangeNotice>& notices)
{
    AnnouncePendingChanges(*this, [&notices](Transform& transform, int bits) {
        int changed = 0;
        const int childBits = transform.RecordOwnChange(bits, changed);
        if (transform.HearsOfChange(changed))
            notices.push_back(TransformChangeNotice{&transform, changed});
        return childBits;
    });
}

void Transform::SendCollectedChanges(const dynamic_array<TransformChangeNotice>& notices)
{
    // By index: a listener's handler may reach code that empties or refills the list.
    for (size_t index = 0; index < notices.size(); ++index) {
        const TransformChangeNotice notice = notices[index];
        notice.transform->SendChangeMessages(notice.bits);
    }
}

void Transform::InvalidateCachesRecursively()
{
    WalkSubtree(*this, 0, [](Transform& transform, int, int&) {
        transform.MarkChanged();
        return true;
    });
}

void Transform::SendBeforeParentChanged()
{
    MessageData data;
    BroadcastMessage(kOnBeforeTransformParentChanged, data);
}

void Transform::RegisterClass()
{
    RegisterDerivedClass<Transform, Component>("Transform", false);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(Transform)
