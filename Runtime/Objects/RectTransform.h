#pragma once

#include "Runtime/Foundation/Math/Rectf.h"
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Objects/Transform.h"

class RectTransform;

// The managed call that asks the scripts driving a rect transform to apply their values again; the scripting
// runtime installs it. Null until then.
using ReapplyDrivenPropertiesCall = void (*)(RectTransform& rectTransform);
void SetReapplyDrivenPropertiesCall(ReapplyDrivenPropertiesCall call);

// The transform of user-interface objects (class ID 224): besides the pose it places a rectangle inside its
// parent's rectangle through two anchors, a pivot, an anchored position and a size delta. The x and y of the
// local position follow the layout, and moving the transform moves the anchored position.
class RectTransform : public Transform
{
public:
    static constexpr int kClassID = 224;

    RectTransform(int label, ObjectCreationMode mode);

    void AwakeAfterLoad(int mode) override;
    void Reset() override;
    void ResetWithScript() override;
    int GetClassIDVirtual() const override { return kClassID; }
    void SupportedMessagesChanged(uint32_t mask) override;
    void Deactivate(DeactivateOperation operation) override;

    const Vector2f& GetAnchorMin() const { return m_AnchorMin; }
    const Vector2f& GetAnchorMax() const { return m_AnchorMax; }
    const Vector2f& GetAnchoredPosition() const { return m_AnchoredPosition; }
    const Vector2f& GetSizeDelta() const { return m_SizeDelta; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    // Each does nothing for a value approximately equal to the stored one, else stores it and lays out again.
    void SetAnchorMin(const Vector2f& value);
    void SetAnchorMax(const Vector2f& value);
    void SetAnchoredPosition(const Vector2f& value);
    void SetSizeDelta(const Vector2f& value);
    void SetPivot(const Vector2f& value);

    // The rectangle in the transform's own space (origin at the pivot), computed when still all zero.
    const Rectf& GetRect();
    void GetRectAndWorldPosition(Rectf& rect, Vector3f& position);
    // The layout rectangle in the parent's space; a parent that is no rect transform counts as empty.
    Rectf GetRectInParentSpace();

    enum UpdateRectResult : int
    {
        kLocalPositionMoved = 1,
        kRectChanged = 2,
    };
    // Re-derives the local position and the cached rect; UpdateRectResult bits.
    int UpdateRect();
    void UpdateRectAndNotify();
    void SendReapplyDrivenProperties();
    // An animated layout property changed: the next position change re-derives the local position from the layout
    // before it moves the anchored position.
    void MarkLayoutAnimated() { m_RederivePosition = 1; }
    bool IsLayoutAnimated() const { return m_RederivePosition != 0; }
    void KeepWorldRectAfterReparent(const Vector3f& worldPosition, const Rectf& rect);

    // Handler of "OnTransformChanged" for this class.
    static void OnTransformChangedMessage(Component* component, int messageID, MessageData& data);

    static void RegisterClass();
    // Registers the message handler; runs between CreateMessageHandler and FinishMessageRegistration.
    static void InitializeClass();

    DECLARE_OBJECT_TRANSFER_SLOTS
    // Stored form: Transform's, then m_AnchorMin, m_AnchorMax, m_AnchoredPosition, m_SizeDelta, m_Pivot. The
    // cached rect is not stored; the awake lays out again.
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

protected:
    void RememberWorldRectBeforeReparent() override;
    void RestoreWorldRectAfterReparent() override;

private:
    void OnTransformChanged(int bits);
    void SetLayoutValue(Vector2f& field, const Vector2f& value);
    Vector2f PivotPointIn(const Rectf& rect) const;
    void ResetLayout();

    Rectf m_Rect;
    Vector2f m_AnchorMin;
    Vector2f m_AnchorMax;
    Vector2f m_AnchoredPosition;
    Vector2f m_SizeDelta;
    Vector2f m_Pivot;
    uint8_t m_RederivePosition = 0;
    // Kept between the two halves of re-parenting with the world pose kept.
    Rectf m_RectBeforeReparent;
    Vector3f m_PositionBeforeReparent;
};

// Component-wise |a - b| < max(0.000001 * max(|a|, |b|), 0.00008).
bool LayoutValuesApproximatelyEqual(const Vector2f& a, const Vector2f& b);

template <typename TransferFunction> void RectTransform::Transfer(TransferFunction& transfer)
{
    Transform::Transfer(transfer);
    transfer.Transfer(m_AnchorMin, "m_AnchorMin");
    transfer.Transfer(m_AnchorMax, "m_AnchorMax");
    transfer.Transfer(m_AnchoredPosition, "m_AnchoredPosition");
    transfer.Transfer(m_SizeDelta, "m_SizeDelta");
    transfer.Transfer(m_Pivot, "m_Pivot");
}
