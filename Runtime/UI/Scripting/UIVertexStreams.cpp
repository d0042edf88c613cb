#include "Runtime/UI/Scripting/UIVertexStreams.h"

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Text/Scripting/TextScriptingClasses.h"
#include "Runtime/Text/TextRecords.h"

#include <cstddef>
#include <cstring>

namespace {
// One opened list with the element class it holds.
struct StreamList
{
    ScriptListFields fields;
    MonoClass* elementClass = nullptr;
};

StreamList OpenStream(MonoObject* list, MonoClass* elementClass, const char* name)
{
    if (!list)
        RaiseArgumentNullException(name);
    if (!elementClass)
        RaiseArgumentException("The element class of %s is not known to the engine", name);
    return StreamList{OpenScriptList(list, elementClass), elementClass};
}

// The list resized to count and filled with one field of each vertex.
void WriteField(StreamList& list, const UIVertex* vertices, size_t count, size_t fieldOffset, size_t fieldSize)
{
    uint8_t* elements = ResizeScriptList(list.fields, list.elementClass, count);
    if (!elements || ScriptingArrayElementSize(list.fields.items) != fieldSize)
        return;
    for (size_t i = 0; i < count; ++i)
        std::memcpy(elements + i * fieldSize, reinterpret_cast<const uint8_t*>(vertices + i) + fieldOffset, fieldSize);
}

// The list's readable elements, when they have the expected size; none otherwise.
const uint8_t* ReadableElements(const StreamList& list, size_t elementSize, size_t& count)
{
    count = ScriptListReadableCount(list.fields);
    if (count && ScriptingArrayElementSize(list.fields.items) != elementSize)
        count = 0;
    return count ? ScriptingArrayElements(list.fields.items) : nullptr;
}

// The field streams in the order they are written, with where each one's value sits in a vertex.
struct FieldStream
{
    const char* name;
    size_t offset;
    size_t size;
};
constexpr FieldStream kFieldStreams[] = {
    {"positions", offsetof(UIVertex, position), sizeof(Vector3f)},
    {"normals", offsetof(UIVertex, normal), sizeof(Vector3f)},
    {"colors", offsetof(UIVertex, color), sizeof(PackedColor32)},
    {"uv0S", offsetof(UIVertex, uv0), sizeof(Vector2f)},
    {"uv1S", offsetof(UIVertex, uv1), sizeof(Vector2f)},
    {"tangents", offsetof(UIVertex, tangent), sizeof(Vector4f)},
};
constexpr size_t kFieldStreamCount = sizeof(kFieldStreams) / sizeof(kFieldStreams[0]);

void OpenFieldStreams(StreamList (&streams)[kFieldStreamCount], MonoObject* positions, MonoObject* colors,
                      MonoObject* uv0S, MonoObject* uv1S, MonoObject* normals, MonoObject* tangents)
{
    const CommonScriptingClasses& classes = GetCommonScriptingClasses();
    MonoObject* const lists[kFieldStreamCount] = {positions, normals, colors, uv0S, uv1S, tangents};
    MonoClass* const elementClasses[kFieldStreamCount] = {classes.vector3, classes.vector3, classes.color32,
                                                          classes.vector2, classes.vector2, classes.vector4};
    for (size_t s = 0; s < kFieldStreamCount; ++s)
        streams[s] = OpenStream(lists[s], elementClasses[s], kFieldStreams[s].name);
}

int32_t IndexAt(const uint8_t* indexBytes, size_t i)
{
    int32_t index = 0;
    std::memcpy(&index, indexBytes + i * sizeof(int32_t), sizeof(index));
    return index;
}

StreamList OpenVertices(MonoObject* vertices)
{
    return OpenStream(vertices, GetTextScriptingClasses().uiVertex, "vertices");
}
} // namespace

void SplitUIVertexStreams(MonoObject* vertices, MonoObject* positions, MonoObject* colors, MonoObject* uv0S,
                          MonoObject* uv1S, MonoObject* normals, MonoObject* tangents)
{
    const StreamList source = OpenVertices(vertices);
    StreamList streams[kFieldStreamCount];
    OpenFieldStreams(streams, positions, colors, uv0S, uv1S, normals, tangents);
    size_t count = 0;
    const auto* read = reinterpret_cast<const UIVertex*>(ReadableElements(source, sizeof(UIVertex), count));
    // A copy first: the resizes below may allocate, and the vertices are only read.
    dynamic_array<UIVertex> copy(kMemTempAlloc);
    copy.assign(read, read + count);
    for (size_t s = 0; s < kFieldStreamCount; ++s)
        WriteField(streams[s], copy.data(), count, kFieldStreams[s].offset, kFieldStreams[s].size);
}

void SplitIndicesStreams(MonoObject* vertices, MonoObject* indices)
{
    const StreamList source = OpenVertices(vertices);
    StreamList target = OpenStream(indices, Mono().mono_get_int32_class(), "indices");
    const size_t count = ScriptListReadableCount(source.fields);
    dynamic_array<int32_t> values(kMemTempAlloc);
    values.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
        values[i] = int32_t(i);
    uint8_t* elements = ResizeScriptList(target.fields, target.elementClass, count);
    if (elements && count)
        std::memcpy(elements, values.data(), count * sizeof(int32_t));
}

void CreateUIVertexStream(MonoObject* vertices, MonoObject* positions, MonoObject* colors, MonoObject* uv0S,
                          MonoObject* uv1S, MonoObject* normals, MonoObject* tangents, MonoObject* indices)
{
    StreamList target = OpenVertices(vertices);
    StreamList streams[kFieldStreamCount];
    OpenFieldStreams(streams, positions, colors, uv0S, uv1S, normals, tangents);
    const StreamList indexList = OpenStream(indices, Mono().mono_get_int32_class(), "indices");

    size_t indexCount = 0;
    const uint8_t* indexBytes = ReadableElements(indexList, sizeof(int32_t), indexCount);
    const uint8_t* fields[kFieldStreamCount];
    size_t fieldCounts[kFieldStreamCount];
    for (size_t s = 0; s < kFieldStreamCount; ++s)
        fields[s] = ReadableElements(streams[s], kFieldStreams[s].size, fieldCounts[s]);

    // Every index is checked before anything is allocated: a raise does not come back to free it.
    for (size_t i = 0; i < indexCount; ++i) {
        const int32_t index = IndexAt(indexBytes, i);
        for (size_t s = 0; s < kFieldStreamCount; ++s)
            if (index < 0 || size_t(index) >= fieldCounts[s])
                RaiseArgumentException("Index %d (at %zu) is outside the %zu elements of %s", index, i, fieldCounts[s],
                                       kFieldStreams[s].name);
    }
    dynamic_array<UIVertex> built(kMemTempAlloc);
    built.resize_initialized(indexCount, UIVertex());
    for (size_t i = 0; i < indexCount; ++i) {
        const size_t index = size_t(IndexAt(indexBytes, i));
        for (size_t s = 0; s < kFieldStreamCount; ++s)
            std::memcpy(reinterpret_cast<uint8_t*>(&built[i]) + kFieldStreams[s].offset,
                        fields[s] + index * kFieldStreams[s].size, kFieldStreams[s].size);
    }
    uint8_t* elements = ResizeScriptList(target.fields, target.elementClass, indexCount);
    if (elements && indexCount)
        std::memcpy(elements, built.data(), indexCount * sizeof(UIVertex));
}
