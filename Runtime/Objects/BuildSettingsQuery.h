#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

// What the scene manager reads of the build settings: the scene list in build order and the level file of
// each scene. The settings manager installs itself with SetBuildSettingsQuery; without one the build has no
// scenes.
class BuildSettingsQuery
{
public:
    virtual ~BuildSettingsQuery() = default;

    virtual int GetSceneCount() const = 0;
    // Callers pass an index below GetSceneCount.
    virtual EngineString GetScenePath(int index) const = 0;
    // "level%d" with the index.
    virtual EngineString GetLevelFileName(int index) const = 0;
    // The first scene whose file name or path, without extension, equals the name ignoring ASCII case; -1.
    virtual int FindSceneIndex(const EngineString& name) const = 0;
};

void SetBuildSettingsQuery(const BuildSettingsQuery* query);
const BuildSettingsQuery* GetBuildSettingsQuery();
