#pragma once

#include "Runtime/Foundation/Math/ColorRGBAf.h"
#include "Runtime/Foundation/Math/PackedColor32.h"
#include "Runtime/Renderers/Lines/StripGeometry.h"
#include "Runtime/Serialize/ColorSerializeTraits.h"

// Widths and colours of a line, from its first position to its last.
struct LineParameters
{
    float startWidth = 1.0f;
    float endWidth = 1.0f;
    PackedColor32 startColor;
    PackedColor32 endColor;

    static const char* GetTypeString() { return "LineParameters"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(startWidth, "startWidth", kLineMetaFlags);
        transfer.Transfer(endWidth, "endWidth", kLineMetaFlags);
        transfer.Transfer(startColor, "m_StartColor", kLineMetaFlags);
        transfer.Transfer(endColor, "m_EndColor", kLineMetaFlags);
    }
    static constexpr uint32_t kLineMetaFlags = 0x800;
};

// Draws the polyline of its positions as a camera-facing ribbon (class ID 120, renderer type 7). The positions
// are world positions, or positions in the space of the renderer's transform.
class LineRenderer : public StripRenderer
{
public:
    static constexpr int kClassID = 120;

    LineRenderer(int label, ObjectCreationMode mode);

    void AwakeAfterLoad(int mode) override;
    void Reset() override;
    int GetClassIDVirtual() const override { return kClassID; }
    void UpdateSceneRegistration() override;
    void UpdateTransformInfo() override;

    uint32_t GetStripPointCount() const override { return static_cast<uint32_t>(m_Positions.size()); }
    void FillStripJob(StripJob& job) const override;

    // Script operations.
    void SetWidth(float start, float end);
    void SetColors(const ColorRGBAf& start, const ColorRGBAf& end);
    void SetVertexCount(int count);
    void SetPosition(int index, const Vector3f& position);
    void SetPositions(const Vector3f* positions, size_t count);
    bool GetUseWorldSpace() const { return m_UseWorldSpace; }
    void SetUseWorldSpace(bool worldSpace);

    const dynamic_array<Vector3f>& GetPositions() const { return m_Positions; }
    const LineParameters& GetParameters() const { return m_Parameters; }

    static void RegisterClass();
    static void InitializeClass();
    static void CleanupClass();

    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

private:
    dynamic_array<Vector3f> m_Positions;
    LineParameters m_Parameters;
    bool m_UseWorldSpace = true;
};

template <typename TransferFunction> void LineRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    transfer.Transfer(m_Positions, "m_Positions", LineParameters::kLineMetaFlags);
    transfer.Transfer(m_Parameters, "m_Parameters", LineParameters::kLineMetaFlags);
    transfer.Transfer(m_UseWorldSpace, "m_UseWorldSpace");
    transfer.Align();
}
