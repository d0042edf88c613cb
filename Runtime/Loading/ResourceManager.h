#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"

#include <map>
#include <set>
#include <utility>
#include <vector>

// The game's Resources folders: lower-case paths to objects (several objects may share a path) and, per
// object, the objects it needs. Class 147, manager-context slot 12.
class ResourceManager : public GlobalGameManager
{
public:
    static constexpr int kClassID = 147;
    using Container = std::multimap<EngineString, PPtr<Object>>;
    using Range = std::pair<Container::const_iterator, Container::const_iterator>;
    struct Dependency
    {
        PPtr<Object> object;
        std::vector<PPtr<Object>> dependencies;
    };

    ResourceManager(int label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    static void RegisterClass();

    // The entries whose key equals the path lowered in ASCII; the caller turns "\\" into "/" first.
    Range GetPathRange(const EngineString& path) const;
    Range GetAll() const { return {m_Container.begin(), m_Container.end()}; }
    // Appends the object and everything it needs, transitively, each once, depth first.
    void GetDependencies(int instanceID, dynamic_array<int>& instanceIDs) const;
    // Loads everything the object needs: the scripts in a first pass, the rest in a second.
    void PreloadDependencies(int instanceID) const;

    // The stored data; a read keeps the dependency records sorted by object instance ID.
    void AddResource(const EngineString& path, int instanceID);
    void SetDependencies(std::vector<Dependency> dependencies);

private:
    const Dependency* FindDependency(int instanceID) const;
    void PreloadPass(int instanceID, std::set<int>& visited, bool scriptsOnly) const;

    Container m_Container;
    std::vector<Dependency> m_DependentAssets;
};

// The manager in slot 12, or null.
ResourceManager* GetResourceManager();
// True when the object of the instance ID is (or is stored as) a script.
bool IsMonoScriptInstanceID(int instanceID);

// The objects of the built-in resources file, by (name, stored class ID).
class BuiltinResourceManager
{
public:
    struct Entry
    {
        const char* name;
        int classID;
        int64_t localIdentifier;
        int instanceID;
    };

    // Registers the table: every entry gets the instance ID of its object in the built-in resources file.
    void InitializeBuiltinResources();
    // The object, loaded on demand; null with an error when there is none of that class. Before registration
    // only a few names get past the gate, silently.
    Object* GetResource(int classID, const char* name);
    // 0 when nothing matches; neither loads nor reports.
    int GetResourceInstanceID(int classID, const char* name) const;
    void UnloadAllResources();
    bool IsRegistered() const { return m_Registered; }
    size_t GetEntryCount() const { return m_Table.size(); }

private:
    const Entry* Find(int classID, const char* name) const;

    std::vector<Entry> m_Table;
    EngineString m_ResourceFilePath;
    bool m_Registered = false;
};

// Made and destroyed by its start-up entry; tests call the callbacks directly.
BuiltinResourceManager& GetBuiltinResourceManager();
void CreateBuiltinResourceManager(void* = nullptr);
void DestroyBuiltinResourceManager(void* = nullptr);
