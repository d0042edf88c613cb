#include "Runtime/Renderers/Lines/LineRenderer.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Objects/NumberRounding.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"

#include <algorithm>

namespace {
void PrepareLinesForCamera(void* sources, int count, void* camera)
{
    if (camera)
        StripRenderer::PrepareForCamera(static_cast<RenderNodeSource* const*>(sources), count,
                                        *static_cast<const Camera*>(camera), kRendererLine);
}

PackedColor32 ToColorBytes(const ColorRGBAf& color)
{
    return PackedColor32(
        static_cast<uint8_t>(NormalizedFloatToByte(color.r)), static_cast<uint8_t>(NormalizedFloatToByte(color.g)),
        static_cast<uint8_t>(NormalizedFloatToByte(color.b)), static_cast<uint8_t>(NormalizedFloatToByte(color.a)));
}
} // namespace

LineRenderer::LineRenderer(int label, ObjectCreationMode mode)
    : StripRenderer(kRendererLine, label, mode), m_Positions(label)
{
    SetIsRenderable(false);
}

void LineRenderer::AwakeAfterLoad(int mode)
{
    Renderer::AwakeAfterLoad(mode);
    SetIsRenderable(m_Positions.size() >= 2);
    if ((mode & 1) == 0)
        SetBoundsDirty();
}

void LineRenderer::Reset()
{
    Renderer::Reset();
    m_Positions.clear();
    m_Positions.push_back(Vector3f(0.0f, 0.0f, 0.0f));
    m_Positions.push_back(Vector3f(0.0f, 0.0f, 1.0f));
    m_Parameters = LineParameters();
    m_Parameters.startColor = m_Parameters.endColor = PackedColor32(255, 255, 255, 255);
    m_UseWorldSpace = true;
    SetIsRenderable(true);
}

void LineRenderer::UpdateSceneRegistration()
{
    Renderer::UpdateSceneRegistration();
    // The scene refreshes the node's bounds only for a node marked dirty after it joined.
    if (m_BoundsDirty)
        SetBoundsDirty();
}

void LineRenderer::UpdateTransformInfo()
{
    if (m_TransformDirty) {
        if (Transform* transform = GetRenderTransform()) {
            m_TransformType = transform->CalculateLocalToWorldMatrix(m_WorldMatrix);
        } else {
            m_WorldMatrix.SetIdentity();
            m_TransformType = 0;
        }
    }
    if (!m_BoundsDirty)
        return;
    MinMaxBounds box;
    for (const Vector3f& position : m_Positions)
        box.Encapsulate(position);
    const AABB bounds = box.IsValid() ? box.ToAABB() : AABB();
    if (m_UseWorldSpace) {
        m_WorldAABB = bounds;
        Matrix4x4f worldToLocal;
        if (!InvertAffineMatrix(m_WorldMatrix, worldToLocal))
            worldToLocal.SetIdentity();
        m_LocalAABB = TransformAABB(bounds, worldToLocal);
    } else {
        m_LocalAABB = bounds;
        m_WorldAABB = TransformAABB(bounds, m_WorldMatrix);
    }
}

void LineRenderer::FillStripJob(StripJob& job) const
{
    std::copy(m_Positions.begin(), m_Positions.begin() + job.pointCount, job.Points());
    job.localPoints = !m_UseWorldSpace;
    // The transform as it stands now: the cached world matrix follows it only when the bounds are refreshed.
    if (!m_UseWorldSpace)
        job.localToWorld = GetLocalToWorldMatrix();
    job.params.startColor = m_Parameters.startColor.ToWord();
    job.params.endColor = m_Parameters.endColor.ToWord();
    job.params.startWidth = m_Parameters.startWidth;
    job.params.endWidth = m_Parameters.endWidth;
    job.params.useGradient = false;
}

void LineRenderer::SetWidth(float start, float end)
{
    m_Parameters.startWidth = start;
    m_Parameters.endWidth = end;
    SetBoundsDirty();
}

void LineRenderer::SetColors(const ColorRGBAf& start, const ColorRGBAf& end)
{
    m_Parameters.startColor = ToColorBytes(start);
    m_Parameters.endColor = ToColorBytes(end);
}

void LineRenderer::SetVertexCount(int count)
{
    if (count < 0) {
        ReportMessage("LineRenderer.SetVertexCount: Vertex count can't be set to negative value!", 0, "", __LINE__,
                      kReportError, GetInstanceID());
        count = 0;
    }
    QueueSceneUpdate(true);
    // New positions start at the origin.
    if (static_cast<size_t>(count) > m_Positions.capacity())
        m_Positions.reserve(static_cast<size_t>(count));
    m_Positions.resize_initialized(static_cast<size_t>(count), Vector3f(0.0f, 0.0f, 0.0f));
    SetIsRenderable(count >= 2);
    SetBoundsDirty();
}

void LineRenderer::SetPosition(int index, const Vector3f& position)
{
    QueueSceneUpdate(true);
    if (index < 0 || static_cast<size_t>(index) >= m_Positions.size())
        ReportMessage("LineRenderer.SetPosition index out of bounds!", 0, "", __LINE__, kReportError, GetInstanceID());
    else
        m_Positions[static_cast<size_t>(index)] = position;
    SetBoundsDirty();
}

void LineRenderer::SetPositions(const Vector3f* positions, size_t count)
{
    QueueSceneUpdate(true);
    if (count > m_Positions.size()) {
        ReportMessage("LineRenderer.SetPosition index out of bounds!", 0, "", __LINE__, kReportError, GetInstanceID());
        count = m_Positions.size();
    }
    if (positions)
        std::copy(positions, positions + count, m_Positions.begin());
    SetBoundsDirty();
}

void LineRenderer::SetUseWorldSpace(bool worldSpace)
{
    m_UseWorldSpace = worldSpace;
    QueueSceneUpdate(true);
    SetBoundsDirty();
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(LineRenderer)

void LineRenderer::RegisterClass()
{
    RegisterDerivedClass<LineRenderer, Renderer>("LineRenderer", false);
}

void LineRenderer::InitializeClass()
{
    RegisterRenamedField("LineRenderer", "m_UseWorldSpace", "m_WorldSpace");
    // Once, however often the class is initialised.
    EngineEventCallbacks::Get().renderNodes[kRendererLine].Unregister(&PrepareLinesForCamera);
    EngineEventCallbacks::Get().renderNodes[kRendererLine].Register(&PrepareLinesForCamera);
}

void LineRenderer::CleanupClass()
{
    EngineEventCallbacks::Get().renderNodes[kRendererLine].Unregister(&PrepareLinesForCamera);
}
