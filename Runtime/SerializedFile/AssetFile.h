#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Serialize/BufferedCacheReader.h"
#include "Runtime/Serialize/SerializedFileFormat.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>

class CacheReaderBase;
class Object;
class ResourceImage;
class TypeTree;

// Results of AssetFile::Open.
enum AssetFileOpenResult : int
{
    kAssetFileOpenFailed = -1,
    kAssetFileOpened = 0,
    kAssetFileTooNew = 1,
};

// One opened serialized file: its block cache, its parsed metadata, and reading single objects into live
// engine objects in binary when the stored layout of their class is the current one, through the type-tree
// reader when it is not. Shared by reference count; the last Release destroys it.
class AssetFile
{
public:
    using TypeMap = std::map<int32_t, SerializedTypeEntry, std::less<int32_t>,
                             stl_allocator<std::pair<const int32_t, SerializedTypeEntry>, kMemSerialization>>;
    // Appending keeps every earlier entry where it is.
    using ExternalArray = std::deque<ExternalReference, stl_allocator<ExternalReference, kMemSerialization>>;
    using PathIDArray = dynamic_array<int64_t>;

    static constexpr int64_t kWholeContainer = -1;

    // Made with a reference count of 1 (label "Serialization").
    static AssetFile* Create();
    void Retain();
    void Release();

    // Opens the serialized file at baseOffset of the file at path, read through a file cache of the given
    // block size; availableLength bounds the readable part of the container (its length when -1). The
    // resource images ("resG", "res", "resS") are handed to the binary readers of little-endian files.
    int Open(const char* path, ResourceImage* const resourceImages[BufferedCacheReader::kResourceImageCount],
             size_t cacheBlockSize, uint32_t flags, uint64_t baseOffset = 0, int64_t availableLength = kWholeContainer);
    // The same over any block cache, which the file takes over (it must come from NewWithLabel with
    // kMemFile); tests and fuzzing open files from bytes this way.
    int Open(CacheReaderBase* cache, ResourceImage* const resourceImages[BufferedCacheReader::kResourceImageCount],
             uint32_t flags, uint64_t baseOffset = 0, int64_t availableLength = kWholeContainer);

    bool IsAvailable(int64_t pathID) const;
    // The object's row, null for a path ID the file does not hold. A loader finds it once and passes it to
    // the calls below that take a row (it must be one of this file's rows).
    const SerializedObjectEntry* FindObject(int64_t pathID) const;
    // The stored class of an object; 0 for a path ID the file does not hold.
    int GetClassID(int64_t pathID) const;
    // The script reference is (-1, 0) when the object has no script type.
    bool GetObjectInfo(int64_t pathID, int& classID, ScriptTypeReference& script, int& memoryLabel) const;
    void GetObjectInfo(const SerializedObjectEntry& entry, int& classID, ScriptTypeReference& script,
                       int& memoryLabel) const;
    int64_t GetHighestPathID() const;
    // Every object whose class this player can produce.
    void GetAllObjectIDs(PathIDArray& pathIDs) const;
    void AddExternalReference(const ExternalReference& reference);

    // Fills the object from its stored data. Nothing happens for a path ID the file does not hold.
    // storedTree receives the stored tree of its type (null without one); usedTypeTreeReader tells whether
    // the stored layout differed from the current one.
    void ReadObject(int64_t pathID, int loadMode, bool persistent, const TypeTree** storedTree,
                    bool* usedTypeTreeReader, Object& object);
    void ReadObject(const SerializedObjectEntry& entry, int loadMode, bool persistent, const TypeTree** storedTree,
                    bool* usedTypeTreeReader, Object& object);

    uint32_t GetVersion() const { return m_Version; }
    bool IsBigEndian() const { return m_BigEndian; }
    bool HasTypeTrees() const { return m_HasTypeTrees; }
    int32_t GetBuildTarget() const { return m_BuildTarget; }
    uint32_t GetFlags() const { return m_Flags; }
    const EngineString& GetEngineVersion() const { return m_EngineVersion; }
    const TypeMap& GetTypes() const { return m_Types; }
    const dynamic_array<SerializedObjectEntry>& GetObjects() const { return m_Objects; }
    const dynamic_array<ScriptTypeReference>& GetScriptTypes() const { return m_ScriptTypes; }
    const ExternalArray& GetExternals() const { return m_Externals; }
    int GetObjectMemoryLabel() const { return m_ObjectMemoryLabel; }
    void SetObjectMemoryLabel(int label) { m_ObjectMemoryLabel = label; }

private:
    AssetFile();
    ~AssetFile();
    AssetFile(const AssetFile&) = delete;
    AssetFile& operator=(const AssetFile&) = delete;

    int OpenWithCache(uint32_t flags, uint64_t baseOffset, int64_t availableLength,
                      ResourceImage* const resourceImages[BufferedCacheReader::kResourceImageCount]);
    bool ExtractScriptTypes();
    void FixClassIDs();
    void Clear();
    SerializedTypeEntry& FindOrCreateType(int32_t typeID);
    void CompareLayoutOnce(SerializedTypeEntry& type, const SerializedObjectEntry& entry, Object& object);
    void ReportMismatch(const SerializedObjectEntry& entry, size_t bytesRead, Object& object) const;

    friend class SerializedFileParser;

    TypeMap m_Types;
    uint64_t m_BaseOffset = 0;
    uint64_t m_AvailableEnd = 0;
    dynamic_array<SerializedObjectEntry> m_Objects;
    bool m_BigEndian = false;
    uint32_t m_Flags = 0;
    uint32_t m_Version = 0;
    bool m_HasTypeTrees = false;
    int32_t m_BuildTarget = kBuildTargetNotRead;
    int m_ObjectMemoryLabel;
    EngineString m_EngineVersion;
    dynamic_array<ScriptTypeReference> m_ScriptTypes;
    ExternalArray m_Externals;
    CacheReaderBase* m_Cache = nullptr;
    // Borrowed: the asset file manager owns the images of its files.
    ResourceImage* m_ResourceImages[BufferedCacheReader::kResourceImageCount] = {};
    std::atomic<int> m_ReferenceCount{1};
};
