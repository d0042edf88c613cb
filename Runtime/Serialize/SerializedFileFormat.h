#pragma once

#include "Runtime/Serialize/ClassIDs.h"

#include "Runtime/Foundation/Hash/Hash128.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

class TypeTree;

// The stored layout of serialized files: the 20-byte header, the metadata (engine version, build target, the
// types with their trees, the object table, script types, externals) and the objects' data. The reader
// (AssetFile) and the data writer both follow the constants and records here.

// Header. The four integers are big-endian whatever the byte order of the rest.
struct SerializedFileHeader
{
    uint32_t metadataSize; // version 8 and below: including the byte-order byte at its start
    uint32_t fileSize;
    uint32_t version;
    uint32_t dataOffset; // version 9 and above
    uint8_t byteOrder;   // version 9 and above: 0 little-endian, 1 big-endian
    uint8_t reserved[3];
};

constexpr size_t kSerializedFileHeaderSize = 20;
constexpr size_t kHeaderByteOrderOffset = 16;
constexpr uint32_t kInvalidMetadataSize = 0xFFFFFFFFu;
constexpr uint32_t kInvalidFileSize = 0xFFFFFFFFu;
constexpr uint8_t kLittleEndianFile = 0;
constexpr uint8_t kBigEndianFile = 1;
// Metadata alignment counts in multiples of this from the metadata's start; the binary readers pad to it
// from the start of the container, so objects start at such positions.
constexpr size_t kSerializedObjectAlignment = 4;

// Format versions and the version from which each part of the layout applies.
enum SerializedFileVersion : uint32_t
{
    kUnreadableSerializedFileVersion = 1,
    // The externals carry a GUID and a type, and a user-information string follows them.
    kVersionExternalGUIDs = 5,
    // Each external starts with a string that the reader ignores.
    kVersionExternalLeadingString = 6,
    // The metadata starts with the engine version string; 4 ignored bytes follow the type list (up to 13).
    kVersionEngineVersionString = 7,
    kVersionBuildTarget = 8,
    // Metadata right after the header, byte order in the header, objects from the data offset.
    kVersionMetadataAfterHeader = 9,
    // Up to this version the files store no script-type list; object rows carry 2 ignored bytes instead of
    // the script-type index, and the script types are taken from the behaviours' data.
    kLastVersionWithoutScriptTypes = 10,
    // The only version from 10 on that stores type trees in the nested form.
    kVersionNestedTypeTrees = 11,
    // Type list with the has-type-trees byte, script IDs and type hashes; the last version with the 4
    // ignored bytes after the type list.
    kVersionTypeTreeFlag = 13,
    // 64-bit path and local IDs, each aligned to 4 from the start of the metadata.
    kVersion64BitIDs = 14,
    // Object rows end with the stripped byte.
    kVersionStrippedObjects = 15,
    kCurrentSerializedFileVersion = 15,
};

// The blob form for versions 10 and 12 and above, the nested form for version 11 and below 10.
inline bool UsesTypeTreeBlob(uint32_t version)
{
    return version == kLastVersionWithoutScriptTypes || version > kVersionNestedTypeTrees;
}
inline bool HasIgnoredBytesAfterTypes(uint32_t version)
{
    return version >= kVersionEngineVersionString && version <= kVersionTypeTreeFlag;
}

// Bytes of one object row before any alignment: path ID, byte start, byte size, type ID, class ID, script
// type index (or 2 ignored bytes), stripped byte.
inline size_t ObjectRowSize(uint32_t version)
{
    const size_t pathID = version >= kVersion64BitIDs ? 8 : 4;
    return pathID + 4 + 4 + 4 + 2 + 2 + (version >= kVersionStrippedObjects ? 1 : 0);
}
inline size_t ScriptTypeRowSize(uint32_t version)
{
    return 4 + (version >= kVersion64BitIDs ? 8 : 4);
}

// The engine version that files without type trees must carry: the text alone, or any first line followed
// by a line feed and this layout revision.
constexpr const char* kExpectedEngineVersion = "5.3.5p8";
constexpr const char* kExpectedLayoutRevision = "2";

// Build targets whose files this player reads.
constexpr int32_t kAcceptedBuildTargets[] = {2, 3, 4, 5, 6, 7, 14, 17, 19, 21, 24, 25, 27};
constexpr int32_t kBuildTargetNotRead = -2;

inline bool IsAcceptedBuildTarget(int32_t target)
{
    for (int32_t accepted : kAcceptedBuildTargets)
        if (accepted == target)
            return true;
    return false;
}

// Stored class IDs that name a class under another ID now.
struct ClassIDFixup
{
    int16_t stored;
    int16_t current;
};
constexpr ClassIDFixup kClassIDFixups[] = {{241, 240}, {243, 273}, {245, 272}, {1012, 1011}};

// A behaviour whose script is the built-in resources' object 12000 is read as this class.
constexpr int kBuiltinScriptBehaviourClassID = 218;
constexpr int64_t kBuiltinBehaviourScriptLocalID = 12000;
// The built-in resources as an external: GUID words, or the path.
constexpr uint32_t kBuiltinResourcesGUID[4] = {0, 0, 14, 0};
constexpr const char* kBuiltinResourcesPath = "library/orbel default resources";

// Texts of the metadata stop at its end and may not be longer than this.
constexpr size_t kMaxMetadataStringLength = 4096;

// One row of the object table in memory.
struct SerializedObjectEntry
{
    int64_t pathID;
    uint32_t byteStart; // the data offset already added
    uint32_t byteSize;
    int32_t typeID; // key into the type list: the class ID, negative for script types
    int16_t classID;
    int16_t scriptTypeIndex; // -1 when none
    uint8_t stripped;
};

// Layout states of a type entry.
constexpr int kLayoutNotCompared = -1;
constexpr int kLayoutEqual = 0;
constexpr int kLayoutDifferent = 1;

// One entry of the type list; the tree is owned (label "TypeTree") or null.
struct SerializedTypeEntry
{
    int32_t classID = 0;
    Hash128 scriptID;
    Hash128 typeHash;
    TypeTree* tree = nullptr;
    int32_t layoutState = kLayoutNotCompared;
};

// A script type: an object of a file (0 this one, else the number of an external counted from 1).
struct ScriptTypeReference
{
    int32_t localFileIndex = -1;
    int64_t localID = 0;

    bool operator==(const ScriptTypeReference& other) const
    {
        return localFileIndex == other.localFileIndex && localID == other.localID;
    }
};

// A reference to another serialized file.
struct ExternalReference
{
    EngineString path;
    int32_t type = 0;
    uint32_t guid[4] = {};

    bool IsBuiltinResources() const
    {
        return std::memcmp(guid, kBuiltinResourcesGUID, sizeof(guid)) == 0 || path == kBuiltinResourcesPath;
    }
};
