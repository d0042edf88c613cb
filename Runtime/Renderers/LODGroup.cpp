#include "Runtime/Renderers/LODGroup.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/Billboards/BillboardRenderer.h"
#include "Runtime/Renderers/Renderer.h"

#include <algorithm>
#include <cmath>

namespace {
void OnGroupTransformChanged(Component* component, int, MessageData& data)
{
    static_cast<LODGroup*>(component)->OnTransformChanged(data.GetInt());
}

// Resets (reset with script) append these levels, without renderers.
constexpr float kScriptResetHeights[] = {0.6f, 0.3f, 0.1f};
} // namespace

LODGroup::LODGroup(int label, ObjectCreationMode mode) : Component(label, mode), m_ClaimedRenderers(label)
{
}

// Deactivation unregisters first; a group deleted without it still lets its renderers go.
LODGroup::~LODGroup()
{
    Unregister();
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(LODGroup)

void LODGroup::RegisterClass()
{
    RegisterDerivedClass<LODGroup, Component>("LODGroup", false);
}

void LODGroup::InitializeClass()
{
    if (GetMessageHandler())
        RegisterMessageCallback(kClassID, kOnTransformChanged, &OnGroupTransformChanged, kMessageParameterInt);
}

void RegisterLODGroupClassCallbacks()
{
    RegisterClassCallbacks(LODGroup::kClassID, &LODGroup::RegisterClass, &LODGroup::InitializeClass, nullptr, nullptr);
}

void ConvertLODStruct50Levels(std::vector<LODStruct50>& stored, LODArray& lods, int32_t& fadeMode)
{
    lods.clear();
    lods.reserve(stored.size());
    for (LODStruct50& level : stored) {
        LOD& lod = lods.emplace_back();
        lod.screenRelativeHeight = level.screenRelativeHeight;
        lod.fadeTransitionWidth = level.fadeTransitionWidth;
        lod.renderers = std::move(level.renderers);
    }
    if (stored.empty())
        return;
    if (stored.front().fadeMode == 2)
        fadeMode = kLODFadeCrossFade;
    else if (stored.front().fadeMode == 1)
        fadeMode = kLODFadeInterpolate;
}

// ---- Object operations ----

void LODGroup::Reset()
{
    Component::Reset();
    m_LocalReferencePoint = Vector3f(0.0f, 0.0f, 0.0f);
    m_Size = 1.0f;
    m_LODs.clear();
}

void LODGroup::ResetWithScript()
{
    for (float height : kScriptResetHeights) {
        LOD& lod = m_LODs.emplace_back();
        lod.screenRelativeHeight = height;
    }
}

void LODGroup::CheckConsistency()
{
    Component::CheckConsistency();
    if (m_LODs.size() > static_cast<size_t>(kMaximumLODLevels))
        m_LODs.resize(static_cast<size_t>(kMaximumLODLevels));
}

void LODGroup::AwakeAfterLoad(int mode)
{
    Component::AwakeAfterLoad(mode);
    if (IsRegistered())
        Unregister();
    if (IsActive())
        Register();
}

void LODGroup::Deactivate(DeactivateOperation operation)
{
    Component::Deactivate(operation);
    Unregister();
}

// ---- Registration ----

Vector3f LODGroup::GetWorldReferencePoint() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject ? gameObject->QueryTransform() : nullptr;
    return transform ? transform->TransformPoint(m_LocalReferencePoint) : m_LocalReferencePoint;
}

float LODGroup::GetWorldSize() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject ? gameObject->QueryTransform() : nullptr;
    if (!transform)
        return m_Size;
    const Vector3f scale = transform->GetLossyScale();
    return m_Size * std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
}

int LODGroup::GetLODCount() const
{
    return static_cast<int>(std::min(m_LODs.size(), static_cast<size_t>(kMaximumLODLevels)));
}

void LODGroup::DescribeLODGroup(LODGroupDescription& description) const
{
    description.levelCount = GetLODCount();
    for (int level = 0; level < description.levelCount; ++level) {
        description.screenRelativeHeights[level] = m_LODs[static_cast<size_t>(level)].screenRelativeHeight;
        description.fadeTransitionWidths[level] = m_LODs[static_cast<size_t>(level)].fadeTransitionWidth;
    }
    description.fadeMode = m_FadeMode;
    description.animateCrossFading = m_AnimateCrossFading;
    description.instanceID = GetInstanceID();
    if (description.levelCount > 0) {
        const dynamic_array<LODRenderer>& last = m_LODs[static_cast<size_t>(description.levelCount - 1)].renderers;
        const Object* only = last.size() == 1 ? ResolveNullable(last[0].renderer.GetInstanceID()) : nullptr;
        description.lastLevelIsOneBillboard = only && IsDerivedFrom(*only, BillboardRenderer::kClassID);
    }
}

void LODGroup::Register()
{
    LODGroupRegistry* registry = GetLODGroupRegistry();
    if (IsRegistered() || !registry)
        return;
    int index = 0;
    if (m_Enabled) {
        index = registry->AddGroup(*this, GetWorldReferencePoint(), GetWorldSize());
        // A full registry leaves the group unregistered: its renderers draw as if it were not there.
        if (index < 0)
            return;
    }
    m_LODGroupIndex = index;
    ClaimRenderers();
}

void LODGroup::Unregister()
{
    if (!IsRegistered())
        return;
    ReleaseRenderers();
    if (m_LODGroupIndex > 0)
        if (LODGroupRegistry* registry = GetLODGroupRegistry())
            registry->RemoveGroup(m_LODGroupIndex);
    m_LODGroupIndex = -1;
}

// Finest level first. A renderer listed in several levels of this group gets each level's bit; one that another
// group claimed stays that group's.
void LODGroup::ClaimRenderers()
{
    const int count = GetLODCount();
    for (int level = 0; level < count; ++level) {
        for (const LODRenderer& entry : m_LODs[static_cast<size_t>(level)].renderers) {
            Renderer* renderer = entry.renderer.Resolve();
            if (!renderer)
                continue;
            const LODGroup* other = renderer->GetLODGroup();
            if (other && other != this) {
                ReportMessage(FormatString("Renderer '%s' is registered with more than one LODGroup ('%s' and '%s').",
                                           renderer->GetName(), GetName(), other->GetName())
                                  .c_str(),
                              0, "", __LINE__, kReportWarning, renderer->GetInstanceID());
                continue;
            }
            if (!other)
                m_ClaimedRenderers.push_back(renderer);
            renderer->SetLODGroup(this, renderer->GetLODLevelMask() | 1u << level);
        }
    }
}

void LODGroup::ReleaseRenderers()
{
    // Taken first: a renderer told to let go must not find itself in the list again.
    dynamic_array<Renderer*> claimed(std::move(m_ClaimedRenderers));
    m_ClaimedRenderers.clear();
    for (Renderer* renderer : claimed)
        renderer->SetLODGroup(nullptr, 0);
}

void LODGroup::OnLODGroupRecordMoved(int index)
{
    m_LODGroupIndex = index;
    for (Renderer* renderer : m_ClaimedRenderers)
        renderer->SetLODGroup(this, renderer->GetLODLevelMask());
}

void LODGroup::GetLODInfo(const Renderer& renderer, int& index, uint32_t& mask) const
{
    const bool claimed = renderer.GetLODGroup() == this && IsRegistered();
    index = claimed ? m_LODGroupIndex : 0;
    mask = claimed ? renderer.GetLODLevelMask() : 0;
}

void LODGroup::RemoveRenderer(Renderer& renderer)
{
    for (size_t slot = 0; slot < m_ClaimedRenderers.size(); ++slot) {
        if (m_ClaimedRenderers[slot] != &renderer)
            continue;
        m_ClaimedRenderers[slot] = m_ClaimedRenderers.back();
        m_ClaimedRenderers.pop_back();
        return;
    }
}

void LODGroup::Reregister()
{
    if (!IsRegistered())
        return;
    Unregister();
    Register();
}

void LODGroup::UpdateRecord()
{
    if (m_LODGroupIndex <= 0)
        return;
    if (LODGroupRegistry* registry = GetLODGroupRegistry())
        registry->UpdateGroup(m_LODGroupIndex, *this, GetWorldReferencePoint(), GetWorldSize());
}

void LODGroup::OnTransformChanged(int changeMask)
{
    LODGroupRegistry* registry = GetLODGroupRegistry();
    if (m_LODGroupIndex <= 0 || !registry)
        return;
    if ((changeMask & kScaleChanged) != 0)
        UpdateRecord();
    else
        registry->SetWorldReferencePoint(m_LODGroupIndex, GetWorldReferencePoint());
}

// ---- Setters ----

void LODGroup::SetLocalReferencePoint(const Vector3f& point)
{
    if (point == m_LocalReferencePoint)
        return;
    m_LocalReferencePoint = point;
    Reregister();
}

void LODGroup::SetSize(float size)
{
    if (size == m_Size)
        return;
    m_Size = size;
    Reregister();
}

void LODGroup::SetLODs(const LODArray& lods)
{
    m_LODs = lods;
    Reregister();
}

void LODGroup::SetEnabled(bool enabled)
{
    if (enabled == m_Enabled)
        return;
    m_Enabled = enabled;
    if (!IsRegistered())
        return;
    Unregister();
    if (IsActive())
        Register();
}

void LODGroup::SetFadeMode(int mode)
{
    if (mode == m_FadeMode)
        return;
    m_FadeMode = mode;
    UpdateRecord();
}

void LODGroup::SetAnimateCrossFading(bool animate)
{
    if (animate == m_AnimateCrossFading)
        return;
    m_AnimateCrossFading = animate;
    UpdateRecord();
}

void LODGroup::ForceLOD(int index)
{
    if (index >= GetLODCount() || !IsRegistered()) {
        ReportMessage("SetLODs: Attempting to force a LOD outside the number available LODs", 0, "", __LINE__,
                      kReportWarning, GetInstanceID());
        return;
    }
    // Record 0 (a disabled group's) is never forced: it draws nothing for every group that names it.
    if (m_LODGroupIndex > 0)
        if (LODGroupRegistry* registry = GetLODGroupRegistry())
            registry->SetForcedMask(m_LODGroupIndex, index < 0 ? 0u : 1u << index);
}

void LODGroup::RecalculateBounds()
{
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject ? gameObject->QueryTransform() : nullptr;
    Matrix4x4f worldToGroup;
    worldToGroup.SetIdentity();
    if (transform)
        worldToGroup = transform->GetWorldToLocalMatrix();
    MinMaxBounds box;
    for (const LOD& lod : m_LODs) {
        for (const LODRenderer& entry : lod.renderers) {
            Renderer* renderer = entry.renderer.Resolve();
            AABB bounds;
            if (!renderer || !renderer->GetLocalBoundsInSpace(worldToGroup, bounds))
                continue;
            box.Encapsulate(bounds.GetMin());
            box.Encapsulate(bounds.GetMax());
        }
    }
    if (!box.IsValid()) {
        SetLocalReferencePoint(Vector3f(0.0f, 0.0f, 0.0f));
        SetSize(1.0f);
        return;
    }
    const Vector3f side = box.m_Max - box.m_Min;
    SetLocalReferencePoint(box.GetCenter());
    SetSize(std::max({side.x, side.y, side.z}));
}
