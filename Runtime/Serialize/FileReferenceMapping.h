#pragma once

#include <cstddef>
#include <cstdint>

class Object;

// The mapping between instance IDs and stored references (m_FileID, m_PathID) of the file being read or
// written. The asset file manager installs it; until then every stored reference reads as instance ID 0 and
// every instance ID is written as (0, 0).
struct FileReferenceMapping
{
    int (*fileAndPathIDToInstanceID)(int fileID, int64_t pathID);
    void (*instanceIDToFileAndPathID)(int instanceID, int& fileID, int64_t& pathID);
    // The object a reference read with kLoadModeOne stands for: created unread when it is not loaded yet, so a
    // read never loads another object synchronously. May be null (references then resolve as usual).
    Object* (*findOrCreateUnread)(int instanceID);
    // fileAndPathIDToInstanceID for each of count references in turn, with the same results; may be null.
    void (*fileAndPathIDsToInstanceIDs)(const int32_t* fileIDs, const int64_t* pathIDs, size_t count, int* instanceIDs);
};

// Header-only so that the reference transfers of every class need no link-time dependency on this library.
inline const FileReferenceMapping*& InstalledFileReferenceMapping()
{
    static const FileReferenceMapping* mapping = nullptr;
    return mapping;
}

inline void SetFileReferenceMapping(const FileReferenceMapping* mapping)
{
    InstalledFileReferenceMapping() = mapping;
}

inline int FileAndPathIDToInstanceID(int fileID, int64_t pathID)
{
    const FileReferenceMapping* mapping = InstalledFileReferenceMapping();
    return mapping ? mapping->fileAndPathIDToInstanceID(fileID, pathID) : 0;
}

// A stored array of references mapped in one call when the mapping can (one lock and one sorted pass for the
// whole array), else one by one.
inline void FileAndPathIDsToInstanceIDs(const int32_t* fileIDs, const int64_t* pathIDs, size_t count, int* instanceIDs)
{
    const FileReferenceMapping* mapping = InstalledFileReferenceMapping();
    if (mapping && mapping->fileAndPathIDsToInstanceIDs) {
        mapping->fileAndPathIDsToInstanceIDs(fileIDs, pathIDs, count, instanceIDs);
        return;
    }
    for (size_t at = 0; at < count; ++at)
        instanceIDs[at] = mapping ? mapping->fileAndPathIDToInstanceID(fileIDs[at], pathIDs[at]) : 0;
}

inline void InstanceIDToFileAndPathID(int instanceID, int& fileID, int64_t& pathID)
{
    fileID = 0;
    pathID = 0;
    if (const FileReferenceMapping* mapping = InstalledFileReferenceMapping())
        mapping->instanceIDToFileAndPathID(instanceID, fileID, pathID);
}

// False when no mapping, or one without the hook, is installed.
inline bool HasFindOrCreateUnread()
{
    const FileReferenceMapping* mapping = InstalledFileReferenceMapping();
    return mapping && mapping->findOrCreateUnread;
}

inline Object* FindOrCreateUnreadObject(int instanceID)
{
    const FileReferenceMapping* mapping = InstalledFileReferenceMapping();
    return instanceID != 0 && mapping && mapping->findOrCreateUnread ? mapping->findOrCreateUnread(instanceID)
                                                                     : nullptr;
}

// Installs a mapping for a scope and puts back the one it replaced.
class FileReferenceMappingScope
{
public:
    explicit FileReferenceMappingScope(const FileReferenceMapping* mapping)
        : m_Previous(InstalledFileReferenceMapping())
    {
        SetFileReferenceMapping(mapping);
    }
    ~FileReferenceMappingScope() { SetFileReferenceMapping(m_Previous); }
    FileReferenceMappingScope(const FileReferenceMappingScope&) = delete;
    FileReferenceMappingScope& operator=(const FileReferenceMappingScope&) = delete;

private:
    const FileReferenceMapping* m_Previous;
};
