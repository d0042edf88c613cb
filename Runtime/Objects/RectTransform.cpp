#include "Runtime/Objects/RectTransform.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/HierarchyWalk.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/SpriteLayoutSource.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int kSpriteRendererClassID = 212;
constexpr float kLayoutRelativeTolerance = 0.000001f;
constexpr float kLayoutAbsoluteTolerance = 0.00008f;

const Vector2f kDefaultAnchor(0.5f, 0.5f);
const Vector2f kDefaultSizeDelta(100.0f, 100.0f);
const Vector2f kDefaultPivot(0.5f, 0.5f);

ReapplyDrivenPropertiesCall g_ReapplyDrivenPropertiesCall = nullptr;

bool IsRectTransform(const Object& object)
{
    return IsDerivedFrom(object, RectTransform::kClassID);
}

bool ApproximatelyEqual(float a, float b)
{
    const float tolerance =
        std::max(kLayoutRelativeTolerance * std::max(std::fabs(a), std::fabs(b)), kLayoutAbsoluteTolerance);
    return std::fabs(a - b) < tolerance;
}

void SendDimensionsChange(Component& component)
{
    MessageData data;
    component.SendMessage(kOnRectTransformDimensionsChange, data);
}
} // namespace

void SetReapplyDrivenPropertiesCall(ReapplyDrivenPropertiesCall call)
{
    g_ReapplyDrivenPropertiesCall = call;
}

bool LayoutValuesApproximatelyEqual(const Vector2f& a, const Vector2f& b)
{
    return ApproximatelyEqual(a.x, b.x) && ApproximatelyEqual(a.y, b.y);
}

RectTransform::RectTransform(int label, ObjectCreationMode mode) : Transform(label, mode)
{
    ResetLayout();
    SetListenerFlag(true);
}

void RectTransform::ResetLayout()
{
    m_AnchorMin = kDefaultAnchor;
    m_AnchorMax = kDefaultAnchor;
    m_AnchoredPosition = Vector2f(0.0f, 0.0f);
    m_SizeDelta = kDefaultSizeDelta;
    m_Pivot = kDefaultPivot;
}

void RectTransform::AwakeAfterLoad(int mode)
{
    Transform::AwakeAfterLoad(mode);
    UpdateRectAndNotify();
    m_RederivePosition = 0;
    SendReapplyDrivenProperties();
}

void RectTransform::Reset()
{
    Transform::Reset();
    ResetLayout();
}

void RectTransform::ResetWithScript()
{
    GameObject* gameObject = GetGameObjectPtr();
    Component* renderer = gameObject ? gameObject->FindComponentExactClass(kSpriteRendererClassID) : nullptr;
    if (!renderer)
        return;
    SpriteLayout sprite;
    if (!GetSpriteRendererLayout(*renderer, sprite)) {
        SetSizeDelta(Vector2f(1.0f, 1.0f));
        return;
    }
    const Vector2f size(sprite.rect.width / sprite.pixelsToUnits, sprite.rect.height / sprite.pixelsToUnits);
    SetSizeDelta(size);
    if (size.x == 0.0f || size.y == 0.0f)
        return;
    const Vector3f& center = sprite.boundsCenter;
    const Vector3f& extent = sprite.boundsExtent;
    SetPivot(Vector2f((extent.x - center.x) / size.x, (extent.y - center.y) / size.y));
}

void RectTransform::SupportedMessagesChanged(uint32_t)
{
    SetListenerFlag(true);
}

void RectTransform::Deactivate(DeactivateOperation operation)
{
    if (operation == kDeactivateDestroyComponent) {
        MessageData data;
        BroadcastMessage(kOnRectTransformRemoved, data);
    }
    SendReapplyDrivenProperties();
    Transform::Deactivate(operation);
}

void RectTransform::SetLayoutValue(Vector2f& field, const Vector2f& value)
{
    if (LayoutValuesApproximatelyEqual(field, value))
        return;
    field = value;
    UpdateRectAndNotify();
}

void RectTransform::SetAnchorMin(const Vector2f& value)
{
    SetLayoutValue(m_AnchorMin, value);
}

void RectTransform::SetAnchorMax(const Vector2f& value)
{
    SetLayoutValue(m_AnchorMax, value);
}

void RectTransform::SetAnchoredPosition(const Vector2f& value)
{
    SetLayoutValue(m_AnchoredPosition, value);
}

void RectTransform::SetSizeDelta(const Vector2f& value)
{
    SetLayoutValue(m_SizeDelta, value);
}

void RectTransform::SetPivot(const Vector2f& value)
{
    SetLayoutValue(m_Pivot, value);
}

const Rectf& RectTransform::GetRect()
{
    // An empty rect cannot be told from one never computed, so it is computed again on every call.
    if (m_Rect.IsZero())
        UpdateRect();
    return m_Rect;
}

void RectTransform::GetRectAndWorldPosition(Rectf& rect, Vector3f& position)
{
    rect = GetRect();
    position = GetPosition();
}

Rectf RectTransform::GetRectInParentSpace()
{
    Rectf parent;
    Transform* father = GetParent();
    if (father && IsRectTransform(*father))
        parent = static_cast<RectTransform*>(father)->GetRect();
    const Vector2f anchorMin(parent.x + m_AnchorMin.x * parent.width, parent.y + m_AnchorMin.y * parent.height);
    const Vector2f anchorMax(parent.x + m_AnchorMax.x * parent.width, parent.y + m_AnchorMax.y * parent.height);
    const Vector2f size = (anchorMax - anchorMin) + m_SizeDelta;
    const Vector2f corner =
        anchorMin + m_AnchoredPosition - Vector2f(m_Pivot.x * m_SizeDelta.x, m_Pivot.y * m_SizeDelta.y);
    return Rectf(corner.x, corner.y, size.x, size.y);
}

Vector2f RectTransform::PivotPointIn(const Rectf& rect) const
{
    return Vector2f(rect.x + m_Pivot.x * rect.width, rect.y + m_Pivot.y * rect.height);
}

int RectTransform::UpdateRect()
{
    const Rectf layout = GetRectInParentSpace();
    const Vector2f pivot = PivotPointIn(layout);
    int result = 0;
    const Vector3f position(pivot.x, pivot.y, GetLocalPosition().z);
    if (position != GetLocalPosition()) {
        StoreLocalPositionSilently(position);
        AddPendingChanges(kPositionChanged);
        SendTransformChanged(kPositionChanged | kInternalChange);
        result |= kLocalPositionMoved;
    }
    const Rectf rect(layout.x - pivot.x, layout.y - pivot.y, layout.width, layout.height);
    if (rect != m_Rect) {
        m_Rect = rect;
        result |= kRectChanged;
    }
    return result;
}

void RectTransform::UpdateRectAndNotify()
{
    // Rect transforms whose rect changed, and below them; each size message goes out once its subtree is laid out.
    auto enter = [](Transform& transform, int, int&) {
        return IsRectTransform(transform) && (static_cast<RectTransform&>(transform).UpdateRect() & kRectChanged) != 0;
    };
    WalkSubtree(*this, 0, enter, [](Transform& transform, int) { SendDimensionsChange(transform); });
}

void RectTransform::SendReapplyDrivenProperties()
{
    if (!ManagerContext::Get().GetManager(ManagerContext::kMonoManager) || !g_ReapplyDrivenPropertiesCall)
        return;
    g_ReapplyDrivenPropertiesCall(*this);
}

void RectTransform::RememberWorldRectBeforeReparent()
{
    GetRectAndWorldPosition(m_RectBeforeReparent, m_PositionBeforeReparent);
}

void RectTransform::RestoreWorldRectAfterReparent()
{
    KeepWorldRectAfterReparent(m_PositionBeforeReparent, m_RectBeforeReparent);
}

void RectTransform::KeepWorldRectAfterReparent(const Vector3f& worldPosition, const Rectf& rect)
{
    UpdateRect();
    m_SizeDelta += Vector2f(rect.width - m_Rect.width, rect.height - m_Rect.height);
    UpdateRect();
    const Vector3f delta = worldPosition - GetPosition();
    const Matrix4x4f worldToLocal = GetParent() ? GetParent()->GetWorldToLocalMatrix() : GetWorldToLocalMatrix();
    const Vector3f shift = worldToLocal.MultiplyVector3(delta);
    m_AnchoredPosition += Vector2f(shift.x, shift.y);
    UpdateRectAndNotify();
}

void RectTransform::OnTransformChangedMessage(Component* component, int, MessageData& data)
{
    static_cast<RectTransform*>(component)->OnTransformChanged(data.GetInt());
}

void RectTransform::OnTransformChanged(int bits)
{
    if (bits & kParentChanged) {
        UpdateRectAndNotify();
        return;
    }
    if ((bits & kPositionChanged) == 0 || (bits & (kInternalChange | kSiblingOrderChanged)) != 0)
        return;
    if (m_RederivePosition) {
        const Vector2f pivot = PivotPointIn(GetRectInParentSpace());
        StoreLocalPositionSilently(Vector3f(pivot.x, pivot.y, GetLocalPosition().z));
        AddPendingChanges(kPositionChanged);
        m_RederivePosition = 0;
    }
    const Vector2f pivot = PivotPointIn(GetRectInParentSpace());
    const Vector3f& position = GetLocalPosition();
    SetAnchoredPosition(m_AnchoredPosition + Vector2f(position.x - pivot.x, position.y - pivot.y));
}

void RectTransform::RegisterClass()
{
    RegisterDerivedClass<RectTransform, Transform>("RectTransform", false, true);
}

void RectTransform::InitializeClass()
{
    // Older data stored the anchored position under this name.
    RegisterRenamedField("RectTransform", "m_AnchoredPosition", "m_Position");
    RegisterMessageCallback(kClassID, kOnTransformChanged, &RectTransform::OnTransformChangedMessage,
                            kMessageParameterInt);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(RectTransform)
