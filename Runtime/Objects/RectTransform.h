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
    // Lays out the rect-transform children again, deepest first for the size messages.
    static void UpdateChildRects(RectTransform& rectTransform);
    void SendReapplyDrivenProperties();
    void KeepWorldRectAfterReparent(const Vector3f& worldPosition, const Rectf& rect);

    // Handler of "OnTransformChanged" for this class.
    static void OnTransformChangedMessage(Component* component, int messageID, MessageData& data);

    static void RegisterClass();
    // Registers the message handler; runs between CreateMessageHandler and FinishMessageRegistration.
    static void InitializeClass();

    // Stored form: Transform's, then the ten layout floats (anchor min, anchor max, anchored position, size
    // delta, pivot).
    template <typename Writer> void TransferWrite(Writer& writer) const;
    template <typename Reader> bool TransferRead(Reader& reader) { return ReadLayout(reader, false); }
    template <typename Reader> bool TransferSwappedRead(Reader& reader) { return ReadLayout(reader, true); }
    template <typename Visitor> void TransferVisitPPtrs(Visitor& visitor) { Transform::TransferVisitPPtrs(visitor); }

protected:
    void RememberWorldRectBeforeReparent() override;
    void RestoreWorldRectAfterReparent() override;

private:
    template <typename Reader> bool ReadLayout(Reader& reader, bool swap);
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

template <typename Writer> void RectTransform::TransferWrite(Writer& writer) const
{
    Transform::TransferWrite(writer);
    for (const Vector2f* field : {&m_AnchorMin, &m_AnchorMax, &m_AnchoredPosition, &m_SizeDelta, &m_Pivot})
        writer.Write(field, sizeof(*field));
}

template <typename Reader> bool RectTransform::ReadLayout(Reader& reader, bool swap)
{
    if (!(swap ? Transform::TransferSwappedRead(reader) : Transform::TransferRead(reader)))
        return false;
    float layout[10];
    if (!ReadTransformFloats(reader, layout, 10, swap))
        return false;
    Vector2f* fields[] = {&m_AnchorMin, &m_AnchorMax, &m_AnchoredPosition, &m_SizeDelta, &m_Pivot};
    for (int index = 0; index < 5; ++index)
        *fields[index] = Vector2f(layout[2 * index], layout[2 * index + 1]);
    return true;
}
