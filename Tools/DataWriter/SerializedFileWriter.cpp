#include "Tools/DataWriter/SerializedFileWriter.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/BinaryStreamWriter.h"
#include "Runtime/Serialize/ByteSwap.h"
#include "Runtime/Serialize/FileReferenceMapping.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/TypeTree.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <set>

namespace {
// The data offset is a multiple of this, so objects start at multiples of 4 in the container too.
constexpr size_t kDataOffsetAlignment = 16;

// Metadata bytes in the file's byte order; alignment counts from the start of the metadata.
class MetadataBytes
{
public:
    explicit MetadataBytes(bool swap) : m_Swap(swap) {}

    template <typename T> void Put(T value)
    {
        if (m_Swap)
            SwapEndianBytes(value);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + sizeof(T));
    }
    void PutText(const std::string& text)
    {
        m_Bytes.insert(m_Bytes.end(), text.c_str(), text.c_str() + text.size() + 1);
    }
    void PutZeros(size_t count) { m_Bytes.insert(m_Bytes.end(), count, 0); }
    void PutBytes(const dynamic_array<uint8_t>& bytes) { m_Bytes.insert(m_Bytes.end(), bytes.begin(), bytes.end()); }
    void Align()
    {
        PutZeros((kSerializedObjectAlignment - m_Bytes.size() % kSerializedObjectAlignment) %
                 kSerializedObjectAlignment);
    }

    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
    bool m_Swap;
};

// The nested trees of this version store no meta flags, so they cannot say where a class pads its data.
constexpr uint32_t kVersionTreesWithoutMetaFlags = 3;

bool HasAlignedField(const TypeTree& tree)
{
    for (const TypeTreeNode& node : tree.Nodes())
        if (node.m_MetaFlag & kAlignBytesFlag)
            return true;
    return false;
}

size_t AlignUp(size_t value, size_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

void PutBigEndian32(std::vector<uint8_t>& output, size_t offset, uint32_t value)
{
    for (int index = 0; index < 4; ++index)
        output[offset + static_cast<size_t>(index)] = static_cast<uint8_t>(value >> (24 - 8 * index));
}

bool FitsInt32(int64_t value)
{
    return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}

// References are stored through the process-wide mapping; while a file is written it names this file's objects
// and the mapped objects of other files.
const std::map<int, std::pair<int32_t, int64_t>>* g_WrittenReferences = nullptr;

void WrittenInstanceIDToFileAndPathID(int instanceID, int& fileID, int64_t& pathID)
{
    fileID = 0;
    pathID = 0;
    if (!g_WrittenReferences)
        return;
    auto found = g_WrittenReferences->find(instanceID);
    if (found != g_WrittenReferences->end()) {
        fileID = found->second.first;
        pathID = found->second.second;
    }
}

int NoInstanceID(int, int64_t)
{
    return 0;
}

const FileReferenceMapping kWritingMapping = {&NoInstanceID, &WrittenInstanceIDToFileAndPathID};

// The written file's references for the time of one write.
class WritingMappingScope
{
public:
    explicit WritingMappingScope(const std::map<int, std::pair<int32_t, int64_t>>& references)
        : m_Installed(&kWritingMapping)
    {
        g_WrittenReferences = &references;
    }
    ~WritingMappingScope() { g_WrittenReferences = nullptr; }

private:
    FileReferenceMappingScope m_Installed;
};

struct WrittenObject
{
    int64_t pathID;
    int32_t typeID;
    int32_t classID;
    int16_t scriptTypeIndex;
    bool stripped;
    size_t byteStart; // from the data offset
    dynamic_array<uint8_t> bytes;
};
} // namespace

void SerializedFileWriter::AddObject(Object& object, int64_t pathID, int16_t scriptTypeIndex, bool stripped)
{
    m_Objects.push_back(ObjectEntry{&object, pathID, scriptTypeIndex, stripped});
}

void SerializedFileWriter::AddObjectWithData(Object& object, int64_t pathID, std::vector<uint8_t> data)
{
    m_Objects.push_back(ObjectEntry{&object, pathID, -1, false, true, std::move(data)});
}

void SerializedFileWriter::AddObjectInLayout(Object& object, int64_t pathID, StoredLayout layout)
{
    m_Objects.push_back(ObjectEntry{&object, pathID, -1, false, false, {}, std::move(layout)});
}

void SerializedFileWriter::SetTableClassID(int64_t pathID, int16_t classID)
{
    m_TableClassIDs[pathID] = classID;
}

int16_t SerializedFileWriter::AddScriptType(int32_t localFileIndex, int64_t localID)
{
    m_ScriptTypes.push_back(ScriptType{localFileIndex, localID});
    return static_cast<int16_t>(m_ScriptTypes.size() - 1);
}

int32_t SerializedFileWriter::AddExternal(const ExternalFile& external)
{
    m_Externals.push_back(external);
    return static_cast<int32_t>(m_Externals.size());
}

void SerializedFileWriter::MapExternalObject(int instanceID, int32_t fileID, int64_t pathID)
{
    m_ExternalObjects[instanceID] = std::make_pair(fileID, pathID);
}

bool SerializedFileWriter::Check(std::string& error) const
{
    const uint32_t version = m_Options.version;
    if (version < kOldestWrittenSerializedFileVersion || version > kCurrentSerializedFileVersion) {
        error = "format version " + std::to_string(version) + " is not between " +
                std::to_string(kOldestWrittenSerializedFileVersion) + " and " +
                std::to_string(kCurrentSerializedFileVersion);
        return false;
    }
    std::vector<int64_t> pathIDs;
    for (const ObjectEntry& entry : m_Objects) {
        const int classID = entry.object->GetClassID();
        if (classID < std::numeric_limits<int16_t>::min() || classID > std::numeric_limits<int16_t>::max()) {
            error = "class ID " + std::to_string(classID) + " does not fit the object table";
            return false;
        }
        if (version < kVersion64BitIDs && !FitsInt32(entry.pathID)) {
            error = "path ID " + std::to_string(entry.pathID) + " needs format version 14 or later";
            return false;
        }
        if (entry.scriptTypeIndex < -1 || entry.scriptTypeIndex >= static_cast<int>(m_ScriptTypes.size())) {
            error = "path ID " + std::to_string(entry.pathID) + " names script type " +
                    std::to_string(entry.scriptTypeIndex) + ", which was not added";
            return false;
        }
        pathIDs.push_back(entry.pathID);
    }
    std::sort(pathIDs.begin(), pathIDs.end());
    if (std::adjacent_find(pathIDs.begin(), pathIDs.end()) != pathIDs.end()) {
        error = "path ID " + std::to_string(*std::adjacent_find(pathIDs.begin(), pathIDs.end())) + " is given twice";
        return false;
    }
    if (version <= kLastVersionWithoutScriptTypes && !m_ScriptTypes.empty()) {
        error = "script types need format version 11 or later";
        return false;
    }
    for (const ScriptType& script : m_ScriptTypes) {
        if (script.localFileIndex < 0 || script.localFileIndex > static_cast<int32_t>(m_Externals.size())) {
            error = "a script type names file " + std::to_string(script.localFileIndex) +
                    ", which is neither this "
                    "file (0) nor an external";
            return false;
        }
        if (version < kVersion64BitIDs && !FitsInt32(script.localID)) {
            error = "script local ID " + std::to_string(script.localID) + " needs format version 14 or later";
            return false;
        }
    }
    return true;
}

int32_t SerializedFileWriter::TypeIDOf(const ObjectEntry& entry, int32_t classID) const
{
    const bool ownType = m_Options.typeTrees && m_Options.version > kLastVersionWithoutScriptTypes &&
                         entry.scriptTypeIndex >= 0 && entry.object->IsScriptBehaviour();
    return ownType ? -1 - entry.scriptTypeIndex : classID;
}

bool SerializedFileWriter::Write(std::vector<uint8_t>& output, std::string& error) const
{
    output.clear();
    if (!Check(error))
        return false;
    const uint32_t version = m_Options.version;
    const bool swap = m_Options.bigEndian;
    const uint32_t flags = m_Options.transferFlags | kSerializedFileRefs | (swap ? uint32_t(kSwapByteOrder) : 0u);

    // Object data, in ascending path ID order, each from its class's routine.
    std::map<int, std::pair<int32_t, int64_t>> references = m_ExternalObjects;
    for (const ObjectEntry& entry : m_Objects)
        references[entry.object->GetInstanceID()] = std::make_pair(0, entry.pathID);
    std::vector<const ObjectEntry*> ordered;
    for (const ObjectEntry& entry : m_Objects)
        ordered.push_back(&entry);
    std::sort(ordered.begin(), ordered.end(),
              [](const ObjectEntry* a, const ObjectEntry* b) { return a->pathID < b->pathID; });

    // Before version 9 the data offset is 0 and objects follow the header.
    const bool metadataAfterHeader = version >= kVersionMetadataAfterHeader;
    size_t position = metadataAfterHeader ? 0 : kSerializedFileHeaderSize;
    std::vector<WrittenObject> objects;
    std::map<int32_t, std::unique_ptr<TypeTree>> trees;
    // Types whose listed tree is an older layout given with an object.
    std::set<int32_t> olderLayouts;
    {
        WritingMappingScope mapping(references);
        for (const ObjectEntry* entry : ordered) {
            const int32_t classID = entry->object->GetClassID();
            WrittenObject written{entry->pathID,
                                  TypeIDOf(*entry, classID),
                                  classID,
                                  entry->scriptTypeIndex,
                                  entry->stripped,
                                  0,
                                  dynamic_array<uint8_t>(kMemSerialization)};
            const bool olderLayout = entry->layout.tree != nullptr;
            if (olderLayout && !m_Options.typeTrees) {
                error = "path ID " + std::to_string(entry->pathID) +
                        " is stored in an older layout of its class, which needs type trees";
                return false;
            }
            if (entry->hasData) {
                if (swap) {
                    error = "the data of path ID " + std::to_string(entry->pathID) +
                            " is given as stored bytes, which a big-endian file cannot take";
                    return false;
                }
                written.bytes.assign(entry->data.data(), entry->data.data() + entry->data.size());
            } else {
                MemoryCacheWriter cache(written.bytes);
                BinaryStreamWriter writer(flags, entry->object->GetMemoryLabel());
                writer.SetCacheWriter(cache);
                entry->object->VirtualTransferWrite(writer);
                if (!writer.CompleteWriting() || (olderLayout && !entry->layout.fromCurrent(written.bytes))) {
                    error = "the data of path ID " + std::to_string(entry->pathID) + " could not be written";
                    return false;
                }
            }
            position = AlignUp(position, kSerializedObjectAlignment);
            written.byteStart = position;
            position += written.bytes.size();
            // Objects of one type share its stored tree, which must then fit each; a script's layout is known
            // only from the bound object, so script components are checked against the tree listed first.
            const auto listed = trees.find(written.typeID);
            const bool ownLayout = olderLayout || olderLayouts.count(written.typeID) != 0;
            if (m_Options.typeTrees && (listed == trees.end() || entry->object->IsScriptBehaviour() || ownLayout)) {
                auto tree = std::make_unique<TypeTree>();
                if (olderLayout)
                    *tree = *entry->layout.tree;
                else
                    GenerateTypeTree(*entry->object, *tree, flags & ~kSwapByteOrder);
                if (listed != trees.end() && ownLayout) {
                    if (!TypeTreesEqual(TypeTreeIterator(tree.get(), 0), TypeTreeIterator(listed->second.get(), 0))) {
                        error = "path ID " + std::to_string(entry->pathID) +
                                " stores another layout than the objects before it of its class";
                        return false;
                    }
                } else if (listed != trees.end()) {
                    if (!TypeTreesEqual(TypeTreeIterator(tree.get(), 0), TypeTreeIterator(listed->second.get(), 0))) {
                        error = "path ID " + std::to_string(entry->pathID) +
                                " stores another layout than the script components before it of its type; give "
                                "each script its own script type";
                        return false;
                    }
                } else if (version == kVersionTreesWithoutMetaFlags && HasAlignedField(*tree)) {
                    error = "class " + std::to_string(written.classID) +
                            " pads its data, which format version 3 trees cannot store";
                    return false;
                } else {
                    if (olderLayout)
                        olderLayouts.insert(written.typeID);
                    trees.emplace(written.typeID, std::move(tree));
                }
            }
            objects.push_back(std::move(written));
        }
    }
    const size_t objectAreaEnd = position;
    // Types without objects are not listed.
    std::map<int32_t, const TypeTree*> types;
    for (const WrittenObject& object : objects)
        types[object.typeID] = m_Options.typeTrees ? trees[object.typeID].get() : nullptr;

    MetadataBytes meta(swap);
    if (version >= kVersionEngineVersionString)
        meta.PutText(m_Options.engineVersion);
    if (version >= kVersionBuildTarget)
        meta.Put(m_Options.buildTarget);
    const bool listTypes = version >= kVersionTypeTreeFlag || m_Options.typeTrees;
    if (version >= kVersionTypeTreeFlag)
        meta.Put(static_cast<uint8_t>(m_Options.typeTrees ? 1 : 0));
    meta.Put(static_cast<int32_t>(listTypes ? types.size() : 0));
    for (const auto& [typeID, tree] : types) {
        if (!listTypes)
            break;
        meta.Put(typeID);
        if (version >= kVersionTypeTreeFlag) {
            if (typeID < 0)
                meta.PutZeros(sizeof(Hash128));
            meta.PutZeros(sizeof(Hash128));
        }
        if (tree) {
            dynamic_array<uint8_t> stored(kMemSerialization);
            if (UsesTypeTreeBlob(version))
                WriteTypeTreeBlob(*tree, stored, swap);
            else
                WriteTypeTreeNested(*tree, stored, static_cast<int>(version), swap);
            meta.PutBytes(stored);
        }
    }
    if (HasIgnoredBytesAfterTypes(version))
        meta.PutZeros(4);

    meta.Put(static_cast<int32_t>(objects.size()));
    for (const WrittenObject& object : objects) {
        if (version >= kVersion64BitIDs) {
            meta.Align();
            meta.Put(object.pathID);
        } else {
            meta.Put(static_cast<int32_t>(object.pathID));
        }
        meta.Put(static_cast<uint32_t>(object.byteStart));
        meta.Put(static_cast<uint32_t>(object.bytes.size()));
        meta.Put(object.typeID);
        const auto tableClass = m_TableClassIDs.find(object.pathID);
        meta.Put(tableClass != m_TableClassIDs.end() ? tableClass->second : static_cast<int16_t>(object.classID));
        if (version <= kLastVersionWithoutScriptTypes)
            meta.PutZeros(2);
        else
            meta.Put(object.scriptTypeIndex);
        if (version >= kVersionStrippedObjects)
            meta.Put(static_cast<uint8_t>(object.stripped ? 1 : 0));
    }
    if (version > kLastVersionWithoutScriptTypes) {
        meta.Put(static_cast<int32_t>(m_ScriptTypes.size()));
        for (const ScriptType& script : m_ScriptTypes) {
            meta.Put(script.localFileIndex);
            if (version >= kVersion64BitIDs) {
                meta.Align();
                meta.Put(script.localID);
            } else {
                meta.Put(static_cast<int32_t>(script.localID));
            }
        }
    }
    meta.Put(static_cast<int32_t>(m_Externals.size()));
    for (const ExternalFile& external : m_Externals) {
        if (version >= kVersionExternalLeadingString)
            meta.PutText("");
        if (version >= kVersionExternalGUIDs) {
            for (uint32_t word : external.guid)
                meta.Put(word);
            meta.Put(external.type);
        }
        meta.PutText(external.path);
    }
    if (version >= kVersionExternalGUIDs)
        meta.PutText("");

    // Header, metadata and objects; before version 9 the metadata block (byte order first) ends the file.
    const std::vector<uint8_t>& metadata = meta.Bytes();
    size_t metadataSize, dataOffset, fileSize, metadataStart;
    if (metadataAfterHeader) {
        metadataSize = metadata.size();
        metadataStart = kSerializedFileHeaderSize;
        dataOffset = AlignUp(kSerializedFileHeaderSize + metadataSize, kDataOffsetAlignment);
        fileSize = dataOffset + objectAreaEnd;
    } else {
        metadataSize = metadata.size() + 1;
        metadataStart = objectAreaEnd;
        dataOffset = 0;
        fileSize = objectAreaEnd + metadataSize;
    }
    if (fileSize >= std::numeric_limits<uint32_t>::max()) {
        error = "the file would need " + std::to_string(fileSize) + " bytes; sizes are stored in 32 bits";
        return false;
    }
    output.assign(fileSize, 0);
    PutBigEndian32(output, 0, static_cast<uint32_t>(metadataSize));
    PutBigEndian32(output, 4, static_cast<uint32_t>(fileSize));
    PutBigEndian32(output, 8, version);
    PutBigEndian32(output, 12, static_cast<uint32_t>(dataOffset));
    if (metadataAfterHeader) {
        output[kHeaderByteOrderOffset] = swap ? kBigEndianFile : kLittleEndianFile;
        std::copy(metadata.begin(), metadata.end(), output.begin() + static_cast<std::ptrdiff_t>(metadataStart));
    } else {
        output[metadataStart] = swap ? kBigEndianFile : kLittleEndianFile;
        std::copy(metadata.begin(), metadata.end(), output.begin() + static_cast<std::ptrdiff_t>(metadataStart + 1));
    }
    for (const WrittenObject& object : objects)
        std::copy(object.bytes.begin(), object.bytes.end(),
                  output.begin() + static_cast<std::ptrdiff_t>(dataOffset + object.byteStart));
    return true;
}

bool WriteBytesToFile(const std::vector<uint8_t>& bytes, const std::string& path, std::string& error)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot open \"" + path + "\" for writing: " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        error = "cannot write \"" + path + "\"";
        return false;
    }
    return true;
}
