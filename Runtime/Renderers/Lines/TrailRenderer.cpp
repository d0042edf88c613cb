#include "Runtime/Renderers/Lines/TrailRenderer.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Objects/ComponentMessage.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TimeManagerView.h"

#include <algorithm>

namespace {
void PrepareTrailsForCamera(void* sources, int count, void* camera)
{
    if (camera)
        StripRenderer::PrepareForCamera(static_cast<RenderNodeSource* const*>(sources), count,
                                        *static_cast<const Camera*>(camera), kRendererTrail);
}

void OnTrailTransformChanged(Component* component, int, MessageData&)
{
    static_cast<TrailRenderer*>(component)->OnTransformChanged();
}

const PackedColor32 kWhite(255, 255, 255, 255);
} // namespace

TrailRenderer::TrailRenderer(int label, ObjectCreationMode mode)
    : StripRenderer(kRendererTrail, label, mode), m_Ring(label)
{
}

void TrailRenderer::Reset()
{
    Renderer::Reset();
    for (int i = 0; i < 4; ++i)
        m_Colors.colors[i] = kWhite;
    m_Colors.colors[4] = PackedColor32(255, 255, 255, 0);
    m_Time = 5.0f;
    m_MinVertexDistance = 0.1f;
    m_Moved = true;
    Clear();
}

void TrailRenderer::Clear()
{
    m_Ring.clear_dealloc();
    m_Newest = m_Oldest = m_Count = 0;
}

void TrailRenderer::OnTransformChanged()
{
    SetTransformDirty();
    m_Moved = true;
}

const TrailPoint& TrailRenderer::GetPoint(uint32_t i) const
{
    const size_t size = m_Ring.size();
    return m_Ring[(size_t(m_Newest) + size - i % size) % size];
}

void TrailRenderer::RecordPoint(const Vector3f& position, float now)
{
    uint32_t size = static_cast<uint32_t>(m_Ring.size());
    if (m_Count == size && size >= kMaxPoints) {
        // At the cap the oldest point makes room.
        m_Oldest = (m_Oldest + 1) % size;
        --m_Count;
    }
    if (m_Count == size) {
        // Full: the ring grows by one slot, its points laid out oldest first.
        std::rotate(m_Ring.begin(), m_Ring.begin() + m_Oldest, m_Ring.end());
        m_Ring.push_back(TrailPoint{position, now});
        m_Oldest = 0;
        m_Newest = size;
    } else {
        m_Newest = m_Count == 0 ? m_Oldest : (m_Newest + 1) % size;
        m_Ring[m_Newest] = TrailPoint{position, now};
    }
    ++m_Count;
}

void TrailRenderer::UpdateSceneRegistration()
{
    Renderer::UpdateSceneRegistration();
    const float now = static_cast<float>(GetTimeManager().GetCurTime());
    while (m_Count > 0 && now > m_Ring[m_Oldest].time + m_Time) {
        m_Oldest = (m_Oldest + 1) % static_cast<uint32_t>(m_Ring.size());
        --m_Count;
    }
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject ? gameObject->QueryTransform() : nullptr;
    if (m_Moved && transform) {
        const Vector3f position = transform->GetPosition();
        if (m_Count == 0 ||
            SqrMagnitude(m_Ring[m_Newest].position - position) > m_MinVertexDistance * m_MinVertexDistance)
            RecordPoint(position, now);
        const float half = std::max(m_StartWidth, m_EndWidth) * 0.5f;
        const Vector3f newest = m_Ring[m_Newest].position;
        m_Bounds.Encapsulate(newest - Vector3f(half, half, half));
        m_Bounds.Encapsulate(newest + Vector3f(half, half, half));
        SetBoundsDirty();
    }
    if (m_Count < 2) {
        // Queued once: the armed flag waits for the next two points.
        if (m_Autodestruct && m_Armed && gameObject) {
            m_Armed = false;
            DestroyObjectDelayed(const_cast<GameObject*>(gameObject), -100.0f);
        }
    } else {
        m_Armed = true;
    }
    QueueSceneUpdate(true);
    m_Moved = false;
}

void TrailRenderer::UpdateTransformInfo()
{
    Transform* transform = GetGameObjectPtr() ? GetGameObjectPtr()->QueryTransform() : nullptr;
    if (transform) {
        m_TransformType = transform->CalculateLocalToWorldMatrix(m_WorldMatrix);
    } else {
        m_WorldMatrix.SetIdentity();
        m_TransformType = 0;
    }
    m_WorldAABB = m_Bounds.ToAABB();
    m_LocalAABB =
        transform ? InverseTransformAABB(m_WorldAABB, transform->GetPosition(), transform->GetRotation()) : m_WorldAABB;
}

void TrailRenderer::FillStripJob(StripJob& job) const
{
    Vector3f* points = job.Points();
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject ? gameObject->QueryTransform() : nullptr;
    points[0] = transform ? transform->GetPosition() : m_Ring[m_Newest].position;
    for (uint32_t i = 0; i + 1 < job.pointCount; ++i)
        points[i + 1] = GetPoint(i).position;
    for (int i = 0; i < 5; ++i)
        job.params.gradient[i] = m_Colors.colors[i].ToWord();
    job.params.startWidth = m_StartWidth;
    job.params.endWidth = m_EndWidth;
    job.params.useGradient = true;
    job.localPoints = false;
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(TrailRenderer)

void TrailRenderer::RegisterClass()
{
    RegisterDerivedClass<TrailRenderer, Renderer>("TrailRenderer", false);
}

void TrailRenderer::InitializeClass()
{
    if (GetMessageHandler())
        RegisterMessageCallback(kClassID, kOnTransformChanged, &OnTrailTransformChanged, 0);
    // Once, however often the class is initialised.
    EngineEventCallbacks::Get().renderNodes[kRendererTrail].Unregister(&PrepareTrailsForCamera);
    EngineEventCallbacks::Get().renderNodes[kRendererTrail].Register(&PrepareTrailsForCamera);
}

void TrailRenderer::CleanupClass()
{
    EngineEventCallbacks::Get().renderNodes[kRendererTrail].Unregister(&PrepareTrailsForCamera);
}
