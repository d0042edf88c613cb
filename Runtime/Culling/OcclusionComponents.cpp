#include "Runtime/Culling/OcclusionComponents.h"

#include "Runtime/Culling/RendererNodeScene.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Objects/ClassRegistry.h"

namespace {
// The node scene ignores pushes while no data is bound.
void PushPortalState(int index, bool open)
{
    if (index < 0)
        return;
    if (RendererNodeScene* scene = GetRendererNodeScene())
        scene->SetPortalOpen(index, open);
}
} // namespace

bool OcclusionPortal::GetEffectiveOpen() const
{
    return IsActive() ? m_Open : true;
}

void OcclusionPortal::SetOpen(bool open)
{
    m_Open = open;
    PushPortalState(m_PortalIndex, GetEffectiveOpen());
}

void OcclusionPortal::AwakeAfterLoad(int mode)
{
    Component::AwakeAfterLoad(mode);
    PushPortalState(m_PortalIndex, GetEffectiveOpen());
}

void OcclusionPortal::Deactivate(DeactivateOperation operation)
{
    Component::Deactivate(operation);
    PushPortalState(m_PortalIndex, true);
}

void OcclusionPortal::RegisterClass()
{
    RegisterDerivedClass<OcclusionPortal, Component>("OcclusionPortal", false);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(OcclusionPortal)

void OcclusionArea::Reset()
{
    Component::Reset();
    m_Size = Vector3f(1.0f, 1.0f, 1.0f);
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    m_IsViewVolume = true;
}

void OcclusionArea::RegisterClass()
{
    RegisterDerivedClass<OcclusionArea, Component>("OcclusionArea", false);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(OcclusionArea)

namespace {
int32_t OcclusionPortal_get_open(MonoObject* self)
{
    return ScriptingBool(ScriptingThis<OcclusionPortal>(self).GetOpen());
}

void OcclusionPortal_set_open(MonoObject* self, int32_t open)
{
    ScriptingThis<OcclusionPortal>(self).SetOpen(ScriptingBoolArg(open));
}

void OcclusionArea_INTERNAL_get_center(MonoObject* self, Vector3f* value)
{
    *value = ScriptingThis<OcclusionArea>(self).GetCenter();
}

void OcclusionArea_INTERNAL_set_center(MonoObject* self, const Vector3f* value)
{
    ScriptingThis<OcclusionArea>(self).SetCenter(*value);
}

void OcclusionArea_INTERNAL_get_size(MonoObject* self, Vector3f* value)
{
    *value = ScriptingThis<OcclusionArea>(self).GetSize();
}

void OcclusionArea_INTERNAL_set_size(MonoObject* self, const Vector3f* value)
{
    ScriptingThis<OcclusionArea>(self).SetSize(*value);
}

const char* const kOcclusionScriptNames[] = {
    "OrbelEngine.OcclusionPortal::get_open",
    "OrbelEngine.OcclusionPortal::set_open",
    "OrbelEngine.OcclusionArea::INTERNAL_get_center",
    "OrbelEngine.OcclusionArea::INTERNAL_set_center",
    "OrbelEngine.OcclusionArea::INTERNAL_get_size",
    "OrbelEngine.OcclusionArea::INTERNAL_set_size",
    nullptr,
};

const void* const kOcclusionScriptFunctions[] = {
    InternalCallEntry(&OcclusionPortal_get_open),          InternalCallEntry(&OcclusionPortal_set_open),
    InternalCallEntry(&OcclusionArea_INTERNAL_get_center), InternalCallEntry(&OcclusionArea_INTERNAL_set_center),
    InternalCallEntry(&OcclusionArea_INTERNAL_get_size),   InternalCallEntry(&OcclusionArea_INTERNAL_set_size),
};
static_assert(sizeof(kOcclusionScriptNames) / sizeof(kOcclusionScriptNames[0]) ==
                  sizeof(kOcclusionScriptFunctions) / sizeof(kOcclusionScriptFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterOcclusionScriptBindings()
{
    RegisterInternalCallFamily(kOcclusionScriptNames, kOcclusionScriptFunctions);
}
