#pragma once

#include "Runtime/Files/DataPath.h"
#include "Runtime/Foundation/Containers/PagedIDMap.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Objects/ObjectPersistence.h"
#include "Runtime/Serialize/SerializedFileFormat.h"
#include "Runtime/SerializedFile/ProgressTracker.h"
#include "Runtime/SerializedFile/Remapper.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class AssetFile;
class AwakeFromLoadQueue;
class ResourceImage;
class TypeTree;

// The owner of every serialized file the player opens. Each path gets a file index for the life of the
// manager; a file is opened (with its companion resource files) the first time one of its objects is needed;
// file-relative references map to global file indices; stored objects get positive instance IDs (the
// Remapper) before they are read; and objects are loaded on demand, read first and then entered into the
// registry and awakened as one group.
//
// Locks, all re-entrant, in this order: the manager lock (path table, files, reference tables and every read),
// the activation lock (objects read but not yet handed to the engine), the object-creation lock. The
// stream-path lock is taken alone.
class AssetFileManager : public ObjectPersistence
{
public:
    // The stored object being read right now; a reference with a non-zero file ID resolves against its file.
    static constexpr int kNoFile = -1;
    static constexpr size_t kCacheBlockSize = 7168;

    AssetFileManager();
    ~AssetFileManager() override;
    AssetFileManager(const AssetFileManager&) = delete;
    AssetFileManager& operator=(const AssetFileManager&) = delete;

    // Path table: a path keeps its index for the life of the manager; lookups ignore ASCII case.
    int PathToIndex(const EngineString& path, bool create);
    EngineString IndexToPath(int index);
    int ReferenceToIndex(const ExternalReference& reference, bool create);
    ExternalReference IndexToReference(int index);
    size_t GetPathCount();

    // Files. Opening never reports: a missing or unreadable file leaves its objects unavailable.
    AssetFile* FileForPath(const EngineString& path);
    bool IsFileOpen(const EngineString& path);
    // A file stored inside another (an archive, a bundle) opened under its own name; kept open until CloseFile.
    bool OpenStreamFile(const EngineString& name, const EngineString& sourcePath, uint32_t flags, uint64_t baseOffset,
                        int64_t length);
    bool IsStreamFile(const EngineString& path);
    void CloseFile(const EngineString& path, bool dropDestroyedList);
    void CloseIdleFiles();
    void SetPathRedirect(const EngineString& path, const EngineString& target);
    EngineString ResolvePath(const EngineString& path);
    // The open result of the path's last open: 0 success (also never opened), 1 format too new, -1 failed.
    int GetOpenResult(const EngineString& path);
    EngineString OpenErrorText(const EngineString& path);

    // Queries.
    int ClassIDAt(const EngineString& path, int64_t pathID);
    int ClassIDOfInstance(int instanceID);
    // What InstanceIDToKey and ClassIDOfInstance tell of each ID, under one lock for the whole batch.
    struct InstanceDescription
    {
        StoredObjectKey key; // {-1, 0} when the ID names no stored object
        bool stored = false;
        int classID = -1;
    };
    void DescribeInstances(const int* instanceIDs, size_t count, InstanceDescription* descriptions);
    bool CanCreateInstance(int instanceID);
    void ListPathIDs(const EngineString& path, dynamic_array<int64_t>& pathIDs);
    void ListObjects(const EngineString& path, dynamic_array<int64_t>& pathIDs, dynamic_array<int>& classIDs);

    // Instance IDs.
    int InstanceIDForPath(const EngineString& path, int64_t pathID);
    bool InstanceIDToKey(int instanceID, StoredObjectKey& key);
    bool ForgetFileObjects(const EngineString& path);
    void CollectLiveObjectsOfFile(const EngineString& path, std::set<int>& instanceIDs);
    void ForgetObject(int instanceID, bool destroyed);
    void RaiseInstanceIDFloors();
    // Inside a read: the reference (file ID relative to the file being read) as an instance ID.
    int ReferenceToInstanceID(int fileID, int64_t pathID);
    // ReferenceToInstanceID for each of count references in turn, under one lock and as one remapper list.
    void ReferencesToInstanceIDs(const int32_t* fileIDs, const int64_t* pathIDs, size_t count, int* instanceIDs);
    void InstanceIDToReference(int instanceID, int& fileID, int64_t& pathID);
    int GetFileBeingRead() const { return m_FileBeingRead; }
    Remapper& GetRemapper() { return m_Remapper; }

    // Loading.
    Object* LoadAndIntegrate(int instanceID);
    Object* LoadWithoutIntegrating(int instanceID);
    Object* FindOrCreateUnread(int instanceID);
    Object* IntegrateReadObject(int instanceID);
    void LoadUnreadEntries();
    void IntegrateAllActivating();
    Object* FindReadObject(int instanceID);
    Object* FindActivatingObject(int instanceID);
    void MoveToAwakeQueue(const int* instanceIDs, int count, AwakeFromLoadQueue& queue);
    void DrainActivationTable(AwakeFromLoadQueue& queue);
    void DropLoadedIDs(int* instanceIDs, int count);
    // Reads only: the objects wait in the activation table for the caller to integrate them.
    void LoadObjectList(const int* instanceIDs, int count, ProgressTracker* tracker);
    // count -1 loads every object of the file. 0 success, 1 when the file cannot be opened.
    int LoadWholeFile(const EngineString& path, const int64_t* pathIDs, int* instanceIDs, int count, bool reserveRange,
                      ProgressTracker* tracker);
    int LoadWholeFileAndIntegrate(const EngineString& path);
    bool RereadObject(Object& object);
    size_t GetActivationCount();
    // Every instance ID of the activation table, for a caller that integrates them one by one.
    void ListActivatingIDs(dynamic_array<int>& instanceIDs);
    // For a time-sliced integration that must never wait: on success the caller holds the activation lock
    // and hands it to IntegrateReadObject, which releases it.
    bool TryLockActivation() { return m_ActivationLock.TryLock(); }
    // Held by a caller whose reads and hand-over of read objects must not interleave with another load.
    Mutex& GetManagerLock() { return m_ManagerLock; }
    // Whether the open file at the path holds a companion image at that position (0 "resG", 1 "res", 2 "resS").
    bool HasResourceImage(const EngineString& path, int position);

    // ObjectPersistence.
    Object* LoadObjectByInstanceID(int instanceID) override;
    Object* LoadObjectByInstanceIDThreadSafe(int instanceID) override;
    Object* FindThreadLoadedObject(int instanceID) override;
    bool IsInstanceIDLoadable(int instanceID) override;
    bool HasObjectForInstanceID(int instanceID) override;
    void MakeObjectUnpersistent(int instanceID, int mode) override;
    void ReserveInstanceIDRanges() override;
    int GetInstanceIDForFileObject(const EngineString& path, int64_t localID) override;
    void LoadObjectsByInstanceIDs(const int* instanceIDs, int count, ProgressTracker* tracker) override;
    int LoadFileCompletely(const EngineString& path) override;
    void GetPreloadInstanceIDs(Object& preloadData, InstanceIDArray& instanceIDs) override;

private:
    struct OpenFileSlot
    {
        AssetFile* file = nullptr;
        std::unique_ptr<ResourceImage> images[3];
        std::unique_ptr<dynamic_array<int64_t>> destroyedPathIDs;
        int openResult = 0;
        bool fromStream = false;
        bool refused = false; // leads out of the data folder: reported once, never opened
    };
    struct ActivationEntry
    {
        int instanceID = 0;
        const TypeTree* typeTree = nullptr;
        Object* object = nullptr;
        bool readThroughTypeTree = false;
        bool read = false;
        bool readRequested = false;
    };
    // Indexed by instance ID: a batch's IDs are a run, so its entries fill pages side by side.
    using ActivationTable = PagedIDMap<ActivationEntry, kMemSerialization>;
    // Both under the activation lock; they keep the count of entries not asked to be read.
    void RequestRead(ActivationEntry& entry);
    void EraseActivationEntry(const ActivationEntry& entry);
    // The caller holds the manager lock (once per batch, not again per object).
    OpenFileSlot& OpenFileAt(int index);
    // entry, when given, receives the object's row in the file.
    AssetFile* FileHoldingObject(int index, int64_t pathID, const SerializedObjectEntry** entry = nullptr);
    bool IsDestroyed(const OpenFileSlot& slot, int64_t pathID) const;
    void RegisterReferences(int index, AssetFile& file);
    void ReleaseSlotFile(int index);
    int FindIndex(const EngineString& path);
    // The entry's object (null when it cannot be made); alreadyRead tells whether its data is in.
    Object* EnterActivation(AssetFile& file, const SerializedObjectEntry& stored, const StoredObjectKey& key,
                            int instanceID, bool readRequested, bool* alreadyRead = nullptr);
    // A new entry for an ID known to be in neither the activation table nor the registry.
    Object* AddActivationEntry(AssetFile& file, const SerializedObjectEntry& stored, const StoredObjectKey& key,
                               int instanceID, bool readRequested);
    Object* CreateObjectForFile(AssetFile& file, const SerializedObjectEntry& stored, const StoredObjectKey& key,
                                int instanceID);
    void CompleteEntryRead(int instanceID, const TypeTree* typeTree, bool readThroughTypeTree);
    void ReadEntry(AssetFile& file, const SerializedObjectEntry& stored, const StoredObjectKey& key, int instanceID,
                   Object& object, bool persistent, ProgressTracker* tracker);
    // IDs of LoadWholeFile's batch known to have no object: a reserved range's (issued to nothing before) or those
    // just found in neither the activation table nor the registry. Objects reach the registry only through that
    // table, so until the batch enters one of these IDs it is in neither. All under the manager lock.
    void TrackFreshIDs(const int* instanceIDs, int count, bool wholeRange, size_t objectCount);
    void ForgetFreshIDs();
    bool IsFreshID(int instanceID) const;
    void MarkEntered(int instanceID);
    void IntegrateQueue(AwakeFromLoadQueue& queue);

    Mutex m_ManagerLock;
    Mutex m_ActivationLock;
    Mutex m_StreamPathLock;

    // A deque: entering a path never moves the slots that callers hold.
    std::deque<OpenFileSlot> m_Slots;
    std::vector<FileReferenceTable> m_GlobalToLocal;
    std::vector<FileReferenceTable> m_LocalToGlobal;
    std::vector<EngineString> m_Paths;
    std::map<EngineString, int> m_PathToIndex;
    std::vector<std::pair<EngineString, EngineString>> m_Redirects;
    std::set<EngineString> m_StreamPaths;
    Remapper m_Remapper;
    int m_FileBeingRead = kNoFile;
    int m_FileBeingWritten = kNoFile;
    // The key of the reference mapped last (instance ID 0: none).
    int m_LastReferenceID = 0;
    StoredObjectKey m_LastReferenceKey;
    ActivationTable m_Activation;
    size_t m_UnrequestedCount = 0;
    // One bit per even ID from the lowest to the highest fresh one, cleared once the ID enters the table.
    int m_FreshLowest = 0;
    int m_FreshHighest = -1;
    dynamic_array<uint64_t> m_FreshIDs{kMemSerialization};
};

// The path table's form of an external reference a file names: the built-in resource names as they are, any
// other path normalised relative to the data folder; an absolute one or one that climbs out of it is refused.
DataPathError ResolveExternalReferencePath(const EngineString& stored, EngineString& path);

// The one manager: created before any class is initialised (it fills the converter table and installs the
// object model's persistence and the reference mapping), destroyed by the quit sequence, which also destroys
// the asynchronous read manager.
AssetFileManager* CreateAssetFileManager();
AssetFileManager* GetAssetFileManager();
void DestroyAssetFileManager();
