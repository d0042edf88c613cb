#pragma once

#include "Runtime/Serialize/SerializedFileFormat.h"
#include "Runtime/Serialize/Tests/Support/ByteBuilder.h"
#include "Runtime/Serialize/TypeTree.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Serialized files written byte by byte, for broken files the data writer refuses to make: header fields,
// object ranges and counts can be replaced, and type IDs need not match class IDs.
struct StoredType
{
    int32_t classID;
    const TypeTree* tree = nullptr;
};

struct StoredObject
{
    int64_t pathID;
    int32_t typeID;
    int16_t classID;
    std::vector<uint8_t> data;
    int16_t scriptTypeIndex = -1;
    uint8_t stripped = 0;
    // Replace what the builder would store, for broken files.
    std::optional<uint32_t> byteStart;
    std::optional<uint32_t> byteSize;
};

struct StoredExternal
{
    std::string path;
    uint32_t guid[4] = {};
    int32_t type = 0;
};

struct StoredScriptType
{
    int32_t localFileIndex;
    int64_t localID;
};

struct SerializedFileBuilder
{
    uint32_t version = kCurrentSerializedFileVersion;
    bool bigEndian = false;
    bool withTrees = false;
    std::string engineVersion = kExpectedEngineVersion;
    int32_t buildTarget = 5;
    std::vector<StoredType> types;
    std::vector<StoredObject> objects;
    std::vector<StoredScriptType> scriptTypes;
    std::vector<StoredExternal> externals;
    // Header fields to store instead of the true ones.
    std::optional<uint32_t> headerVersion;
    std::optional<uint32_t> metadataSize;
    std::optional<uint32_t> fileSize;
    std::optional<int32_t> objectCount;

    // Where each object's path ID begins, counted from the start of the metadata (filled by Build).
    mutable std::vector<size_t> pathIDPositions;

    std::vector<uint8_t> Metadata(const std::vector<uint32_t>& byteStarts) const
    {
        ByteBuilder out{bigEndian, {}};
        if (version >= kVersionEngineVersionString)
            out.Text(engineVersion.c_str(), true);
        if (version >= kVersionBuildTarget)
            out.Put<int32_t>(buildTarget);
        const bool hashes = version >= kVersionTypeTreeFlag;
        if (hashes)
            out.Put<uint8_t>(withTrees ? 1 : 0);
        const bool writeTypes = hashes || withTrees;
        out.Put<int32_t>(writeTypes ? static_cast<int32_t>(types.size()) : 0);
        for (const StoredType& type : writeTypes ? types : std::vector<StoredType>{}) {
            out.Put<int32_t>(type.classID);
            if (hashes) {
                if (type.classID < 0)
                    out.bytes.insert(out.bytes.end(), 16, 0x5C);
                out.bytes.insert(out.bytes.end(), 16, 0xA7);
            }
            if (withTrees)
                PutTree(out, *type.tree);
        }
        if (HasIgnoredBytesAfterTypes(version))
            out.Put<uint32_t>(0xDEADBEEF);
        out.Put<int32_t>(objectCount ? *objectCount : static_cast<int32_t>(objects.size()));
        pathIDPositions.clear();
        for (size_t index = 0; index < objects.size(); ++index) {
            const StoredObject& object = objects[index];
            if (version >= kVersion64BitIDs) {
                out.Pad();
                pathIDPositions.push_back(out.bytes.size());
                out.Put<int64_t>(object.pathID);
            } else {
                pathIDPositions.push_back(out.bytes.size());
                out.Put<int32_t>(static_cast<int32_t>(object.pathID));
            }
            out.Put<uint32_t>(object.byteStart ? *object.byteStart : byteStarts[index]);
            out.Put<uint32_t>(object.byteSize ? *object.byteSize : static_cast<uint32_t>(object.data.size()));
            out.Put<int32_t>(object.typeID).Put<int16_t>(object.classID);
            if (version > kLastVersionWithoutScriptTypes)
                out.Put<int16_t>(object.scriptTypeIndex);
            else
                out.Put<int16_t>(0x7777);
            if (version >= kVersionStrippedObjects)
                out.Put<uint8_t>(object.stripped);
        }
        if (version > kLastVersionWithoutScriptTypes) {
            out.Put<int32_t>(static_cast<int32_t>(scriptTypes.size()));
            for (const StoredScriptType& script : scriptTypes) {
                out.Put<int32_t>(script.localFileIndex);
                if (version >= kVersion64BitIDs)
                    out.Pad().Put<int64_t>(script.localID);
                else
                    out.Put<int32_t>(static_cast<int32_t>(script.localID));
            }
        }
        out.Put<int32_t>(static_cast<int32_t>(externals.size()));
        for (const StoredExternal& external : externals) {
            if (version >= kVersionExternalLeadingString)
                out.Text("", true);
            if (version >= kVersionExternalGUIDs) {
                for (uint32_t word : external.guid)
                    out.Put<uint32_t>(word);
                out.Put<int32_t>(external.type);
            }
            out.Text(external.path.c_str(), true);
        }
        if (version >= kVersionExternalGUIDs)
            out.Text("user information", true);
        return out.bytes;
    }

    void PutTree(ByteBuilder& out, const TypeTree& tree) const
    {
        dynamic_array<uint8_t> stored;
        if (UsesTypeTreeBlob(version))
            WriteTypeTreeBlob(tree, stored, bigEndian);
        else
            WriteTypeTreeNested(tree, stored, static_cast<int>(version), bigEndian);
        out.bytes.insert(out.bytes.end(), stored.begin(), stored.end());
    }

    // Objects start at multiples of 4; in version 9 and above after the metadata, below at the header's end
    // with the metadata block last.
    std::vector<uint8_t> Build() const
    {
        const bool metadataFirst = version >= kVersionMetadataAfterHeader;
        std::vector<uint32_t> byteStarts;
        std::vector<uint8_t> data;
        const uint32_t firstObject = metadataFirst ? 0 : kSerializedFileHeaderSize;
        for (const StoredObject& object : objects) {
            while (data.size() % 4 != 0)
                data.push_back(0);
            byteStarts.push_back(firstObject + static_cast<uint32_t>(data.size()));
            data.insert(data.end(), object.data.begin(), object.data.end());
        }
        std::vector<uint8_t> metadata = Metadata(byteStarts);
        std::vector<uint8_t> file(kSerializedFileHeaderSize, 0);
        uint32_t dataOffset = 0;
        if (metadataFirst) {
            file.insert(file.end(), metadata.begin(), metadata.end());
            while (file.size() % 16 != 0)
                file.push_back(0);
            dataOffset = static_cast<uint32_t>(file.size());
            file.insert(file.end(), data.begin(), data.end());
            file[kHeaderByteOrderOffset] = bigEndian ? kBigEndianFile : kLittleEndianFile;
        } else {
            file.insert(file.end(), data.begin(), data.end());
            file.push_back(bigEndian ? kBigEndianFile : kLittleEndianFile);
            file.insert(file.end(), metadata.begin(), metadata.end());
        }
        const uint32_t storedMetadataSize = static_cast<uint32_t>(metadata.size() + (metadataFirst ? 0 : 1));
        PutBigEndian(file, 0, metadataSize ? *metadataSize : storedMetadataSize);
        PutBigEndian(file, 4, fileSize ? *fileSize : static_cast<uint32_t>(file.size()));
        PutBigEndian(file, 8, headerVersion ? *headerVersion : version);
        PutBigEndian(file, 12, dataOffset);
        return file;
    }

    static void PutBigEndian(std::vector<uint8_t>& file, size_t offset, uint32_t value)
    {
        for (int index = 0; index < 4; ++index)
            file[offset + index] = static_cast<uint8_t>(value >> (24 - 8 * index));
    }
};

// The stored form of a FlagAsset: m_Name, padding, m_Enabled, padding, m_Count.
inline std::vector<uint8_t> FlagAssetBytes(const char* name, bool enabled, int32_t count, bool bigEndian)
{
    ByteBuilder out{bigEndian, {}};
    out.Put<int32_t>(static_cast<int32_t>(std::strlen(name))).Text(name, false).Pad();
    out.Put<uint8_t>(enabled ? 1 : 0).Pad();
    out.Put<int32_t>(count);
    return out.bytes;
}
