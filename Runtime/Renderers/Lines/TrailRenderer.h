#pragma once

#include "Runtime/Foundation/Math/PackedColor32.h"
#include "Runtime/Renderers/Lines/StripGeometry.h"
#include "Runtime/Serialize/ColorSerializeTraits.h"

// The five colours of a trail at 0, 1/4, 1/2, 3/4 and all of its length.
struct TrailGradient
{
    PackedColor32 colors[5];

    static const char* GetTypeString() { return "Gradient"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[5] = {"m_Color[0]", "m_Color[1]", "m_Color[2]", "m_Color[3]", "m_Color[4]"};
        for (int i = 0; i < 5; ++i)
            transfer.Transfer(colors[i], kNames[i], 0x800);
    }
};

// A recorded position of the trail's object and the game time it was recorded at.
struct TrailPoint
{
    Vector3f position;
    float time;
};

// Leaves a ribbon behind its moving object (class ID 96, renderer type 6): records the world positions its
// transform passes, drops each after m_Time seconds and draws the head and the points as a camera-facing ribbon.
class TrailRenderer : public StripRenderer
{
public:
    static constexpr int kClassID = 96;
    // The ring never holds more points than one ribbon of the head and the points fits a dynamic chunk.
    static constexpr uint32_t kMaxPoints =
        static_cast<uint32_t>(kMaxDynamicGeometryChunkBytes / (2 * kStripVertexStride) - 1);

    TrailRenderer(int label, ObjectCreationMode mode);

    void Reset() override;
    int GetClassIDVirtual() const override { return kClassID; }
    // The per-frame step: expires old points, records the object's position and keeps itself queued.
    void UpdateSceneRegistration() override;
    void UpdateTransformInfo() override;

    // The head and the stored points, once there are two stored points.
    uint32_t GetStripPointCount() const override { return m_Count >= 2 ? m_Count + 1 : 0; }
    void FillStripJob(StripJob& job) const override;

    void Clear();
    void OnTransformChanged();

    float GetTime() const { return m_Time; }
    void SetTime(float time) { m_Time = time; }
    float GetStartWidth() const { return m_StartWidth; }
    void SetStartWidth(float width) { m_StartWidth = width; }
    float GetEndWidth() const { return m_EndWidth; }
    void SetEndWidth(float width) { m_EndWidth = width; }
    bool GetAutodestruct() const { return m_Autodestruct; }
    void SetAutodestruct(bool autodestruct) { m_Autodestruct = autodestruct; }
    float GetMinVertexDistance() const { return m_MinVertexDistance; }
    void SetMinVertexDistance(float distance) { m_MinVertexDistance = distance; }
    const TrailGradient& GetColors() const { return m_Colors; }

    uint32_t GetPointCount() const { return m_Count; }
    // The i-th stored point from the newest (0) to the oldest; the caller keeps i below the count.
    const TrailPoint& GetPoint(uint32_t i) const;
    const MinMaxBounds& GetTrailBounds() const { return m_Bounds; }

    static void RegisterClass();
    static void InitializeClass();
    static void CleanupClass();

    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

private:
    void RecordPoint(const Vector3f& position, float now);

    float m_Time = 5.0f;
    float m_StartWidth = 1.0f;
    float m_EndWidth = 1.0f;
    TrailGradient m_Colors;
    float m_MinVertexDistance = 0.1f;
    bool m_Autodestruct = false;

    dynamic_array<TrailPoint> m_Ring;
    uint32_t m_Newest = 0;
    uint32_t m_Oldest = 0;
    uint32_t m_Count = 0;
    bool m_Moved = false;
    bool m_Armed = false;
    // Only grows; it starts as the world origin.
    MinMaxBounds m_Bounds{Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)};
};

template <typename TransferFunction> void TrailRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    transfer.Transfer(m_Time, "m_Time", 0x800);
    transfer.Transfer(m_StartWidth, "m_StartWidth", 0x800);
    transfer.Transfer(m_EndWidth, "m_EndWidth", 0x800);
    transfer.Transfer(m_Colors, "m_Colors", 0x800);
    transfer.Transfer(m_MinVertexDistance, "m_MinVertexDistance");
    transfer.Transfer(m_Autodestruct, "m_Autodestruct");
    transfer.Align();
    if constexpr (TransferFunction::kIsReading) {
        if (!m_Autodestruct)
            m_Armed = false;
    }
}
