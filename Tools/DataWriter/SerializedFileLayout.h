#pragma once

// The stored layout of serialized files as the writer lays it out: every number the layout depends on, in one
// place, so that the reader's own layout header can take its place.
#include <cstdint>

namespace SerializedFileLayout {
// Header: metadata size, file size, format version and data offset (four big-endian uint32 whatever the byte
// order of the rest), then the byte-order byte (from version 9) and 3 reserved bytes.
constexpr uint32_t kHeaderSize = 20;
constexpr uint32_t kHeaderByteOrderOffset = 16;

constexpr uint32_t kOldestVersion = 2;
constexpr uint32_t kNewestVersion = 15;

// From this version the metadata follows the header and the header carries a data offset and the byte order;
// before it the metadata block sits at the end of the file and begins with the byte-order byte.
constexpr uint32_t kMetadataAfterHeaderVersion = 9;
constexpr uint32_t kExternalGUIDVersion = 5;        // externals carry a GUID and a type; a user string ends it
constexpr uint32_t kExternalTempPathVersion = 6;    // externals begin with an ignored string
constexpr uint32_t kEngineVersionVersion = 7;       // the metadata begins with the engine version string
constexpr uint32_t kBuildTargetVersion = 8;         // then an int32 build target
constexpr uint32_t kScriptTypesVersion = 11;        // script-type list; object rows carry a script index
constexpr uint32_t kTypeTreeFlagVersion = 13;       // type list begins with a has-type-trees byte, types a hash
constexpr uint32_t kLastIgnoredBytesVersion = 13;   // versions 7 to 13: 4 ignored bytes after the type list
constexpr uint32_t kLastClassIDPaddingVersion = 10; // object rows: 2 ignored bytes after the class ID
constexpr uint32_t k64BitPathIDVersion = 14;        // path IDs and script local IDs: aligned int64
constexpr uint32_t kStrippedFlagVersion = 15;       // object rows end with the stripped byte

// Type trees are stored in the flat blob form in version 10 and from 12, in the nested form otherwise.
constexpr bool UsesTypeTreeBlob(uint32_t version)
{
    return version == 10 || version >= 12;
}

constexpr uint32_t kTypeHashSize = 16;
constexpr uint32_t kScriptIDSize = 16;

// Objects start at multiples of this from the start of the file; the data offset at multiples of the second.
constexpr uint32_t kObjectAlignment = 4;
constexpr uint32_t kDataOffsetAlignment = 16;

// What a file without type trees must carry for the player to accept it, and a build target it accepts.
constexpr const char* kEngineVersion = "5.3.5p8";
constexpr int32_t kDefaultBuildTarget = 5;
} // namespace SerializedFileLayout
