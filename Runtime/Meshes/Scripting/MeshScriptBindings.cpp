#include "Runtime/Meshes/Scripting/MeshScriptBindings.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/FrustumGeometry.h"
#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/BlendShapes.h"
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
template <typename Element>
MonoArray* ChannelArray(const Mesh& mesh, int channel, MonoClass* elementClass, void (Mesh::*read)(Element*) const)
{
    const VertexData& data = mesh.GetVertexData();
    if (!data.HasChannel(channel) || !data.IsDataReadable())
        return NewScriptingArray(elementClass, 0);
    MonoArray* array = NewScriptingArray(elementClass, mesh.GetVertexCount());
    if (array)
        (mesh.*read)(reinterpret_cast<Element*>(ScriptingArrayElements(array)));
    return array;
}

// A readable channel getter: the refusal gives an empty array of the element class.
template <typename Element>
MonoArray* ReadableChannelArray(MonoObject* self, const char* refusedAction, int channel, MonoClass* elementClass,
                                void (Mesh::*read)(Element*) const)
{
    Mesh* mesh = ReadableMesh(self, refusedAction);
    if (!mesh)
        return NewScriptingArray(elementClass, 0);
    return ChannelArray(*mesh, channel, elementClass, read);
}

MonoArray* Mesh_get_vertices(MonoObject* self)
{
    return ReadableChannelArray(self, "access vertices", kShaderChannelVertex, GetCommonScriptingClasses().vector3,
                                &Mesh::GetVertices);
}

MonoArray* Mesh_get_normals(MonoObject* self)
{
    return ReadableChannelArray(self, "access normals", kShaderChannelNormal, GetCommonScriptingClasses().vector3,
                                &Mesh::GetNormals);
}

MonoArray* Mesh_get_tangents(MonoObject* self)
{
    return ReadableChannelArray(self, "access tangents", kShaderChannelTangent, GetCommonScriptingClasses().vector4,
                                &Mesh::GetTangents);
}

MonoArray* Mesh_get_colors(MonoObject* self)
{
    return ReadableChannelArray(self, "access colors", kShaderChannelColor, GetCommonScriptingClasses().color,
                                &Mesh::GetColors);
}

MonoArray* Mesh_get_colors32(MonoObject* self)
{
    return ReadableChannelArray(self, "access colors", kShaderChannelColor, GetCommonScriptingClasses().color32,
                                &Mesh::GetColors32);
}

// A managed array's elements and length; none for null.
template <typename Element> const Element* ArrayData(MonoArray* array)
{
    return array && ScriptingArrayLength(array) != 0 ? reinterpret_cast<const Element*>(ScriptingArrayElements(array))
                                                     : nullptr;
}

size_t ArrayCount(MonoArray* array)
{
    return array ? ScriptingArrayLength(array) : 0;
}

// The per-vertex channels scripts set whole: element, refused action, managed element class and setter.
#define ORBEL_MESH_CHANNEL(Name, ElementType, refused, classField, setter)                                             \
    struct Name                                                                                                      \
    {                                                                                                                \
        using Element = ElementType;                                                                                 \
        static constexpr const char* kRefused = refused;                                                             \
        static MonoClass* Class() { return GetCommonScriptingClasses().classField; }                                 \
        static void Set(Mesh& mesh, const Element* values, size_t count) { mesh.setter(values, count); }             \
    };
ORBEL_MESH_CHANNEL(VerticesChannel, Vector3f, "access vertices", vector3, SetVertices)
ORBEL_MESH_CHANNEL(NormalsChannel, Vector3f, "access normals", vector3, SetNormals)
ORBEL_MESH_CHANNEL(TangentsChannel, Vector4f, "access tangents", vector4, SetTangents)
ORBEL_MESH_CHANNEL(ColorsChannel, ColorRGBAf, "access colors", color, SetColors)
ORBEL_MESH_CHANNEL(Colors32Channel, PackedColor32, "access colors", color32, SetColors32)
#undef ORBEL_MESH_CHANNEL

template <typename Channel> void SetChannelArray(MonoObject* self, MonoArray* values)
{
    if (Mesh* mesh = ReadableMesh(self, Channel::kRefused))
        Channel::Set(*mesh, ArrayData<typename Channel::Element>(values), ArrayCount(values));
}

template <typename Channel> void SetChannelList(MonoObject* self, MonoObject* list)
{
    Mesh* mesh = ReadableMesh(self, Channel::kRefused);
    if (!mesh)
        return;
    const ListElements elements = ReadList(list, Channel::Class(), sizeof(typename Channel::Element));
    Channel::Set(*mesh, static_cast<const typename Channel::Element*>(elements.data), elements.count);
}

// Script UV set 0 to 3; the getters read two components.
template <int Set> MonoArray* Mesh_get_uv(MonoObject* self)
{
    MonoClass* vector2 = GetCommonScriptingClasses().vector2;
    Mesh* mesh = ReadableMesh(self, "access uv");
    if (!mesh)
        return NewScriptingArray(vector2, 0);
    const VertexData& data = mesh->GetVertexData();
    if (!data.HasChannel(kShaderChannelTexCoord0 + Set) || !data.IsDataReadable())
        return NewScriptingArray(vector2, 0);
    MonoArray* array = NewScriptingArray(vector2, mesh->GetVertexCount());
    if (array)
        mesh->GetUVs(Set, reinterpret_cast<float*>(ScriptingArrayElements(array)), 2);
    return array;
}

template <int Set> void Mesh_set_uv(MonoObject* self, MonoArray* uvs)
{
    if (Mesh* mesh = ReadableMesh(self, "access uv"))
        mesh->SetUVs(Set, ArrayData<float>(uvs), 2, ArrayCount(uvs));
}

int32_t Mesh_CheckCanAccessUVChannel(MonoObject* self, int32_t set)
{
    Mesh* mesh = ReadableMesh(self, "access uv");
    if (!mesh || set < 0 || set > 3)
        return ScriptingBool(false);
    return ScriptingBool(mesh->GetVertexData().HasChannel(kShaderChannelTexCoord0 + set));
}

MonoArray* Mesh_ExtractListData(MonoObject* list)
{
    return list ? OpenScriptList(list, nullptr).items : nullptr;
}

// The count may not pass the backing array: the list would then read past its storage.
void Mesh_ResizeList(MonoObject* list, int32_t size)
{
    if (!list)
        RaiseArgumentNullException("list");
    const ScriptListFields fields = OpenScriptList(list, nullptr);
    if (size < 0 || size_t(size) > ArrayCount(fields.items))
        RaiseArgumentException("The list cannot hold %d elements", size);
    std::memcpy(fields.base + fields.sizeOffset, &size, sizeof(size));
}

void Mesh_GetUVsInternal(MonoObject* self, MonoArray* uvs, int32_t set, int32_t dimension)
{
    Mesh& mesh = ScriptingThis<Mesh>(self);
    if (dimension < 2 || dimension > 4 || set < 0 || set > 3 || !uvs)
        return;
    // The array comes from the script: it must hold the mesh's vertices at this width.
    if (ScriptingArrayElementSize(uvs) != sizeof(float) * size_t(dimension) ||
        ScriptingArrayLength(uvs) < mesh.GetVertexCount())
        RaiseArgumentException("The array cannot hold %u coordinates of %d components", mesh.GetVertexCount(),
                               dimension);
    mesh.GetUVs(set, reinterpret_cast<float*>(ScriptingArrayElements(uvs)), dimension);
}

void Mesh_INTERNAL_get_bounds(MonoObject* self, AABB* bounds)
{
    *bounds = ScriptingThis<Mesh>(self).GetBounds();
}

void Mesh_INTERNAL_set_bounds(MonoObject* self, const AABB* bounds)
{
    ScriptingThis<Mesh>(self).SetBounds(*bounds);
}

int32_t Mesh_get_isReadable(MonoObject* self)
{
    return ScriptingBool(ScriptingThis<Mesh>(self).IsReadable());
}

// Indices as a new int array.
MonoArray* IndexArray(const dynamic_array<int32_t>& indices)
{
    MonoArray* array = NewScriptingArray(Mono().mono_get_int32_class(), indices.size());
    if (array && !indices.empty())
        std::memcpy(ScriptingArrayElements(array), indices.data(), indices.size() * sizeof(int32_t));
    return array;
}

MonoArray* Mesh_get_triangles(MonoObject* self)
{
    Mesh* mesh = ReadableMesh(self, "access triangles");
    if (!mesh)
        return NewScriptingArray(Mono().mono_get_int32_class(), 0);
    dynamic_array<int32_t> triangles(kMemTempAlloc);
    mesh->GetTriangles(triangles);
    return IndexArray(triangles);
}

MonoArray* Mesh_GetTriangles(MonoObject* self, int32_t subMesh)
{
    Mesh* mesh = ReadableMesh(self, "call GetTriangles()");
    if (!mesh)
        return NewScriptingArray(Mono().mono_get_int32_class(), 0);
    dynamic_array<int32_t> triangles(kMemTempAlloc);
    mesh->GetSubMeshTriangles(triangles, subMesh);
    return IndexArray(triangles);
}

MonoArray* Mesh_GetIndices(MonoObject* self, int32_t subMesh)
{
    Mesh* mesh = ReadableMesh(self, "call GetIndices()");
    if (!mesh)
        return NewScriptingArray(Mono().mono_get_int32_class(), 0);
    dynamic_array<int32_t> indices(kMemTempAlloc);
    mesh->GetIndices(indices, subMesh);
    return IndexArray(indices);
}

void Mesh_set_triangles(MonoObject* self, MonoArray* triangles)
{
    Mesh* mesh = ReadableMesh(self, "access triangles");
    if (!mesh)
        return;
    mesh->SetSubMeshCount(1, true);
    mesh->SetIndices(ArrayData<int32_t>(triangles), ArrayCount(triangles), 0, kPrimitiveTriangles);
}

void Mesh_SetTriangles(MonoObject* self, MonoArray* triangles, int32_t subMesh)
{
    if (Mesh* mesh = ReadableMesh(self, "call SetTriangles()"))
        mesh->SetIndices(ArrayData<int32_t>(triangles), ArrayCount(triangles), subMesh, kPrimitiveTriangles);
}

void Mesh_SetIndices(MonoObject* self, MonoArray* indices, int32_t topology, int32_t subMesh)
{
    if (Mesh* mesh = ReadableMesh(self, "call SetIndices()"))
        mesh->SetIndices(ArrayData<int32_t>(indices), ArrayCount(indices), subMesh, topology);
}

int32_t Mesh_GetTopology(MonoObject* self, int32_t subMesh)
{
    Mesh& mesh = ScriptingThis<Mesh>(self);
    if (subMesh < 0 || subMesh >= mesh.GetSubMeshCount()) {
        ReportMessage("Failed getting topology. Submesh index is out of bounds.", 0, "", __LINE__, kReportError,
                      mesh.GetInstanceID());
        return 0;
    }
    return mesh.GetSubMesh(subMesh).topology;
}

int32_t Mesh_get_vertexCount(MonoObject* self)
{
    return static_cast<int32_t>(ScriptingThis<Mesh>(self).GetVertexCount());
}

int32_t Mesh_get_subMeshCount(MonoObject* self)
{
    return ScriptingThis<Mesh>(self).GetSubMeshCount();
}

// The value is checked before the receiver, so even a destroyed mesh reports it.
void Mesh_set_subMeshCount(MonoObject* self, int32_t count)
{
    if (count < 0) {
        ORBEL_ERROR("subMeshCount can't be set to negative value");
        return;
    }
    ScriptingThis<Mesh>(self).SetSubMeshCount(count, true);
}

void Mesh_RecalculateBounds(MonoObject* self)
{
    if (Mesh* mesh = ReadableMesh(self, "call RecalculateBounds()"))
        mesh->RecalculateBounds();
}

void Mesh_Optimize(MonoObject* self)
{
    (void)ScriptingThis<Mesh>(self);
}

template <typename Element> MonoArray* CopyToArray(MonoClass* elementClass, const dynamic_array<Element>& values)
{
    MonoArray* array = NewScriptingArray(elementClass, values.size());
    if (array && !values.empty())
        std::memcpy(ScriptingArrayElements(array), values.data(), values.size() * sizeof(Element));
    return array;
}

MonoArray* Mesh_get_boneWeights(MonoObject* self)
{
    return CopyToArray(GetCommonScriptingClasses().boneWeight, ScriptingThis<Mesh>(self).GetSharedData().skin);
}

MonoArray* Mesh_get_bindposes(MonoObject* self)
{
    return CopyToArray(GetCommonScriptingClasses().matrix4x4, ScriptingThis<Mesh>(self).GetSharedData().bindPoses);
}

void Mesh_set_boneWeights(MonoObject* self, MonoArray* weights)
{
    ScriptingThis<Mesh>(self).SetBoneWeights(ArrayData<BoneInfluence>(weights), ArrayCount(weights));
}

void Mesh_set_bindposes(MonoObject* self, MonoArray* poses)
{
    ScriptingThis<Mesh>(self).SetBindposes(ArrayData<Matrix4x4f>(poses), ArrayCount(poses));
}

// An unreadable mesh is left alone without a word: it is already on the device only.
void Mesh_MarkDynamic(MonoObject* self)
{
    Mesh& mesh = ScriptingThis<Mesh>(self);
    if (mesh.IsReadable())
        mesh.MarkDynamic();
}

void Mesh_UploadMeshData(MonoObject* self, int32_t markNoLongerReadable)
{
    Mesh& mesh = ScriptingThis<Mesh>(self);
    if (mesh.IsReadable())
        mesh.UploadMeshData(ScriptingBoolArg(markNoLongerReadable));
}

int32_t Mesh_GetBlendShapeIndex(MonoObject* self, MonoString* name)
{
    const BlendShapeData& shapes = ScriptingThis<Mesh>(self).GetBlendShapeData();
    const EngineString text = ScriptingStringArg(name).ToUTF8();
    return shapes.GetChannelIndex(text.c_str());
}

// The shape at the index; a negative index is refused before the receiver is looked at.
const MeshBlendShapeChannel& CheckedShape(MonoObject* self, int32_t index)
{
    if (index < 0)
        RaiseArgumentException("Blend shape index out of range.");
    const BlendShapeData& shapes = ScriptingThis<Mesh>(self).GetBlendShapeData();
    if (size_t(index) >= shapes.channels.size())
        RaiseArgumentException("Blend shape index out of range.");
    return shapes.channels[size_t(index)];
}

// The frame's index in the frame and weight lists (stored channels were checked to lie inside both at load).
size_t CheckedFrame(const MeshBlendShapeChannel& shape, int32_t frame)
{
    if (frame < 0 || frame >= shape.frameCount)
        RaiseArgumentException("Blend shape frame index out of range.");
    return size_t(shape.frameIndex) + size_t(frame);
}

int32_t Mesh_GetBlendShapeFrameCount(MonoObject* self, int32_t index)
{
    return CheckedShape(self, index).frameCount;
}

float Mesh_GetBlendShapeFrameWeight(MonoObject* self, int32_t index, int32_t frame)
{
    const size_t at = CheckedFrame(CheckedShape(self, index), frame);
    const BlendShapeData& shapes = ScriptingThis<Mesh>(self).GetBlendShapeData();
    return at < shapes.fullWeights.size() ? shapes.fullWeights[at] : 0.0f;
}

// Every given array must hold one entry per vertex.
bool FitsVertices(MonoArray* array, uint32_t vertexCount, bool required)
{
    if (!array)
        return !required;
    return ScriptingArrayLength(array) == vertexCount;
}

void Mesh_GetBlendShapeFrameVertices(MonoObject* self, int32_t index, int32_t frame, MonoArray* vertices,
                                     MonoArray* normals, MonoArray* tangents)
{
    const size_t at = CheckedFrame(CheckedShape(self, index), frame);
    const Mesh& mesh = ScriptingThis<Mesh>(self);
    const uint32_t vertexCount = mesh.GetVertexCount();
    if (!FitsVertices(vertices, vertexCount, true) || !FitsVertices(normals, vertexCount, false) ||
        !FitsVertices(tangents, vertexCount, false))
        RaiseArgumentException("GetBlendShapeFrameVertices() output arrays size must match mesh vertex count");
    const BlendShapeData& shapes = mesh.GetBlendShapeData();
    if (at >= shapes.shapes.size())
        return;
    const auto out = [](MonoArray* array) {
        return array ? reinterpret_cast<Vector3f*>(ScriptingArrayElements(array)) : nullptr;
    };
    ExpandBlendShapeFrame(out(vertices), out(normals), out(tangents), shapes, shapes.shapes[at], vertexCount);
}

void Mesh_ClearBlendShapes(MonoObject* self)
{
    ScriptingThis<Mesh>(self).GetBlendShapeData().Clear();
}

void Mesh_AddBlendShapeFrame(MonoObject* self, MonoString* name, float weight, MonoArray* vertices,
                             MonoArray* normals, MonoArray* tangents)
{
    Mesh& mesh = ScriptingThis<Mesh>(self);
    const uint32_t vertexCount = mesh.GetVertexCount();
    if (!FitsVertices(vertices, vertexCount, true) || !FitsVertices(normals, vertexCount, false) ||
        !FitsVertices(tangents, vertexCount, false))
        RaiseArgumentException("AddBlendShape() input arrays size must match mesh vertex count");
    const auto in = [](MonoArray* array) {
        return array ? reinterpret_cast<const Vector3f*>(ScriptingArrayElements(array)) : nullptr;
    };
    BlendShapeFrameResult result;
    {
        const EngineString text = ScriptingStringArg(name).ToUTF8();
        result = AddBlendShapeFrame(mesh.GetBlendShapeData(), text.c_str(), weight, in(vertices), in(normals),
                                    in(tangents), vertexCount);
    }
    switch (result) {
    case BlendShapeFrameResult::kAdded:
        return;
    case BlendShapeFrameResult::kNameNotLast:
        RaiseArgumentException("Blend shape name already exists");
    case BlendShapeFrameResult::kWeightNotAbove:
        RaiseArgumentException("Blend shape frame weight must be greather than previous frame weight");
    case BlendShapeFrameResult::kFramesInconsistent:
        RaiseArgumentException("The mesh's blend shape frames are inconsistent");
    }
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

// The managed Plane: a normal and a distance.
static_assert(sizeof(Plane) == 16, "normal and distance");

void GeometryUtility_INTERNAL_CALL_Internal_ExtractPlanes(MonoArray* planes, const Matrix4x4f* worldToClip)
{
    if (!planes)
        RaiseArgumentNullException("planes");
    if (ScriptingArrayElementSize(planes) != sizeof(Plane) || ScriptingArrayLength(planes) < 6)
        RaiseArgumentException("Planes array must be of length 6.");
    ExtractProjectionPlanes(*worldToClip, reinterpret_cast<Plane*>(ScriptingArrayElements(planes)));
}

int32_t GeometryUtility_INTERNAL_CALL_TestPlanesAABB(MonoArray* planes, const AABB* bounds)
{
    if (!planes)
        RaiseArgumentNullException("planes");
    if (ScriptingArrayElementSize(planes) != sizeof(Plane))
        RaiseArgumentException("The planes are not Plane records");
    const size_t count = std::min<size_t>(ScriptingArrayLength(planes), INT32_MAX);
    return ScriptingBool(TestPlanesAABB(reinterpret_cast<const Plane*>(ScriptingArrayElements(planes)),
                                        static_cast<int>(count), *bounds));
}

// The managed static-batching records: a vertex record (mesh, renderer (unused), extra-streams mesh, matrix, two
// lightmap scale-offsets) and an index record (mesh, vertex offset, game object (unused), sub-mesh, matrix).
constexpr size_t kBatchVertexRecordSize = 108;
constexpr size_t kBatchVertexExtraMeshOffset = 8;
constexpr size_t kBatchVertexTransformOffset = 12;
constexpr size_t kBatchVertexLightmapOffset = 76;
constexpr size_t kBatchVertexRealtimeLightmapOffset = 92;
constexpr size_t kBatchIndexRecordSize = 80;
constexpr size_t kBatchIndexVertexOffset = 4;
constexpr size_t kBatchIndexSubMeshOffset = 12;
constexpr size_t kBatchIndexTransformOffset = 16;

int32_t ReadInt32(const uint8_t* at)
{
    int32_t value = 0;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

// The records as a checked count: null raises, a record of another size or too many of them too.
size_t CheckedRecords(MonoArray* records, size_t recordSize)
{
    if (!records)
        RaiseArgumentNullException("records");
    if (ScriptingArrayElementSize(records) != recordSize)
        RaiseArgumentException("The records are not static batching records");
    const size_t count = ScriptingArrayLength(records);
    if (count > kMostCombineInstances)
        RaiseArgumentException("Static batching takes at most %zu records, not %zu", kMostCombineInstances, count);
    return count;
}

MonoObject* StaticBatchingUtility_InternalCombineVertices(MonoArray* records, MonoString* name)
{
    const size_t count = CheckedRecords(records, kBatchVertexRecordSize);
    Mesh* combined = nullptr;
    {
        CombineInstances instances(kMemTempAlloc);
        instances.resize_initialized(count, CombineInstance{});
        const uint8_t* bytes = ScriptingArrayElements(records);
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* record = bytes + i * kBatchVertexRecordSize;
            instances[i].mesh = ResolveMesh(ReadInt32(record));
            instances[i].additionalStreamMesh = ResolveMesh(ReadInt32(record + kBatchVertexExtraMeshOffset));
            std::memcpy(instances[i].transform.GetPtr(), record + kBatchVertexTransformOffset, sizeof(Matrix4x4f));
            std::memcpy(&instances[i].lightmapScaleOffset, record + kBatchVertexLightmapOffset, sizeof(Vector4f));
            std::memcpy(&instances[i].realtimeLightmapScaleOffset, record + kBatchVertexRealtimeLightmapOffset,
                        sizeof(Vector4f));
        }
        combined = CreateMeshObject(kMemBaseObject, 0);
        if (combined) {
            const EngineString text = ScriptingStringArg(name).ToUTF8();
            CombineMeshVerticesForStaticBatching(instances.data(), instances.size(), text.c_str(), *combined);
        }
    }
    return ScriptingWrapperFor(combined);
}

void StaticBatchingUtility_InternalCombineIndices(MonoArray* records, MonoObject* combinedMesh)
{
    const size_t count = CheckedRecords(records, kBatchIndexRecordSize);
    Mesh& combined = ScriptingThis<Mesh>(combinedMesh);
    {
        CombineInstances instances(kMemTempAlloc);
        instances.resize_initialized(count, CombineInstance{});
        const uint8_t* bytes = ScriptingArrayElements(records);
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* record = bytes + i * kBatchIndexRecordSize;
            instances[i].mesh = ResolveMesh(ReadInt32(record));
            instances[i].vertexOffset = ReadInt32(record + kBatchIndexVertexOffset);
            instances[i].subMeshIndex = ReadInt32(record + kBatchIndexSubMeshOffset);
            std::memcpy(instances[i].transform.GetPtr(), record + kBatchIndexTransformOffset, sizeof(Matrix4x4f));
        }
        CombineMeshIndicesForStaticBatching(instances.data(), instances.size(), combined);
    }
    combined.SetIsReadable(false);
    combined.SetKeepIndices(true);
    combined.AwakeAfterLoad(0);
}

MonoObject* CombineInstance_InternalGetMesh(int32_t instanceID)
{
    return ScriptingWrapperFor(ResolveMesh(instanceID));
}

const char* const kMeshScriptNames[] = {
    "OrbelEngine.Mesh::Internal_Create",
    "OrbelEngine.Mesh::Clear",
    "OrbelEngine.Mesh::get_isReadable",
    "OrbelEngine.Mesh::get_canAccess",
    "OrbelEngine.Mesh::get_vertices",
    "OrbelEngine.Mesh::set_vertices",
    "OrbelEngine.Mesh::SetVerticesInternal",
    "OrbelEngine.Mesh::get_normals",
    "OrbelEngine.Mesh::set_normals",
    "OrbelEngine.Mesh::SetNormalsInternal",
    "OrbelEngine.Mesh::get_tangents",
    "OrbelEngine.Mesh::set_tangents",
    "OrbelEngine.Mesh::SetTangentsInternal",
    "OrbelEngine.Mesh::get_uv",
    "OrbelEngine.Mesh::get_uv2",
    "OrbelEngine.Mesh::get_uv3",
    "OrbelEngine.Mesh::get_uv4",
    "OrbelEngine.Mesh::set_uv",
    "OrbelEngine.Mesh::set_uv2",
    "OrbelEngine.Mesh::set_uv3",
    "OrbelEngine.Mesh::set_uv4",
    "OrbelEngine.Mesh::CheckCanAccessUVChannel",
    "OrbelEngine.Mesh::ExtractListData",
    "OrbelEngine.Mesh::ResizeList",
    "OrbelEngine.Mesh::GetUVsInternal",
    "OrbelEngine.Mesh::SetUVsInternal",
    "OrbelEngine.Mesh::INTERNAL_get_bounds",
    "OrbelEngine.Mesh::INTERNAL_set_bounds",
    "OrbelEngine.Mesh::get_colors",
    "OrbelEngine.Mesh::set_colors",
    "OrbelEngine.Mesh::SetColorsInternal",
    "OrbelEngine.Mesh::get_colors32",
    "OrbelEngine.Mesh::set_colors32",
    "OrbelEngine.Mesh::SetColors32Internal",
    "OrbelEngine.Mesh::RecalculateBounds",
    "OrbelEngine.Mesh::RecalculateNormals",
    "OrbelEngine.Mesh::Optimize",
    "OrbelEngine.Mesh::get_triangles",
    "OrbelEngine.Mesh::set_triangles",
    "OrbelEngine.Mesh::GetTriangles",
    "OrbelEngine.Mesh::GetIndices",
    "OrbelEngine.Mesh::SetTriangles",
    "OrbelEngine.Mesh::SetTrianglesInternal",
    "OrbelEngine.Mesh::SetIndices",
    "OrbelEngine.Mesh::GetTopology",
    "OrbelEngine.Mesh::get_vertexCount",
    "OrbelEngine.Mesh::get_subMeshCount",
    "OrbelEngine.Mesh::set_subMeshCount",
    "OrbelEngine.Mesh::CombineMeshes",
    "OrbelEngine.Mesh::get_boneWeights",
    "OrbelEngine.Mesh::set_boneWeights",
    "OrbelEngine.Mesh::get_bindposes",
    "OrbelEngine.Mesh::set_bindposes",
    "OrbelEngine.Mesh::MarkDynamic",
    "OrbelEngine.Mesh::UploadMeshData",
    "OrbelEngine.Mesh::GetBlendShapeIndex",
    "OrbelEngine.Mesh::get_blendShapeCount",
    "OrbelEngine.Mesh::GetBlendShapeName",
    "OrbelEngine.Mesh::GetBlendShapeFrameCount",
    "OrbelEngine.Mesh::GetBlendShapeFrameWeight",
    "OrbelEngine.Mesh::GetBlendShapeFrameVertices",
    "OrbelEngine.Mesh::ClearBlendShapes",
    "OrbelEngine.Mesh::AddBlendShapeFrame",
    "OrbelEngine.CombineInstance::InternalGetMesh",
    "OrbelEngine.GeometryUtility::INTERNAL_CALL_Internal_ExtractPlanes",
    "OrbelEngine.GeometryUtility::INTERNAL_CALL_TestPlanesAABB",
    "OrbelEngine.StaticBatchingUtility::InternalCombineVertices",
    "OrbelEngine.StaticBatchingUtility::InternalCombineIndices",
    nullptr,
};

const void* const kMeshScriptFunctions[] = {
    InternalCallEntry(&Mesh_Internal_Create),
    InternalCallEntry(&Mesh_Clear),
    InternalCallEntry(&Mesh_get_isReadable),
    InternalCallEntry(&Mesh_get_isReadable),
    InternalCallEntry(&Mesh_get_vertices),
    InternalCallEntry(&SetChannelArray<VerticesChannel>),
    InternalCallEntry(&SetChannelList<VerticesChannel>),
    InternalCallEntry(&Mesh_get_normals),
    InternalCallEntry(&SetChannelArray<NormalsChannel>),
    InternalCallEntry(&SetChannelList<NormalsChannel>),
    InternalCallEntry(&Mesh_get_tangents),
    InternalCallEntry(&SetChannelArray<TangentsChannel>),
    InternalCallEntry(&SetChannelList<TangentsChannel>),
    InternalCallEntry(&Mesh_get_uv<0>),
    InternalCallEntry(&Mesh_get_uv<1>),
    InternalCallEntry(&Mesh_get_uv<2>),
    InternalCallEntry(&Mesh_get_uv<3>),
    InternalCallEntry(&Mesh_set_uv<0>),
    InternalCallEntry(&Mesh_set_uv<1>),
    InternalCallEntry(&Mesh_set_uv<2>),
    InternalCallEntry(&Mesh_set_uv<3>),
    InternalCallEntry(&Mesh_CheckCanAccessUVChannel),
    InternalCallEntry(&Mesh_ExtractListData),
    InternalCallEntry(&Mesh_ResizeList),
    InternalCallEntry(&Mesh_GetUVsInternal),
    InternalCallEntry(&Mesh_SetUVsInternal),
    InternalCallEntry(&Mesh_INTERNAL_get_bounds),
    InternalCallEntry(&Mesh_INTERNAL_set_bounds),
    InternalCallEntry(&Mesh_get_colors),
    InternalCallEntry(&SetChannelArray<ColorsChannel>),
    InternalCallEntry(&SetChannelList<ColorsChannel>),
    InternalCallEntry(&Mesh_get_colors32),
    InternalCallEntry(&SetChannelArray<Colors32Channel>),
    InternalCallEntry(&SetChannelList<Colors32Channel>),
    InternalCallEntry(&Mesh_RecalculateBounds),
    InternalCallEntry(&Mesh_RecalculateNormals),
    InternalCallEntry(&Mesh_Optimize),
    InternalCallEntry(&Mesh_get_triangles),
    InternalCallEntry(&Mesh_set_triangles),
    InternalCallEntry(&Mesh_GetTriangles),
    InternalCallEntry(&Mesh_GetIndices),
    InternalCallEntry(&Mesh_SetTriangles),
    InternalCallEntry(&Mesh_SetTrianglesInternal),
    InternalCallEntry(&Mesh_SetIndices),
    InternalCallEntry(&Mesh_GetTopology),
    InternalCallEntry(&Mesh_get_vertexCount),
    InternalCallEntry(&Mesh_get_subMeshCount),
    InternalCallEntry(&Mesh_set_subMeshCount),
    InternalCallEntry(&Mesh_CombineMeshes),
    InternalCallEntry(&Mesh_get_boneWeights),
    InternalCallEntry(&Mesh_set_boneWeights),
    InternalCallEntry(&Mesh_get_bindposes),
    InternalCallEntry(&Mesh_set_bindposes),
    InternalCallEntry(&Mesh_MarkDynamic),
    InternalCallEntry(&Mesh_UploadMeshData),
    InternalCallEntry(&Mesh_GetBlendShapeIndex),
    InternalCallEntry(&Mesh_get_blendShapeCount),
    InternalCallEntry(&Mesh_GetBlendShapeName),
    InternalCallEntry(&Mesh_GetBlendShapeFrameCount),
    InternalCallEntry(&Mesh_GetBlendShapeFrameWeight),
    InternalCallEntry(&Mesh_GetBlendShapeFrameVertices),
    InternalCallEntry(&Mesh_ClearBlendShapes),
    InternalCallEntry(&Mesh_AddBlendShapeFrame),
    InternalCallEntry(&CombineInstance_InternalGetMesh),
    InternalCallEntry(&GeometryUtility_INTERNAL_CALL_Internal_ExtractPlanes),
    InternalCallEntry(&GeometryUtility_INTERNAL_CALL_TestPlanesAABB),
    InternalCallEntry(&StaticBatchingUtility_InternalCombineVertices),
    InternalCallEntry(&StaticBatchingUtility_InternalCombineIndices),
};
static_assert(sizeof(kMeshScriptNames) / sizeof(kMeshScriptNames[0]) ==
                  sizeof(kMeshScriptFunctions) / sizeof(kMeshScriptFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterMeshScriptBindings()
{
    RegisterInternalCallFamily(kMeshScriptNames, kMeshScriptFunctions);
}
