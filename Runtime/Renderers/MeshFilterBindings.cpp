#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Renderers/MeshFilter.h"

namespace {
// A managed mesh argument as a reference: empty for null, a destroyed mesh or another class.
PPtr<Mesh> MeshReference(MonoObject* value)
{
    Object* object = value ? ScriptingObjectGetCachedPtr(value) : nullptr;
    return PPtr<Mesh>(object && IsDerivedFrom(*object, Mesh::kClassID) ? object->GetInstanceID() : 0);
}

MonoObject* MeshFilter_get_sharedMesh(MonoObject* self)
{
    return ScriptingWrapperFor(ScriptingThis<MeshFilter>(self).GetSharedMesh());
}

void MeshFilter_set_sharedMesh(MonoObject* self, MonoObject* value)
{
    ScriptingThis<MeshFilter>(self).SetSharedMesh(MeshReference(value));
}

MonoObject* MeshFilter_get_mesh(MonoObject* self)
{
    return ScriptingWrapperFor(ScriptingThis<MeshFilter>(self).GetInstantiatedMesh());
}

// A mesh set as the filter's own is passed on as a shared one is.
void MeshFilter_set_mesh(MonoObject* self, MonoObject* value)
{
    ScriptingThis<MeshFilter>(self).SetSharedMesh(MeshReference(value));
}

const char* const kMeshFilterScriptNames[] = {
    "OrbelEngine.MeshFilter::get_sharedMesh",
    "OrbelEngine.MeshFilter::set_sharedMesh",
    "OrbelEngine.MeshFilter::get_mesh",
    "OrbelEngine.MeshFilter::set_mesh",
    nullptr,
};

const void* const kMeshFilterScriptFunctions[] = {
    InternalCallEntry(&MeshFilter_get_sharedMesh),
    InternalCallEntry(&MeshFilter_set_sharedMesh),
    InternalCallEntry(&MeshFilter_get_mesh),
    InternalCallEntry(&MeshFilter_set_mesh),
};
static_assert(sizeof(kMeshFilterScriptNames) / sizeof(kMeshFilterScriptNames[0]) ==
                  sizeof(kMeshFilterScriptFunctions) / sizeof(kMeshFilterScriptFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterMeshFilterScriptBindings()
{
    RegisterInternalCallFamily(kMeshFilterScriptNames, kMeshFilterScriptFunctions);
}
