#include "Runtime/Meshes/Scripting/MeshScriptBindings.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshCombiner.h"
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

// A channel as a new array of one element per vertex; empty when the mesh lacks the channel or its block does
// not hold the vertices (a stored count with a short block would size the array by the count alone).
MonoArray* ChannelArray(const Mesh& mesh, int channel, void (Mesh::*read)(Vector3f*) const)
{
    MonoClass* vector3 = GetCommonScriptingClasses().vector3;
    const VertexData& data = mesh.GetVertexData();
    if (!data.HasChannel(channel) || !data.IsDataReadable())
        return NewScriptingArray(vector3, 0);
    MonoArray* array = NewScriptingArray(vector3, mesh.GetVertexCount());
    if (array)
        (mesh.*read)(reinterpret_cast<Vector3f*>(ScriptingArrayElements(array)));
    return array;
}

MonoArray* Mesh_get_vertices(MonoObject* self)
{
    Mesh* mesh = ReadableMesh(self, "access vertices");
    if (!mesh)
        return NewScriptingArray(GetCommonScriptingClasses().vector3, 0);
    return ChannelArray(*mesh, kShaderChannelVertex, &Mesh::GetVertices);
}

MonoArray* Mesh_get_normals(MonoObject* self)
{
    Mesh* mesh = ReadableMesh(self, "access normals");
    if (!mesh)
        return NewScriptingArray(GetCommonScriptingClasses().vector3, 0);
    return ChannelArray(*mesh, kShaderChannelNormal, &Mesh::GetNormals);
}

MonoArray* Mesh_get_triangles(MonoObject* self)
{
    MonoClass* int32 = Mono().mono_get_int32_class();
    Mesh* mesh = ReadableMesh(self, "access triangles");
    if (!mesh)
        return NewScriptingArray(int32, 0);
    dynamic_array<int32_t> triangles(kMemTempAlloc);
    mesh->GetTriangles(triangles);
    MonoArray* array = NewScriptingArray(int32, triangles.size());
    if (array && !triangles.empty())
        std::memcpy(ScriptingArrayElements(array), triangles.data(), triangles.size() * sizeof(int32_t));
    return array;
}

void Mesh_RecalculateNormals(MonoObject* self)
{
    if (Mesh* mesh = ReadableMesh(self, "call RecalculateNormals()"))
        mesh->RecalculateNormals();
}

int32_t Mesh_get_blendShapeCount(MonoObject* self)
{
    return static_cast<int32_t>(ScriptingThis<Mesh>(self).GetBlendShapeData().channels.size());
}

MonoString* Mesh_GetBlendShapeName(MonoObject* self, int32_t index)
{
    if (index < 0)
        RaiseArgumentException("Blend shape index out of range.");
    const BlendShapeData& shapes = ScriptingThis<Mesh>(self).GetBlendShapeData();
    if (size_t(index) >= shapes.channels.size())
        RaiseArgumentException("Blend shape index out of range.");
    return ScriptingStringFromUTF8(shapes.GetChannelName(index));
}

// The managed CombineInstance: mesh instance ID, sub-mesh index and a column-major matrix.
constexpr size_t kManagedCombineInstanceSize = 72;
constexpr size_t kManagedCombineSubMeshOffset = 4;
constexpr size_t kManagedCombineTransformOffset = 8;
// Far more than can contribute (each contributes a vertex of at most 65535), few enough to convert at once.
constexpr size_t kMostCombineInstances = 1u << 20;

Mesh* ResolveMesh(int32_t instanceID)
{
    return instanceID == 0 ? nullptr : PPtr<Mesh>(instanceID).Resolve();
}

void Mesh_CombineMeshes(MonoObject* self, MonoArray* combine, int32_t mergeSubMeshes, int32_t useMatrices)
{
    Mesh& target = ScriptingThis<Mesh>(self);
    if (!combine)
        RaiseArgumentNullException("combine");
    if (ScriptingArrayElementSize(combine) != kManagedCombineInstanceSize)
        RaiseArgumentException("The instances are not CombineInstance records");
    const size_t count = ScriptingArrayLength(combine);
    if (count > kMostCombineInstances)
        RaiseArgumentException("CombineMeshes takes at most %zu instances, not %zu", kMostCombineInstances, count);
    CombineInstances instances(kMemTempAlloc);
    instances.resize_initialized(count, CombineInstance{});
    const uint8_t* records = ScriptingArrayElements(combine);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* record = records + i * kManagedCombineInstanceSize;
        int32_t meshID = 0;
        std::memcpy(&meshID, record, sizeof(meshID));
        std::memcpy(&instances[i].subMeshIndex, record + kManagedCombineSubMeshOffset, sizeof(int32_t));
        std::memcpy(instances[i].transform.GetPtr(), record + kManagedCombineTransformOffset, sizeof(Matrix4x4f));
        instances[i].mesh = ResolveMesh(meshID);
    }
    CombineMeshes(instances.data(), instances.size(), target, ScriptingBoolArg(mergeSubMeshes),
                  ScriptingBoolArg(useMatrices));
}

MonoObject* CombineInstance_InternalGetMesh(int32_t instanceID)
{
    return ScriptingWrapperFor(ResolveMesh(instanceID));
}

const char* const kMeshScriptNames[] = {
    "OrbelEngine.Mesh::Internal_Create",
    "OrbelEngine.Mesh::Clear",
    "OrbelEngine.Mesh::SetVerticesInternal",
    "OrbelEngine.Mesh::SetColors32Internal",
    "OrbelEngine.Mesh::SetUVsInternal",
    "OrbelEngine.Mesh::SetTrianglesInternal",
    "OrbelEngine.Mesh::get_vertices",
    "OrbelEngine.Mesh::get_normals",
    "OrbelEngine.Mesh::get_triangles",
    "OrbelEngine.Mesh::RecalculateNormals",
    "OrbelEngine.Mesh::get_blendShapeCount",
    "OrbelEngine.Mesh::GetBlendShapeName",
    "OrbelEngine.Mesh::CombineMeshes",
    "OrbelEngine.CombineInstance::InternalGetMesh",
    nullptr,
};

const void* const kMeshScriptFunctions[] = {
    InternalCallEntry(&Mesh_Internal_Create),     InternalCallEntry(&Mesh_Clear),
    InternalCallEntry(&Mesh_SetVerticesInternal), InternalCallEntry(&Mesh_SetColors32Internal),
    InternalCallEntry(&Mesh_SetUVsInternal),      InternalCallEntry(&Mesh_SetTrianglesInternal),
    InternalCallEntry(&Mesh_get_vertices),        InternalCallEntry(&Mesh_get_normals),
    InternalCallEntry(&Mesh_get_triangles),       InternalCallEntry(&Mesh_RecalculateNormals),
    InternalCallEntry(&Mesh_get_blendShapeCount), InternalCallEntry(&Mesh_GetBlendShapeName),
    InternalCallEntry(&Mesh_CombineMeshes),       InternalCallEntry(&CombineInstance_InternalGetMesh),
};
static_assert(sizeof(kMeshScriptNames) / sizeof(kMeshScriptNames[0]) ==
                  sizeof(kMeshScriptFunctions) / sizeof(kMeshScriptFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterMeshScriptBindings()
{
    RegisterInternalCallFamily(kMeshScriptNames, kMeshScriptFunctions);
}
