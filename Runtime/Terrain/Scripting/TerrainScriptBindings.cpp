#include "Runtime/Terrain/Scripting/TerrainScriptBindings.h"

#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"

namespace {
float Terrain_INTERNAL_CALL_SampleHeight(MonoObject* self, const Vector3f* worldPosition)
{
    return ScriptingThis<Terrain>(self).SampleHeight(*worldPosition);
}

MonoObject* Terrain_get_terrainData(MonoObject* self)
{
    return ScriptingWrapperFor(ScriptingThis<Terrain>(self).GetTerrainData());
}

void Terrain_set_terrainData(MonoObject* self, MonoObject* value)
{
    Terrain& terrain = ScriptingThis<Terrain>(self);
    Object* object = value ? ScriptingObjectGetCachedPtr(value) : nullptr;
    terrain.SetTerrainData(object && IsDerivedFrom(*object, TerrainData::kClassID) ? static_cast<TerrainData*>(object)
                                                                                   : nullptr);
}

MonoObject* Terrain_get_activeTerrain()
{
    TerrainManager* manager = GetTerrainManager();
    return ScriptingWrapperFor(manager ? manager->GetActiveTerrain() : nullptr);
}

// The managed record is the native one, byte for byte; the database checks its prototype and position.
void Terrain_INTERNAL_CALL_AddTreeInstance(MonoObject* self, const TreeInstance* instance)
{
    ScriptingThis<Terrain>(self).AddTreeInstance(*instance);
}

const char* const kTerrainScriptNames[] = {
    "OrbelEngine.Terrain::INTERNAL_CALL_SampleHeight",
    "OrbelEngine.Terrain::get_terrainData",
    "OrbelEngine.Terrain::set_terrainData",
    "OrbelEngine.Terrain::get_activeTerrain",
    "OrbelEngine.Terrain::INTERNAL_CALL_AddTreeInstance",
    nullptr,
};

const void* const kTerrainScriptFunctions[] = {
    InternalCallEntry(&Terrain_INTERNAL_CALL_SampleHeight),
    InternalCallEntry(&Terrain_get_terrainData),
    InternalCallEntry(&Terrain_set_terrainData),
    InternalCallEntry(&Terrain_get_activeTerrain),
    InternalCallEntry(&Terrain_INTERNAL_CALL_AddTreeInstance),
};
static_assert(sizeof(kTerrainScriptNames) / sizeof(kTerrainScriptNames[0]) ==
                  sizeof(kTerrainScriptFunctions) / sizeof(kTerrainScriptFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterTerrainScriptBindings()
{
    RegisterInternalCallFamily(kTerrainScriptNames, kTerrainScriptFunctions);
}
