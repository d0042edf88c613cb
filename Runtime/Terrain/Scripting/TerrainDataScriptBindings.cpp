#include "Runtime/Terrain/Scripting/TerrainDataScriptBindings.h"

#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Terrain/TerrainData.h"

#include <cstdint>

namespace {
Heightmap& ThisHeightmap(MonoObject* self)
{
    return ScriptingThis<TerrainData>(self).GetHeightmap();
}

void TerrainData_Internal_Create(MonoObject* self)
{
    auto* data = static_cast<TerrainData*>(ProduceInstance<TerrainData>(kMemBaseObject, ObjectCreationMode::Default));
    if (!data)
        return;
    if (!Object::IssueInstanceID(data)) {
        DestroyUnregisteredObject(data);
        return;
    }
    data->Reset();
    data->GetHeightmap().SetResolution(0);
    if (self)
        AttachScriptingWrapper(self, data);
    data->AwakeAfterLoad(kAwakeCreatedByCode);
}

int32_t TerrainData_get_heightmapWidth(MonoObject* self)
{
    return ThisHeightmap(self).GetWidth();
}

int32_t TerrainData_get_heightmapHeight(MonoObject* self)
{
    return ThisHeightmap(self).GetHeight();
}

void TerrainData_INTERNAL_get_size(MonoObject* self, Vector3f* size)
{
    *size = ThisHeightmap(self).GetSize();
}

void TerrainData_INTERNAL_set_size(MonoObject* self, const Vector3f* size)
{
    ThisHeightmap(self).SetSize(*size);
}

float TerrainData_GetHeight(MonoObject* self, int32_t x, int32_t y)
{
    return ThisHeightmap(self).GetHeight(x, y);
}

float TerrainData_GetInterpolatedHeight(MonoObject* self, float x, float y)
{
    return ThisHeightmap(self).GetInterpolatedHeight(x, y);
}

// A managed array of 4-byte elements of that rank and those lengths, and its first element; null without the
// runtime.
template <typename T>
MonoArray* NewArray(MonoClass* CorlibClassCache::*element, uintptr_t* lengths, int rank, T*& first)
{
    static_assert(sizeof(T) == 4);
    ScriptingManager* scripting = GetScriptingManager();
    MonoClass* elementClass = scripting ? scripting->GetCorlibClassCache().*element : nullptr;
    if (!elementClass)
        return nullptr;
    MonoEntryPoints& mono = Mono();
    MonoClass* arrayClass = mono.mono_array_class_get(elementClass, uint32_t(rank));
    MonoArray* array = mono.mono_array_new_full(mono.mono_domain_get(), arrayClass, lengths, nullptr);
    if (array)
        first = reinterpret_cast<T*>(mono.mono_array_addr_with_size(array, sizeof(T), 0));
    return array;
}

MonoArray* NewFloatArray(uintptr_t* lengths, int rank, float*& first)
{
    return NewArray(&CorlibClassCache::single, lengths, rank, first);
}

MonoArray* TerrainData_GetHeights(MonoObject* self, int32_t xBase, int32_t yBase, int32_t width, int32_t height)
{
    const Heightmap& heightmap = ThisHeightmap(self);
    const int64_t right = int64_t(xBase) + width;
    const int64_t top = int64_t(yBase) + height;
    if (xBase < 0 || yBase < 0 || right < 0 || top < 0 || width < 0 || height < 0 || right > heightmap.GetWidth() ||
        top > heightmap.GetHeight())
        RaiseArgumentException("Trying to access out-of-bounds terrain height information.");
    uintptr_t lengths[2] = {uintptr_t(height), uintptr_t(width)};
    float* out = nullptr;
    MonoArray* array = NewFloatArray(lengths, 2, out);
    if (array && width > 0 && height > 0)
        heightmap.GetHeights(xBase, yBase, width, height, out);
    return array;
}

int32_t TerrainData_get_alphamapLayers(MonoObject* self)
{
    return ScriptingThis<TerrainData>(self).GetSplatDatabase().GetAlphamapLayers();
}

int32_t TerrainData_get_alphamapTextureCount(MonoObject* self)
{
    return ScriptingThis<TerrainData>(self).GetSplatDatabase().GetAlphaTextureCount();
}

// Weights [height, width, layers] of a rectangle of the alphamap.
MonoArray* TerrainData_GetAlphamaps(MonoObject* self, int32_t x, int32_t y, int32_t width, int32_t height)
{
    SplatDatabase& splats = ScriptingThis<TerrainData>(self).GetSplatDatabase();
    const int64_t resolution = splats.GetAlphamapResolution();
    // A rectangle past the alphamap would be read outside its textures.
    if (x < 0 || y < 0 || width < 0 || height < 0 || int64_t(x) + width > resolution ||
        int64_t(y) + height > resolution)
        RaiseArgumentException("Invalid argument for GetAlphaMaps");
    const int layers = splats.GetAlphamapLayers();
    uintptr_t lengths[3] = {uintptr_t(height), uintptr_t(width), uintptr_t(layers)};
    float* out = nullptr;
    MonoArray* array = NewFloatArray(lengths, 3, out);
    if (array && width > 0 && height > 0 && layers > 0)
        splats.GetAlphamaps(x, y, width, height, out);
    return array;
}

int32_t TerrainData_get_treeInstanceCount(MonoObject* self)
{
    return int32_t(ScriptingThis<TerrainData>(self).GetTreeDatabase().GetInstances().size());
}

// The managed record is the native one, byte for byte.
void TerrainData_INTERNAL_CALL_GetTreeInstance(MonoObject* self, int32_t index, TreeInstance* value)
{
    const dynamic_array<TreeInstance>& trees = ScriptingThis<TerrainData>(self).GetTreeDatabase().GetInstances();
    if (index < 0 || size_t(index) >= trees.size())
        RaiseIndexOutOfRangeException("index");
    *value = trees[size_t(index)];
}

// The detail layers present in a rectangle of detail samples, ascending.
MonoArray* TerrainData_GetSupportedLayers(MonoObject* self, int32_t xBase, int32_t yBase, int32_t totalWidth,
                                          int32_t totalHeight)
{
    const DetailDatabase& details = ScriptingThis<TerrainData>(self).GetDetailDatabase();
    const int count = details.GetSupportedLayers(xBase, yBase, totalWidth, totalHeight, nullptr);
    uintptr_t lengths[1] = {uintptr_t(count)};
    int32_t* out = nullptr;
    MonoArray* array = NewArray(&CorlibClassCache::int32, lengths, 1, out);
    if (array && count > 0)
        details.GetSupportedLayers(xBase, yBase, totalWidth, totalHeight, out);
    return array;
}

// Object counts [height, width] of one layer; samples outside the terrain or without the layer read 0.
MonoArray* TerrainData_GetDetailLayer(MonoObject* self, int32_t xBase, int32_t yBase, int32_t width, int32_t height,
                                      int32_t layer)
{
    // A negative size would make an array of the wrapped length.
    if (width < 0 || height < 0)
        RaiseArgumentException("Invalid argument for GetDetailLayer");
    const DetailDatabase& details = ScriptingThis<TerrainData>(self).GetDetailDatabase();
    uintptr_t lengths[2] = {uintptr_t(height), uintptr_t(width)};
    int32_t* out = nullptr;
    MonoArray* array = NewArray(&CorlibClassCache::int32, lengths, 2, out);
    if (array && width > 0 && height > 0)
        details.GetLayer(xBase, yBase, width, height, layer, out);
    return array;
}

const char* const kTerrainDataScriptNames[] = {
    "OrbelEngine.TerrainData::Internal_Create",       "OrbelEngine.TerrainData::get_heightmapWidth",
    "OrbelEngine.TerrainData::get_heightmapHeight",   "OrbelEngine.TerrainData::INTERNAL_get_size",
    "OrbelEngine.TerrainData::INTERNAL_set_size",     "OrbelEngine.TerrainData::GetHeight",
    "OrbelEngine.TerrainData::GetInterpolatedHeight", "OrbelEngine.TerrainData::GetHeights",
    "OrbelEngine.TerrainData::get_treeInstanceCount", "OrbelEngine.TerrainData::INTERNAL_CALL_GetTreeInstance",
    "OrbelEngine.TerrainData::get_alphamapLayers",    "OrbelEngine.TerrainData::get_alphamapTextureCount",
    "OrbelEngine.TerrainData::GetAlphamaps",          "OrbelEngine.TerrainData::GetSupportedLayers",
    "OrbelEngine.TerrainData::GetDetailLayer",        nullptr,
};

const void* const kTerrainDataScriptFunctions[] = {
    InternalCallEntry(&TerrainData_Internal_Create),
    InternalCallEntry(&TerrainData_get_heightmapWidth),
    InternalCallEntry(&TerrainData_get_heightmapHeight),
    InternalCallEntry(&TerrainData_INTERNAL_get_size),
    InternalCallEntry(&TerrainData_INTERNAL_set_size),
    InternalCallEntry(&TerrainData_GetHeight),
    InternalCallEntry(&TerrainData_GetInterpolatedHeight),
    InternalCallEntry(&TerrainData_GetHeights),
    InternalCallEntry(&TerrainData_get_treeInstanceCount),
    InternalCallEntry(&TerrainData_INTERNAL_CALL_GetTreeInstance),
    InternalCallEntry(&TerrainData_get_alphamapLayers),
    InternalCallEntry(&TerrainData_get_alphamapTextureCount),
    InternalCallEntry(&TerrainData_GetAlphamaps),
    InternalCallEntry(&TerrainData_GetSupportedLayers),
    InternalCallEntry(&TerrainData_GetDetailLayer),
};
static_assert(sizeof(kTerrainDataScriptNames) / sizeof(kTerrainDataScriptNames[0]) ==
                  sizeof(kTerrainDataScriptFunctions) / sizeof(kTerrainDataScriptFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterTerrainDataScriptBindings()
{
    RegisterInternalCallFamily(kTerrainDataScriptNames, kTerrainDataScriptFunctions);
}
