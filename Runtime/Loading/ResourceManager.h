#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <set>
#include <unordered_set>
#include <vector>

// One path of the Resources folders and one object stored under it.
struct ResourceContainerEntry
{
    EngineString first;
    PPtr<Object> second;

    static const char* GetTypeString() { return "pair"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

// The path-to-object multimap, kept as pairs sorted by path (byte-wise; equal paths in stored order). Stored as
// a "map", whose layout is that of an array of pairs.
struct ResourceContainer
{
    std::vector<ResourceContainerEntry> entries;
};

template <> struct SerializeTraits<ResourceContainer>
{
    static const char* GetTypeString() { return "map"; }
    static constexpr bool kMayHoldReferences = true;
    template <typename TransferFunction> static void Transfer(ResourceContainer& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data.entries, kNoTransferMetaFlags);
    }
};

// An object of the Resources folders and the objects it needs, in stored order.
struct ResourceManagerDependency
{
    PPtr<Object> object;
    std::vector<PPtr<Object>> dependencies;

    static const char* GetTypeString() { return "ResourceManager_Dependency"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(object, "m_Object");
        transfer.Transfer(dependencies, "m_Dependencies");
    }
};

// The game's Resources folders: lower-case paths to objects (several objects may share a path) and, per
// object, the objects it needs. Class 147, manager-context slot 12.
class ResourceManager : public GlobalGameManager
{
public:
    static constexpr int kClassID = 147;
    using Entries = std::vector<ResourceContainerEntry>;
    using Range = std::pair<Entries::const_iterator, Entries::const_iterator>;
    using Dependency = ResourceManagerDependency;

    ResourceManager(int label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS

    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        GlobalGameManager::Transfer(transfer);
        transfer.Transfer(m_Container, "m_Container");
        transfer.Transfer(m_DependentAssets, "m_DependentAssets");
        // Stored data decides the order; the lookups need it sorted (also when a field was missing).
        if constexpr (TransferFunction::kIsReading)
            SortAfterRead();
    }

    // The entries whose key equals the path lowered in ASCII; the caller turns "\\" into "/" first.
    Range GetPathRange(const EngineString& path) const;
    Range GetAll() const { return {m_Container.entries.begin(), m_Container.entries.end()}; }
    // Appends the object and everything it needs, transitively, depth first, skipping IDs already in the list.
    void GetDependencies(int instanceID, dynamic_array<int>& instanceIDs) const;
    // The same for callers that append many objects: `seen` holds exactly the IDs of the list and is kept so.
    void GetDependencies(int instanceID, dynamic_array<int>& instanceIDs, std::unordered_set<int>& seen) const;
    // Loads everything the object needs: the scripts in a first pass, the rest in a second.
    void PreloadDependencies(int instanceID) const;

    // The stored data; a read keeps the dependency records sorted by object instance ID.
    void AddResource(const EngineString& path, int instanceID);
    void SetDependencies(std::vector<Dependency> dependencies);

private:
    const Dependency* FindDependency(int instanceID) const;
    void PreloadPass(int instanceID, std::set<int>& visited, bool scriptsOnly) const;
    void SortAfterRead();

    ResourceContainer m_Container;
    std::vector<Dependency> m_DependentAssets;
};

// Records the loading area's classes (ResourceManager) for the next RegisterAllClasses; engine start-up, the data
// writer and tests call it.
void RegisterLoadingClassCallbacks();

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
