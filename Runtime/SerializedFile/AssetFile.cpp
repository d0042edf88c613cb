#include "Runtime/SerializedFile/AssetFile.h"

#include "Runtime/Files/FileCacheReader.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectScripting.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/BinaryStreamReader.h"
#include "Runtime/Serialize/ByteSwap.h"
#include "Runtime/Serialize/SwappedBinaryStreamReader.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeReader.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr uint32_t kFileFlagsAlwaysSet = 0x100;
constexpr int kAllHideFlags = 0x3F;

void FreeTree(TypeTree* tree)
{
    DeleteWithLabel(tree, kMemTypeTree);
}

uint32_t ReadBigEndian32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
}
} // namespace

// Reads the metadata block in the file's byte order. Every count is held against the bytes left before its
// rows are read, texts stop at the end and are capped, and any read past the end fails the parse.
class SerializedFileParser
{
public:
    SerializedFileParser(AssetFile& file, const dynamic_array<uint8_t>& metadata)
        : m_File(file), m_Data(metadata.data()), m_Size(metadata.size()), m_Swap(file.m_BigEndian)
    {
    }

    bool Parse(uint64_t dataOffset, uint64_t objectAreaEnd)
    {
        const uint32_t version = m_File.m_Version;
        if (version >= kVersionEngineVersionString && !ReadString(m_File.m_EngineVersion))
            return false;
        if (version >= kVersionBuildTarget)
            m_File.m_BuildTarget = Read<int32_t>();
        if (!ReadTypes())
            return false;
        if (HasIgnoredBytesAfterTypes(version))
            Skip(4);
        if (!ReadObjects(dataOffset, objectAreaEnd))
            return false;
        if (version > kLastVersionWithoutScriptTypes && !ReadScriptTypes())
            return false;
        if (!ReadExternals())
            return false;
        EngineString userInformation;
        if (version >= kVersionExternalGUIDs && !ReadString(userInformation))
            return false;
        return !m_Failed;
    }

private:
    size_t BytesLeft() const { return m_Failed ? 0 : m_Size - m_Position; }

    template <typename T> T Read()
    {
        T value{};
        if (BytesLeft() < sizeof(T)) {
            m_Failed = true;
            return value;
        }
        std::memcpy(&value, m_Data + m_Position, sizeof(T));
        m_Position += sizeof(T);
        if (m_Swap)
            SwapEndianBytes(value);
        return value;
    }

    void ReadBytes(void* destination, size_t count)
    {
        if (BytesLeft() < count) {
            m_Failed = true;
            return;
        }
        std::memcpy(destination, m_Data + m_Position, count);
        m_Position += count;
    }

    void Skip(size_t count)
    {
        if (BytesLeft() < count)
            m_Failed = true;
        else
            m_Position += count;
    }

    // To the next multiple of 4 from the start of the metadata.
    void Align()
    {
        const size_t aligned = (m_Position + 3) & ~size_t(3);
        Skip(aligned - m_Position);
    }

    bool ReadString(EngineString& text)
    {
        const size_t limit = std::min(BytesLeft(), kMaxMetadataStringLength + 1);
        const void* terminator = limit > 0 ? std::memchr(m_Data + m_Position, 0, limit) : nullptr;
        if (!terminator) {
            m_Failed = true;
            return false;
        }
        const char* start = reinterpret_cast<const char*>(m_Data + m_Position);
        const size_t length = static_cast<size_t>(static_cast<const char*>(terminator) - start);
        text.assign(start, length);
        m_Position += length + 1;
        return true;
    }

    // A stored count whose rows, at their fewest bytes, fit in what is left.
    bool ReadCount(size_t rowBytes, size_t& count)
    {
        const int32_t stored = Read<int32_t>();
        if (m_Failed || stored < 0 || static_cast<uint64_t>(stored) > BytesLeft() / rowBytes) {
            m_Failed = true;
            return false;
        }
        count = static_cast<size_t>(stored);
        return true;
    }

    bool ReadTree(SerializedTypeEntry& entry)
    {
        TypeTree* tree = NewWithLabel<TypeTree>(kMemTypeTree, kMemTypeTree);
        if (!tree)
            return false;
        const uint32_t version = m_File.m_Version;
        const bool read = UsesTypeTreeBlob(version) ? ReadTypeTreeBlob(*tree, m_Data, m_Size, m_Position, m_Swap)
                                                    : ReadTypeTreeNested(*tree, m_Data, m_Size, m_Position,
                                                                         static_cast<int>(version), m_Swap);
        if (!read) {
            FreeTree(tree);
            return false;
        }
        entry.tree = tree;
        return true;
    }

    bool ReadTypes()
    {
        const uint32_t version = m_File.m_Version;
        const bool hashes = version >= kVersionTypeTreeFlag;
        if (hashes)
            m_File.m_HasTypeTrees = Read<uint8_t>() != 0;
        // A type's fewest bytes: its class ID and hash, or its class ID and the smallest tree.
        size_t count = 0;
        if (!ReadCount(hashes ? 4 + sizeof(Hash128) : 4 + 1, count))
            return false;
        if (!hashes)
            m_File.m_HasTypeTrees = count > 0;
        for (size_t index = 0; index < count; ++index) {
            SerializedTypeEntry entry;
            entry.classID = Read<int32_t>();
            if (hashes) {
                if (entry.classID < 0)
                    ReadBytes(entry.scriptID.hashData.bytes, sizeof(Hash128));
                ReadBytes(entry.typeHash.hashData.bytes, sizeof(Hash128));
            }
            if (m_Failed || m_File.m_Types.count(entry.classID) != 0)
                return false;
            if (m_File.m_HasTypeTrees && !ReadTree(entry))
                return false;
            m_File.m_Types.emplace(entry.classID, entry);
        }
        return true;
    }

    bool ReadObjects(uint64_t dataOffset, uint64_t objectAreaEnd)
    {
        const uint32_t version = m_File.m_Version;
        size_t count = 0;
        if (!ReadCount(ObjectRowSize(version), count))
            return false;
        dynamic_array<SerializedObjectEntry>& objects = m_File.m_Objects;
        objects.resize_uninitialized(count);
        if (objects.size() != count)
            return false;
        for (size_t index = 0; index < count; ++index) {
            SerializedObjectEntry& entry = objects[index];
            if (version >= kVersion64BitIDs) {
                Align();
                entry.pathID = Read<int64_t>();
            } else {
                entry.pathID = Read<int32_t>();
            }
            const uint64_t start = Read<uint32_t>() + dataOffset;
            entry.byteSize = Read<uint32_t>();
            entry.typeID = Read<int32_t>();
            entry.classID = Read<int16_t>();
            if (version > kLastVersionWithoutScriptTypes) {
                entry.scriptTypeIndex = Read<int16_t>();
            } else {
                Skip(2);
                entry.scriptTypeIndex = -1;
            }
            entry.stripped = version >= kVersionStrippedObjects ? Read<uint8_t>() : 0;
            // Objects lie inside the object area and come in ascending path-ID order (lookups search it).
            if (m_Failed || start > objectAreaEnd || entry.byteSize > objectAreaEnd - start)
                return false;
            if (index > 0 && objects[index - 1].pathID >= entry.pathID)
                return false;
            entry.byteStart = static_cast<uint32_t>(start);
        }
        return true;
    }

    bool ReadScriptTypes()
    {
        const uint32_t version = m_File.m_Version;
        size_t count = 0;
        if (!ReadCount(ScriptTypeRowSize(version), count))
            return false;
        dynamic_array<ScriptTypeReference>& scripts = m_File.m_ScriptTypes;
        scripts.resize_initialized(count, ScriptTypeReference());
        if (scripts.size() != count)
            return false;
        for (ScriptTypeReference& script : scripts) {
            script.localFileIndex = Read<int32_t>();
            if (version >= kVersion64BitIDs) {
                Align();
                script.localID = Read<int64_t>();
            } else {
                script.localID = Read<int32_t>();
            }
        }
        return !m_Failed;
    }

    bool ReadExternals()
    {
        const uint32_t version = m_File.m_Version;
        const size_t rowBytes =
            (version >= kVersionExternalLeadingString ? 1 : 0) + (version >= kVersionExternalGUIDs ? 4 * 4 + 4 : 0) + 1;
        size_t count = 0;
        if (!ReadCount(rowBytes, count))
            return false;
        for (size_t index = 0; index < count; ++index) {
            ExternalReference external;
            EngineString ignored;
            if (version >= kVersionExternalLeadingString && !ReadString(ignored))
                return false;
            if (version >= kVersionExternalGUIDs) {
                for (uint32_t& word : external.guid)
                    word = Read<uint32_t>();
                external.type = Read<int32_t>();
            }
            if (!ReadString(external.path))
                return false;
            m_File.m_Externals.push_back(std::move(external));
        }
        return !m_Failed;
    }

    AssetFile& m_File;
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
    bool m_Swap;
    bool m_Failed = false;
};

AssetFile* AssetFile::Create()
{
    void* block = AllocateWithLabel(sizeof(AssetFile), kMemSerialization, alignof(AssetFile), "", __LINE__);
    return block ? new (block) AssetFile() : nullptr;
}

AssetFile::AssetFile() : m_ObjectMemoryLabel(kMemBaseObject), m_ScriptTypes(kMemSerialization)
{
}

AssetFile::~AssetFile()
{
    Clear();
}

void AssetFile::Retain()
{
    m_ReferenceCount.fetch_add(1, std::memory_order_relaxed);
}

void AssetFile::Release()
{
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        this->~AssetFile();
        FreeWithLabel(this, kMemSerialization);
    }
}

void AssetFile::Clear()
{
    for (auto& type : m_Types)
        FreeTree(type.second.tree);
    m_Types.clear();
    m_Objects.clear();
    m_ScriptTypes.clear();
    m_Externals.clear();
    m_EngineVersion.clear();
    DeleteWithLabel(m_Cache, kMemFile);
    m_Cache = nullptr;
    m_HasTypeTrees = false;
    m_BuildTarget = kBuildTargetNotRead;
    m_Version = 0;
}

int AssetFile::Open(const char* path, ResourceImage* const resourceImages[BufferedCacheReader::kResourceImageCount],
                    size_t cacheBlockSize, uint32_t flags, uint64_t baseOffset, int64_t availableLength)
{
    return Open(NewWithLabel<FileCacheReader>(kMemFile, path, cacheBlockSize), resourceImages, flags, baseOffset,
                availableLength);
}

int AssetFile::Open(CacheReaderBase* cache,
                    ResourceImage* const resourceImages[BufferedCacheReader::kResourceImageCount], uint32_t flags,
                    uint64_t baseOffset, int64_t availableLength)
{
    Clear();
    if (!cache)
        return kAssetFileOpenFailed;
    m_Cache = cache;
    const int result = OpenWithCache(flags, baseOffset, availableLength, resourceImages);
    if (result != kAssetFileOpened)
        Clear();
    return result;
}

int AssetFile::OpenWithCache(uint32_t flags, uint64_t baseOffset, int64_t availableLength,
                             ResourceImage* const resourceImages[BufferedCacheReader::kResourceImageCount])
{
    // The cache cannot hand out more than it holds, whatever the caller says is available.
    const uint64_t dataLength = m_Cache->GetDataLength();
    m_AvailableEnd = availableLength < 0 ? dataLength : std::min<uint64_t>(uint64_t(availableLength), dataLength);
    m_BaseOffset = baseOffset;
    for (int index = 0; index < BufferedCacheReader::kResourceImageCount; ++index)
        m_ResourceImages[index] = resourceImages ? resourceImages[index] : nullptr;
    m_Flags = flags | kFileFlagsAlwaysSet;
    m_BigEndian = (flags & kSwapByteOrder) != 0;

    if (m_BaseOffset > m_AvailableEnd || m_AvailableEnd - m_BaseOffset < kSerializedFileHeaderSize)
        return kAssetFileOpenFailed;
    uint8_t headerBytes[kSerializedFileHeaderSize] = {};
    ReadThroughCache(*m_Cache, headerBytes, m_BaseOffset, kSerializedFileHeaderSize);
    SerializedFileHeader header = {};
    header.metadataSize = ReadBigEndian32(headerBytes);
    header.fileSize = ReadBigEndian32(headerBytes + 4);
    header.version = ReadBigEndian32(headerBytes + 8);
    header.dataOffset = ReadBigEndian32(headerBytes + 12);
    header.byteOrder = headerBytes[kHeaderByteOrderOffset];

    if (header.metadataSize == kInvalidMetadataSize || header.version == kUnreadableSerializedFileVersion)
        return kAssetFileOpenFailed;
    if (header.version > kCurrentSerializedFileVersion)
        return kAssetFileTooNew;
    m_Version = header.version;

    const uint64_t fileEnd = m_BaseOffset + header.fileSize;
    if (fileEnd > m_AvailableEnd)
        return kAssetFileOpenFailed;
    uint64_t metadataStart = 0;
    uint64_t metadataSize = 0;
    uint64_t dataOffset = 0;
    uint64_t objectAreaEnd = 0;
    uint8_t byteOrder = 0;
    if (header.version >= kVersionMetadataAfterHeader) {
        if (header.dataOffset > header.fileSize || header.fileSize == 0 || header.fileSize == kInvalidFileSize)
            return kAssetFileOpenFailed;
        // The metadata lies inside the file, so its buffer is never larger than the file.
        if (header.fileSize < kSerializedFileHeaderSize ||
            header.metadataSize > header.fileSize - kSerializedFileHeaderSize)
            return kAssetFileOpenFailed;
        byteOrder = header.byteOrder;
        metadataStart = kSerializedFileHeaderSize;
        metadataSize = header.metadataSize;
        dataOffset = header.dataOffset;
        objectAreaEnd = header.fileSize;
    } else {
        if (header.metadataSize == 0 || header.metadataSize > header.fileSize)
            return kAssetFileOpenFailed;
        const uint64_t blockStart = header.fileSize - header.metadataSize;
        ReadThroughCache(*m_Cache, &byteOrder, m_BaseOffset + blockStart, 1);
        metadataStart = blockStart + 1;
        metadataSize = header.metadataSize - 1;
        objectAreaEnd = blockStart;
    }
    if (byteOrder != kLittleEndianFile && byteOrder != kBigEndianFile)
        return kAssetFileOpenFailed;
    m_BigEndian = byteOrder == kBigEndianFile;

    dynamic_array<uint8_t> metadata(kMemSerialization);
    metadata.resize_initialized(static_cast<size_t>(metadataSize), 0);
    if (metadata.size() != metadataSize)
        return kAssetFileOpenFailed;
    ReadThroughCache(*m_Cache, metadata.data(), m_BaseOffset + metadataStart, metadata.size());
    SerializedFileParser parser(*this, metadata);
    if (!parser.Parse(dataOffset, objectAreaEnd))
        return kAssetFileOpenFailed;

    if (m_BuildTarget != kBuildTargetNotRead && !IsAcceptedBuildTarget(m_BuildTarget)) {
        ORBEL_ERROR(FormatString("The file can not be loaded because it was created for another build target that is "
                                 "not compatible with this platform.\nPlease make sure to build AssetBundles using "
                                 "the build target platform that it is used by.\nFile's Build target is: %d\n",
                                 m_BuildTarget)
                        .c_str());
        return kAssetFileOpenFailed;
    }
    if (!m_Objects.empty() && !m_HasTypeTrees && (m_Flags & kBuiltinResourcesFile) == 0) {
        const size_t lineFeed = m_EngineVersion.find('\n');
        const bool accepted = lineFeed == EngineString::npos ? m_EngineVersion == kExpectedEngineVersion
                                                             : m_EngineVersion.compare(lineFeed + 1, EngineString::npos,
                                                                                       kExpectedLayoutRevision) == 0;
        if (!accepted) {
            ORBEL_ERROR(FormatString("Invalid serialized file version. File: \"%s\". Expected version: %s. Actual "
                                     "version: %s.",
                                     m_Cache->GetPathName(), kExpectedEngineVersion, m_EngineVersion.c_str())
                            .c_str());
            return kAssetFileOpenFailed;
        }
    }
    if (m_Version <= kLastVersionWithoutScriptTypes && !ExtractScriptTypes()) {
        ORBEL_ERROR("Script extraction failure");
        return kAssetFileOpenFailed;
    }
    FixClassIDs();
    return kAssetFileOpened;
}

// Files that store no script-type list: each behaviour's script reference is read from its data, at the
// offset its stored tree gives to "m_Script".
bool AssetFile::ExtractScriptTypes()
{
    for (SerializedObjectEntry& entry : m_Objects) {
        if (entry.classID != kMonoBehaviourClassID)
            continue;
        const auto type = m_Types.find(entry.typeID);
        if (type == m_Types.end() || !type->second.tree)
            return false;
        uint64_t offset = 0;
        TypeTreeIterator child = TypeTreeIterator(type->second.tree, 0).FirstChild();
        for (; !child.IsNull() && std::strcmp(child.Name(), "m_Script") != 0; child = child.NextSibling()) {
            const TypeTreeNode& node = child.Node();
            if (node.m_ByteSize < 0)
                return false;
            offset += static_cast<uint64_t>(node.m_ByteSize);
            if (node.m_MetaFlag & kAlignBytesFlag)
                offset = (offset + 3) & ~uint64_t(3);
        }
        if (child.IsNull())
            return false;
        // The path ID is read at the width its stored tree gives: a 4-byte read of an 8-byte ID would take
        // its high half in a big-endian file.
        size_t pathIDSize = 4;
        for (TypeTreeIterator field = child.FirstChild(); !field.IsNull(); field = field.NextSibling())
            if (std::strcmp(field.Name(), "m_PathID") == 0 && field.Node().m_ByteSize == 8)
                pathIDSize = 8;
        if (offset > entry.byteSize || entry.byteSize - offset < 4 + pathIDSize)
            return false;
        uint8_t stored[12] = {};
        ReadThroughCache(*m_Cache, stored, m_BaseOffset + entry.byteStart + offset, 4 + pathIDSize);
        const auto storedValue = [&](auto value, size_t at) {
            std::memcpy(&value, stored + at, sizeof(value));
            if (m_BigEndian)
                SwapEndianBytes(value);
            return value;
        };
        const int32_t fileID = storedValue(int32_t(0), 0);
        const int64_t pathID = pathIDSize == 8 ? storedValue(int64_t(0), 4) : storedValue(int32_t(0), 4);
        const ScriptTypeReference script{fileID, pathID};
        const auto known = std::find(m_ScriptTypes.begin(), m_ScriptTypes.end(), script);
        const size_t index = static_cast<size_t>(known - m_ScriptTypes.begin());
        if (index > 0x7FFF)
            return false;
        if (known == m_ScriptTypes.end())
            m_ScriptTypes.push_back(script);
        entry.scriptTypeIndex = static_cast<int16_t>(index);
    }
    return true;
}

void AssetFile::FixClassIDs()
{
    for (SerializedObjectEntry& entry : m_Objects) {
        for (const ClassIDFixup& fixup : kClassIDFixups)
            if (entry.classID == fixup.stored)
                entry.classID = fixup.current;
        if (entry.classID != kMonoBehaviourClassID || entry.scriptTypeIndex < 0 ||
            static_cast<size_t>(entry.scriptTypeIndex) >= m_ScriptTypes.size())
            continue;
        const ScriptTypeReference& script = m_ScriptTypes[static_cast<size_t>(entry.scriptTypeIndex)];
        if (script.localFileIndex < 1 || static_cast<size_t>(script.localFileIndex) > m_Externals.size() ||
            script.localID != kBuiltinBehaviourScriptLocalID)
            continue;
        if (m_Externals[static_cast<size_t>(script.localFileIndex - 1)].IsBuiltinResources()) {
            entry.classID = kBuiltinScriptBehaviourClassID;
            entry.scriptTypeIndex = -1;
        }
    }
}

const SerializedObjectEntry* AssetFile::FindObject(int64_t pathID) const
{
    if (m_Objects.empty())
        return nullptr;
    // Writers number a file's objects consecutively: then the path ID gives the row directly. The row is
    // checked all the same, and anything else takes the search.
    const uint64_t first = static_cast<uint64_t>(m_Objects.front().pathID);
    const uint64_t offset = static_cast<uint64_t>(pathID) - first;
    if (static_cast<uint64_t>(m_Objects.back().pathID) - first == m_Objects.size() - 1 && offset < m_Objects.size() &&
        m_Objects[offset].pathID == pathID)
        return &m_Objects[offset];
    const auto found =
        std::lower_bound(m_Objects.begin(), m_Objects.end(), pathID,
                         [](const SerializedObjectEntry& entry, int64_t id) { return entry.pathID < id; });
    return found != m_Objects.end() && found->pathID == pathID ? &*found : nullptr;
}

bool AssetFile::IsAvailable(int64_t pathID) const
{
    return FindObject(pathID) != nullptr;
}

int AssetFile::GetClassID(int64_t pathID) const
{
    const SerializedObjectEntry* entry = FindObject(pathID);
    return entry ? entry->classID : 0;
}

bool AssetFile::GetObjectInfo(int64_t pathID, int& classID, ScriptTypeReference& script, int& memoryLabel) const
{
    const SerializedObjectEntry* entry = FindObject(pathID);
    if (!entry)
        return false;
    GetObjectInfo(*entry, classID, script, memoryLabel);
    return true;
}

void AssetFile::GetObjectInfo(const SerializedObjectEntry& entry, int& classID, ScriptTypeReference& script,
                              int& memoryLabel) const
{
    classID = entry.classID;
    memoryLabel = m_ObjectMemoryLabel;
    script = ScriptTypeReference{-1, 0};
    if (entry.scriptTypeIndex >= 0 && static_cast<size_t>(entry.scriptTypeIndex) < m_ScriptTypes.size())
        script = m_ScriptTypes[static_cast<size_t>(entry.scriptTypeIndex)];
}

int64_t AssetFile::GetHighestPathID() const
{
    return m_Objects.empty() ? 0 : m_Objects.back().pathID;
}

void AssetFile::GetAllObjectIDs(PathIDArray& pathIDs) const
{
    // Mostly every row qualifies: one allocation rather than growing row by row.
    pathIDs.reserve(pathIDs.size() + m_Objects.size());
    for (const SerializedObjectEntry& entry : m_Objects) {
        const ClassRegistration* registration = FindClassInfo(entry.classID);
        if (registration && registration->factory && !registration->isAbstract)
            pathIDs.push_back(entry.pathID);
    }
}

void AssetFile::AddExternalReference(const ExternalReference& reference)
{
    m_Externals.push_back(reference);
}

SerializedTypeEntry& AssetFile::FindOrCreateType(int32_t typeID)
{
    auto found = m_Types.find(typeID);
    if (found == m_Types.end()) {
        SerializedTypeEntry entry;
        entry.classID = typeID;
        found = m_Types.emplace(typeID, entry).first;
    }
    return found->second;
}

void AssetFile::CompareLayoutOnce(SerializedTypeEntry& type, const SerializedObjectEntry& entry, Object& object)
{
    if (!m_HasTypeTrees || !type.tree || type.layoutState != kLayoutNotCompared || entry.classID != entry.typeID)
        return;
    TypeTree current(kMemTypeTree);
    GenerateTypeTree(object, current, m_Flags | kCompareLayout);
    type.layoutState =
        TypeTreesEqual(TypeTreeIterator(&current, 0), TypeTreeIterator(type.tree, 0)) ? kLayoutEqual : kLayoutDifferent;
}

namespace {
template <typename Reader>
size_t ReadInBinary(Reader& reader, CacheReaderBase& cache, size_t position, size_t size, Object& object)
{
    reader.GetCache().InitRead(cache, position, size);
    if constexpr (std::is_same_v<Reader, BinaryStreamReader>)
        object.VirtualTransferRead(reader);
    else
        object.VirtualTransferSwappedRead(reader);
    return reader.GetCache().End();
}

// "probably <class>?" when the behaviour's script is known, else the text for an unknown script.
EngineString DescribeBehaviourScript(const Object& behaviour)
{
    const int scriptID = GetBehaviourScriptInstanceID(behaviour);
    const Object* script = scriptID != 0 ? FindObjectInInstanceIDMap(scriptID) : nullptr;
    const char* className = script ? GetScriptAssetClassName(*script) : "";
    if (!className || !*className)
        return "script unknown or not yet loaded";
    return FormatString("probably %s?", className);
}
} // namespace

void AssetFile::ReportMismatch(const SerializedObjectEntry& entry, size_t bytesRead, Object& object) const
{
    const int read = static_cast<int>(bytesRead);
    const int expected = static_cast<int>(entry.byteSize);
    if (entry.classID != kMonoBehaviourClassID) {
        const char* name = ClassIDToName(entry.classID);
        ORBEL_ERROR(FormatString("Mismatched serialization in the builtin class '%s'. (Read %d bytes but expected %d "
                                 "bytes)",
                                 name ? name : "", read, expected)
                        .c_str());
        return;
    }
    ORBEL_ERROR(FormatString("A script behaviour (%s) has a different serialization layout when loading. (Read %d "
                             "bytes but expected %d bytes)\nDid you #ifdef ORBEL_EDITOR a section of your serialized "
                             "properties in any of your scripts?",
                             DescribeBehaviourScript(object).c_str(), read, expected)
                    .c_str());
}

void AssetFile::ReadObject(int64_t pathID, int loadMode, bool persistent, const TypeTree** storedTree,
                           bool* usedTypeTreeReader, Object& object)
{
    const SerializedObjectEntry* entry = FindObject(pathID);
    if (entry) {
        ReadObject(*entry, loadMode, persistent, storedTree, usedTypeTreeReader, object);
    } else if (usedTypeTreeReader) {
        *usedTypeTreeReader = false;
    }
}

void AssetFile::ReadObject(const SerializedObjectEntry& entry, int loadMode, bool persistent,
                           const TypeTree** storedTree, bool* usedTypeTreeReader, Object& object)
{
    if (usedTypeTreeReader)
        *usedTypeTreeReader = false;
    if (!m_Cache)
        return;
    SerializedTypeEntry& type = FindOrCreateType(entry.typeID);
    CompareLayoutOnce(type, entry, object);

    uint32_t flags = m_Flags | kSerializedFileRefs;
    if (m_BigEndian)
        flags |= kSwapByteOrder;
    if (loadMode == 1)
        flags |= kLoadModeOne;
    object.SetPersistent(persistent);

    const size_t position = static_cast<size_t>(m_BaseOffset + entry.byteStart);
    const size_t size = entry.byteSize;
    if (type.tree && type.layoutState != kLayoutEqual) {
        TypeTreeReader reader(flags, object.GetMemoryLabel());
        reader.Setup(TypeTreeIterator(type.tree, 0), position, size);
        reader.GetCache().InitRead(*m_Cache, position, size);
        object.Reset();
        object.VirtualTransferTypeTreeRead(reader);
        const size_t consumed = reader.GetCache().End() - position;
        if (consumed > size)
            ReportMismatch(entry, consumed, object);
        if (usedTypeTreeReader)
            *usedTypeTreeReader = true;
    } else {
        size_t end = 0;
        if (m_BigEndian) {
            SwappedBinaryStreamReader reader(flags, object.GetMemoryLabel());
            end = ReadInBinary(reader, *m_Cache, position, size, object);
        } else {
            BinaryStreamReader reader(flags, object.GetMemoryLabel());
            reader.GetCache().SetResourceImages(m_ResourceImages);
            end = ReadInBinary(reader, *m_Cache, position, size, object);
        }
        if (end - position != size)
            ReportMismatch(entry, end - position, object);
    }
    if (storedTree)
        *storedTree = type.tree;
    if (m_Flags & kBuiltinResourcesFile)
        object.SetHideFlags(kAllHideFlags);
}
