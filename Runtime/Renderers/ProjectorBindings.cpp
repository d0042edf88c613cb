#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Renderers/Projector.h"
#include "Runtime/Shaders/Material.h"

#include <cstdint>

namespace {
Projector& ProjectorThis(MonoObject* self)
{
    return ScriptingThis<Projector>(self);
}

template <float Projector::*Field> float GetProjectorFloat(MonoObject* self)
{
    return ProjectorThis(self).*Field;
}

// The value is stored, then the projector keeps its values consistent (which may change it).
template <float Projector::*Field> void SetProjectorFloat(MonoObject* self, float value)
{
    Projector& projector = ProjectorThis(self);
    projector.*Field = value;
    projector.CheckConsistency();
}

int32_t Projector_get_orthographic(MonoObject* self)
{
    return ScriptingBool(ProjectorThis(self).m_Orthographic);
}

void Projector_set_orthographic(MonoObject* self, int32_t orthographic)
{
    Projector& projector = ProjectorThis(self);
    projector.m_Orthographic = ScriptingBoolArg(orthographic);
    projector.CheckConsistency();
}

int32_t Projector_get_ignoreLayers(MonoObject* self)
{
    return static_cast<int32_t>(ProjectorThis(self).m_IgnoreLayers);
}

void Projector_set_ignoreLayers(MonoObject* self, int32_t mask)
{
    ProjectorThis(self).m_IgnoreLayers = static_cast<uint32_t>(mask);
}

MonoObject* Projector_get_material(MonoObject* self)
{
    return ScriptingWrapperFor(ProjectorThis(self).m_Material.Resolve());
}

// By reference: a destroyed material keeps its instance ID, which then resolves to nothing.
void Projector_set_material(MonoObject* self, MonoObject* material)
{
    ProjectorThis(self).m_Material = PPtr<Material>(ScriptingObjectGetInstanceID(material));
}

const char* const kProjectorScriptNames[] = {
    "OrbelEngine.Projector::get_nearClipPlane",
    "OrbelEngine.Projector::set_nearClipPlane",
    "OrbelEngine.Projector::get_farClipPlane",
    "OrbelEngine.Projector::set_farClipPlane",
    "OrbelEngine.Projector::get_fieldOfView",
    "OrbelEngine.Projector::set_fieldOfView",
    "OrbelEngine.Projector::get_aspectRatio",
    "OrbelEngine.Projector::set_aspectRatio",
    "OrbelEngine.Projector::get_orthographic",
    "OrbelEngine.Projector::set_orthographic",
    "OrbelEngine.Projector::get_orthographicSize",
    "OrbelEngine.Projector::set_orthographicSize",
    "OrbelEngine.Projector::get_ignoreLayers",
    "OrbelEngine.Projector::set_ignoreLayers",
    "OrbelEngine.Projector::get_material",
    "OrbelEngine.Projector::set_material",
    nullptr,
};

const void* const kProjectorScriptFunctions[] = {
    InternalCallEntry(&GetProjectorFloat<&Projector::m_NearClipPlane>),
    InternalCallEntry(&SetProjectorFloat<&Projector::m_NearClipPlane>),
    InternalCallEntry(&GetProjectorFloat<&Projector::m_FarClipPlane>),
    InternalCallEntry(&SetProjectorFloat<&Projector::m_FarClipPlane>),
    InternalCallEntry(&GetProjectorFloat<&Projector::m_FieldOfView>),
    InternalCallEntry(&SetProjectorFloat<&Projector::m_FieldOfView>),
    InternalCallEntry(&GetProjectorFloat<&Projector::m_AspectRatio>),
    InternalCallEntry(&SetProjectorFloat<&Projector::m_AspectRatio>),
    InternalCallEntry(&Projector_get_orthographic),
    InternalCallEntry(&Projector_set_orthographic),
    InternalCallEntry(&GetProjectorFloat<&Projector::m_OrthographicSize>),
    InternalCallEntry(&SetProjectorFloat<&Projector::m_OrthographicSize>),
    InternalCallEntry(&Projector_get_ignoreLayers),
    InternalCallEntry(&Projector_set_ignoreLayers),
    InternalCallEntry(&Projector_get_material),
    InternalCallEntry(&Projector_set_material),
};
static_assert(sizeof(kProjectorScriptNames) / sizeof(kProjectorScriptNames[0]) ==
                  sizeof(kProjectorScriptFunctions) / sizeof(kProjectorScriptFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterProjectorScriptBindings()
{
    RegisterInternalCallFamily(kProjectorScriptNames, kProjectorScriptFunctions);
}
