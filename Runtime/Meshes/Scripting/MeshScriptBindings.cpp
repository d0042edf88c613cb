#include "Runtime/Meshes/Scripting/MeshScriptBindings.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Component.h"

#include <cstring>

namespace {
// A managed list's elements as the engine reads them: the backing array's storage and the list's count.
struct ListElements
{
    const void* data = nullptr;
    size_t count = 0;
};

// A null list has no elements. The calls take any object, so it must be the core library's List whose backing
// array holds the call's element type; the count comes from the managed side and is checked against that array.
ListElements ReadList(MonoObject* list, MonoClass* elementClass, size_t elementSize)
{
    ListElements elements;
    if (!list)
        return elements;
    const ScriptListFields fields = OpenScriptList(list, elementClass);
    MonoArray* items = fields.items;
    const int32_t size = fields.size;
    if (size == 0)
        return elements;
    if (!items || size < 0 || size_t(size) > ScriptingArrayLength(items))
        RaiseArgumentException("The list's count (%d) does not fit its storage", size);
    if (ScriptingArrayElementSize(items) != elementSize)
        RaiseArgumentException("The list's elements are not %zu bytes wide", elementSize);
    elements.data = ScriptingArrayElements(items);
    elements.count = size_t(size);
    return elements;
}

MonoClass* UVElementClass(int32_t dimension)
{
    const CommonScriptingClasses& classes = GetCommonScriptingClasses();
    return dimension == 2 ? classes.vector2 : dimension == 3 ? classes.vector3 : classes.vector4;
}

// The readable check: a mesh whose CPU data scripts may not touch reports the call's message with its name and
// the call does nothing.
Mesh* ReadableMesh(MonoObject* self, const char* refusedAction)
{
    Mesh& mesh = ScriptingThis<Mesh>(self);
    if (mesh.IsReadable())
        return &mesh;
    ReportMessage(FormatString("Not allowed to %s on mesh '%s'", refusedAction, mesh.GetName()).c_str(), 0, "",
                  __LINE__, kReportError, mesh.GetInstanceID());
    return nullptr;
}

void Mesh_Internal_Create(MonoObject* self)
{
    Mesh* mesh = CreateMeshObject(kMemBaseObject, kAwakeCreatedByCode);
    if (mesh && self)
        AttachScriptingWrapper(self, mesh);
}

void Mesh_Clear(MonoObject* self, int32_t keepVertexLayout)
{
    ScriptingThis<Mesh>(self).Clear(ScriptingBoolArg(keepVertexLayout));
}

void Mesh_SetVerticesInternal(MonoObject* self, MonoObject* list)
{
    Mesh* mesh = ReadableMesh(self, "access vertices");
    if (!mesh)
        return;
    const ListElements elements = ReadList(list, GetCommonScriptingClasses().vector3, sizeof(Vector3f));
    mesh->SetVertices(static_cast<const Vector3f*>(elements.data), elements.count);
}

void Mesh_SetColors32Internal(MonoObject* self, MonoObject* list)
{
    Mesh* mesh = ReadableMesh(self, "access colors");
    if (!mesh)
        return;
    const ListElements elements = ReadList(list, GetCommonScriptingClasses().color32, sizeof(PackedColor32));
    mesh->SetColors32(static_cast<const PackedColor32*>(elements.data), elements.count);
}

void Mesh_SetUVsInternal(MonoObject* self, MonoObject* list, int32_t channel, int32_t dimension)
{
    if (dimension < 2 || dimension > 4)
        return;
    Mesh* mesh = ReadableMesh(self, "access uv");
    if (!mesh)
        return;
    const ListElements elements = ReadList(list, UVElementClass(dimension), sizeof(float) * size_t(dimension));
    mesh->SetUVs(channel, static_cast<const float*>(elements.data), dimension, elements.count);
}

void Mesh_SetTrianglesInternal(MonoObject* self, MonoObject* list, int32_t subMesh)
{
    Mesh* mesh = ReadableMesh(self, "call SetTriangles()");
    if (!mesh)
        return;
    const ListElements elements = ReadList(list, Mono().mono_get_int32_class(), sizeof(int32_t));
    mesh->SetIndices(static_cast<const int32_t*>(elements.data), elements.count, subMesh, kPrimitiveTriangles);
}

const char* const kMeshScriptNames[] = {
    "OrbelEngine.Mesh::Internal_Create",
    "OrbelEngine.Mesh::Clear",
    "OrbelEngine.Mesh::SetVerticesInternal",
    "OrbelEngine.Mesh::SetColors32Internal",
    "OrbelEngine.Mesh::SetUVsInternal",
    "OrbelEngine.Mesh::SetTrianglesInternal",
    nullptr,
};

const void* const kMeshScriptFunctions[] = {
    InternalCallEntry(&Mesh_Internal_Create),     InternalCallEntry(&Mesh_Clear),
    InternalCallEntry(&Mesh_SetVerticesInternal), InternalCallEntry(&Mesh_SetColors32Internal),
    InternalCallEntry(&Mesh_SetUVsInternal),      InternalCallEntry(&Mesh_SetTrianglesInternal),
};
static_assert(sizeof(kMeshScriptNames) / sizeof(kMeshScriptNames[0]) ==
                  sizeof(kMeshScriptFunctions) / sizeof(kMeshScriptFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterMeshScriptBindings()
{
    RegisterInternalCallFamily(kMeshScriptNames, kMeshScriptFunctions);
}
