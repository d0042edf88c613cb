#pragma once

#include "Runtime/Foundation/Containers/BlockPool.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"

#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <new>
#include <set>
#include <span>
#include <utility>

// A stored object: the serialized file index in the asset file manager's path table (-1: no file) and the
// object's path ID inside that file.
struct StoredObjectKey
{
    int32_t serializedFileIndex = -1;
    int64_t pathID = 0;

    auto operator<=>(const StoredObjectKey&) const = default;
};

// Hands single nodes out of a BlockPool; anything the pool's blocks cannot hold goes to the heap, so the
// maps stay correct whatever node size the standard library uses.
template <typename T> struct PoolNodeAllocator
{
    using value_type = T;

    explicit PoolNodeAllocator(BlockPool* pool) noexcept : m_Pool(pool) {}
    template <typename U> PoolNodeAllocator(const PoolNodeAllocator<U>& other) noexcept : m_Pool(other.m_Pool) {}

    T* allocate(size_t count)
    {
        void* block = FromPool(count) ? m_Pool->Allocate()
                                      : AllocateWithLabel(count * sizeof(T), kMemPoolAlloc,
                                                          alignof(T) > 16 ? alignof(T) : 16, "", __LINE__);
        if (!block)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t count) noexcept
    {
        if (FromPool(count))
            m_Pool->Free(block);
        else
            FreeWithLabel(block, kMemPoolAlloc);
    }

    template <typename U> bool operator==(const PoolNodeAllocator<U>& other) const noexcept
    {
        return m_Pool == other.m_Pool;
    }

    BlockPool* m_Pool;

private:
    bool FromPool(size_t count) const noexcept
    {
        return count == 1 && sizeof(T) <= m_Pool->GetBlockSize() && alignof(T) <= 16;
    }
};

// The two-way table between the positive instance IDs given to stored objects and the objects they stand
// for. IDs are even, issued lazily from 2 upwards, never reused and never wrap. No lock of its own: every use
// runs under the asset file manager's lock.
class Remapper
{
public:
    Remapper();
    ~Remapper();
    Remapper(const Remapper&) = delete;
    Remapper& operator=(const Remapper&) = delete;

    // The key's ID, issued when the key is new; 0 for file index -1 and, with one error, once every positive
    // ID has been issued. Keys of one file asked in ascending path ID (a file's references as it is read) join
    // the sorted copy described below, so that asking them again is a step into it rather than a tree search.
    int KeyToInstanceID(const StoredObjectKey& key);
    // KeyToInstanceID for each path ID of one file in turn, into instanceIDs (as many as pathIDs). Ascending
    // path IDs walk the map once instead of searching it from the top for each key, and are kept as a sorted
    // copy that later lookups of that file (the references read from it) search first, until a pair is removed.
    void KeysToInstanceIDs(int fileIndex, std::span<const int64_t> pathIDs, int* instanceIDs);
    // KeyToInstanceID for each key in turn (any files, any order: a file's stored array of references), into
    // instanceIDs (as many as keys), with the same IDs and errors. The keys the maps are asked for are sorted
    // once and walked, and new pairs go in at the places found; the pairs of a list of one file's keys join the
    // sorted copy, so that the same references read again (elsewhere in the object) are a step into it.
    void KeyListToInstanceIDs(std::span<const StoredObjectKey> keys, int* instanceIDs);
    // False, with key (-1, 0), when no stored object has that ID.
    bool InstanceIDToKey(int instanceID, StoredObjectKey& key) const;
    void RemoveInstanceID(int instanceID);
    // Removes every pair of the file and appends their IDs in path-ID order.
    void RemoveFile(int fileIndex, dynamic_array<int>& removedIDs);
    // Adds each ID of the file whose object is in the object registry.
    void CollectLiveIDs(int fileIndex, std::set<int>& liveIDs) const;

    // The highest issued ID becomes at least the floor (rounded down to even).
    void RaiseHighestInstanceID(int floor);
    int GetHighestInstanceID() const { return m_HighestID; }

    // Gives a whole file consecutive IDs, start + 2 x path ID, without entering them in the maps. Refused
    // (false, nothing changes) when a path ID lies outside 0 to (INT32_MAX - start) / 2, the path IDs lie too far
    // apart, or another range is open: the caller then goes through KeyToInstanceID, which gives every key its own
    // ID all the same.
    bool ReserveRange(int fileIndex, std::span<const int64_t> pathIDs);
    // From here on the range's IDs map to nothing; new keys continue past its end.
    void CloseRange();
    bool IsRangeActive() const { return m_RangeFile != -1; }
    int GetRangeStart() const { return m_RangeStart; }
    int GetRangeEnd() const { return m_RangeEnd; }

    size_t GetKeyCount() const { return m_KeyToID.size(); }
    size_t GetIDCount() const { return m_IDToKey.size(); }

private:
    using KeyToIDMap = std::map<StoredObjectKey, int, std::less<StoredObjectKey>,
                                PoolNodeAllocator<std::pair<const StoredObjectKey, int>>>;
    using IDToKeyMap =
        std::map<int, StoredObjectKey, std::less<int>, PoolNodeAllocator<std::pair<const int, StoredObjectKey>>>;

    bool InRange(const StoredObjectKey& key) const;
    // The ID for a key absent from the maps, entered at position (where a lookup for the key ended); the new
    // pair's node, or the end when no ID is left.
    KeyToIDMap::const_iterator IssueInstanceID(const StoredObjectKey& key, KeyToIDMap::const_iterator position);
    // The key's ID from the last batch's copy, 0 when it is not there.
    int FindInBatch(const StoredObjectKey& key) const;
    // When the key, outside any open range, may extend the copy (its file's key above the copy's last, or any
    // key when there is no copy): true, with its ID (0 when none is left), appended to the copy.
    bool ExtendBatch(const StoredObjectKey& key, int& instanceID);
    void AppendToBatch(KeyToIDMap::const_iterator pair);
    // The copy becomes its pairs and the given ones of its file, all ascending and none in both.
    void MergeIntoBatch(int fileIndex, const dynamic_array<int64_t>& pathIDs, const dynamic_array<int>& instanceIDs);
    void ForgetBatch();
    // Rebuilds the copy's index by ID (none unless its IDs are a run by 2).
    void IndexBatchByID();

    // Declared first: the maps give their nodes back to it when they are destroyed.
    BlockPool m_NodePool;
    KeyToIDMap m_KeyToID;
    IDToKeyMap m_IDToKey;
    int m_HighestID = 0;
    int m_RangeStart = 0;
    int m_RangeEnd = 0;
    int m_RangeFile = -1;
    // The last batch's pairs of file m_BatchFile in ascending path ID; only pairs the maps still hold. Its last
    // pair's node (the next node holds the smallest key above it), and, when its IDs are a run by 2 in any order,
    // each ID's position from m_BatchLowestID up, which lets an ID find its pair without the tree.
    int m_BatchFile = -1;
    dynamic_array<int64_t> m_BatchPathIDs{kMemSerialization};
    dynamic_array<int> m_BatchIDs{kMemSerialization};
    KeyToIDMap::const_iterator m_BatchLast;
    dynamic_array<uint32_t> m_BatchByID{kMemSerialization};
    int m_BatchLowestID = 0;
    bool m_BatchByIDValid = false;
};

// Start-up, once the global managers are loaded: stored-object IDs continue from at least 10000 and run-time
// IDs from at most -10000, clear of the low values used so far.
void RaiseInstanceIDFloors(Remapper& remapper);

// An object leaves its file: destruction, or it must stop belonging to the file. A live object that is not
// persistent is left alone. Otherwise, when destroyed and the ID names a stored object, recordDestroyed gets
// its key (the file must never produce that object again); then the ID is unmapped and a live object loses
// its persistent bit. The caller holds the asset file manager's lock.
void ForgetStoredObject(Remapper& remapper, int instanceID, bool destroyed,
                        const std::function<void(const StoredObjectKey&)>& recordDestroyed);

// Sorted (key, value) pairs of int32, one pair per key: a file's file IDs to global file indices, or back.
class FileReferenceTable
{
public:
    // False when the key is absent.
    bool Find(int key, int& value) const;
    // An existing key keeps its value (false).
    bool Insert(int key, int value);
    void Clear() { m_Pairs.clear(); }
    size_t GetSize() const { return m_Pairs.size(); }

private:
    struct Pair
    {
        int key;
        int value;
    };
    // Position of the first pair whose key is not below the given one.
    size_t LowerBound(int key) const;

    dynamic_array<Pair> m_Pairs;
};

// A stored reference of the file being read (file ID 0: that file; n: its n-th external reference) to an
// instance ID, issuing one when needed without loading anything. 0 for path ID 0, an unknown file ID, or a
// non-zero file ID while no file is being read (index -1).
int ReferenceToInstanceID(Remapper& remapper, int fileBeingRead, const FileReferenceTable& localToGlobal, int fileID,
                          int64_t pathID);

// An instance ID to a stored reference of the file being written. A file the written file does not refer to
// yet becomes its next external reference: addExternalReference (file index) appends it and returns the new
// number of external references, which is its file ID. (0, 0) for ID 0, an ID of no stored object, or when the
// reference cannot be added (a result below 1).
void InstanceIDToReference(const Remapper& remapper, int instanceID, FileReferenceTable& globalToLocal,
                           FileReferenceTable& localToGlobal, const std::function<int(int)>& addExternalReference,
                           int& fileID, int64_t& pathID);
