#include "Runtime/SerializedFile/AssetFileManager.h"

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/DataPath.h"
#include "Runtime/Files/FileUtility.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectScripting.h"
#include "Runtime/Serialize/FileReferenceMapping.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "Runtime/SerializedFile/AssetFile.h"
#include "Runtime/SerializedFile/PreloadData.h"
#include "Runtime/SerializedFile/ResourceImage.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <span>

namespace {
AssetFileManager* g_AssetFileManager = nullptr;

constexpr const char* kEditorResourcesPath = "library/orbel editor resources";
constexpr int kAwakeFromLoadMode = 3;
// Companion files in image order; the last one is streamed on demand and never read whole.
constexpr const char* kResourceSuffixes[BufferedCacheReader::kResourceImageCount] = {"resG", "res", "resS"};
constexpr int kStreamedResourcePosition = 2;

// Object reads in progress on this thread (a read may trigger another through a class's own loading).
thread_local int t_ObjectReads = 0;

struct ObjectReadScope
{
    ObjectReadScope() { ++t_ObjectReads; }
    ~ObjectReadScope() { --t_ObjectReads; }
    ObjectReadScope(const ObjectReadScope&) = delete;
    ObjectReadScope& operator=(const ObjectReadScope&) = delete;
};

bool IsBuiltinResourcesPath(const EngineString& path)
{
    const EngineString lower = ToLowerAsciiCopy(path);
    return lower == kBuiltinResourcesPath || lower == kEditorResourcesPath;
}

int MapReferenceToInstanceID(int fileID, int64_t pathID)
{
    AssetFileManager* manager = g_AssetFileManager;
    return manager ? manager->ReferenceToInstanceID(fileID, pathID) : 0;
}

void MapReferencesToInstanceIDs(const int32_t* fileIDs, const int64_t* pathIDs, size_t count, int* instanceIDs)
{
    if (AssetFileManager* manager = g_AssetFileManager)
        manager->ReferencesToInstanceIDs(fileIDs, pathIDs, count, instanceIDs);
    else
        std::fill(instanceIDs, instanceIDs + count, 0);
}

void MapInstanceIDToReference(int instanceID, int& fileID, int64_t& pathID)
{
    if (AssetFileManager* manager = g_AssetFileManager)
        manager->InstanceIDToReference(instanceID, fileID, pathID);
}

Object* MapFindOrCreateUnread(int instanceID)
{
    AssetFileManager* manager = g_AssetFileManager;
    return manager ? manager->FindOrCreateUnread(instanceID) : nullptr;
}

// A relative path names a file of the data folder (the current directory); neither it nor a companion file may
// lead out of it through a link, nor be a pipe whose open would wait for a writer.
bool IsDataFileLocationAllowed(const EngineString& relative)
{
    const DataPathError error = CheckDataPathLocation("", std::string_view(relative.data(), relative.size()));
    if (error == DataPathError::kNone)
        return true;
    ORBEL_ERROR(
        FormatString("The data file '%s' is refused: %s", relative.c_str(), GetDataPathErrorText(error)).c_str());
    return false;
}

const FileReferenceMapping kManagerReferenceMapping = {&MapReferenceToInstanceID, &MapInstanceIDToReference,
                                                       &MapFindOrCreateUnread, &MapReferencesToInstanceIDs};
} // namespace

AssetFileManager::AssetFileManager()
{
    RegisterAllConverters();
    SetObjectPersistence(this);
    SetFileReferenceMapping(&kManagerReferenceMapping);
}

AssetFileManager::~AssetFileManager()
{
    if (InstalledFileReferenceMapping() == &kManagerReferenceMapping)
        SetFileReferenceMapping(nullptr);
    if (GetObjectPersistence() == this)
        SetObjectPersistence(nullptr);
    ClearConverters();

    MutexLock lock(m_ManagerLock);
    for (size_t index = 0; index < m_Slots.size(); ++index) {
        m_Slots[index].destroyedPathIDs.reset();
        ReleaseSlotFile(static_cast<int>(index));
    }
    // Objects read but never handed to the engine belong to nobody else.
    MutexLock activationLock(m_ActivationLock);
    m_Activation.ForEach([](int, ActivationEntry& entry) {
        if (entry.object)
            DestroyUnregisteredObject(entry.object);
        return true;
    });
    m_Activation.Clear();
    m_UnrequestedCount = 0;
}

// ---- Path table ----

int AssetFileManager::FindIndex(const EngineString& path)
{
    auto found = m_PathToIndex.find(ToLowerAsciiCopy(path));
    return found == m_PathToIndex.end() ? -1 : found->second;
}

int AssetFileManager::PathToIndex(const EngineString& path, bool create)
{
    MutexLock lock(m_ManagerLock);
    const EngineString key = ToLowerAsciiCopy(path);
    auto found = m_PathToIndex.find(key);
    if (found != m_PathToIndex.end())
        return found->second;
    if (!create)
        return -1;
    const int index = static_cast<int>(m_Paths.size());
    m_PathToIndex.emplace(key, index);
    m_Paths.push_back(path);
    m_Slots.emplace_back();
    m_GlobalToLocal.emplace_back();
    m_LocalToGlobal.emplace_back();
    return index;
}

EngineString AssetFileManager::IndexToPath(int index)
{
    MutexLock lock(m_ManagerLock);
    return index >= 0 && static_cast<size_t>(index) < m_Paths.size() ? m_Paths[index] : EngineString();
}

int AssetFileManager::ReferenceToIndex(const ExternalReference& reference, bool create)
{
    return PathToIndex(reference.path, create);
}

ExternalReference AssetFileManager::IndexToReference(int index)
{
    ExternalReference reference;
    reference.path = IndexToPath(index);
    return reference;
}

size_t AssetFileManager::GetPathCount()
{
    MutexLock lock(m_ManagerLock);
    return m_Paths.size();
}

// ---- Files ----

EngineString AssetFileManager::ResolvePath(const EngineString& path)
{
    MutexLock lock(m_ManagerLock);
    const EngineString key = ToLowerAsciiCopy(path);
    for (const auto& [from, target] : m_Redirects)
        if (ToLowerAsciiCopy(from) == key)
            return target;
    return ToAbsolutePath(path.c_str());
}

void AssetFileManager::SetPathRedirect(const EngineString& path, const EngineString& target)
{
    MutexLock lock(m_ManagerLock);
    const EngineString key = ToLowerAsciiCopy(path);
    auto position = std::lower_bound(
        m_Redirects.begin(), m_Redirects.end(), key,
        [](const auto& entry, const EngineString& wanted) { return ToLowerAsciiCopy(entry.first) < wanted; });
    const bool present = position != m_Redirects.end() && ToLowerAsciiCopy(position->first) == key;
    if (target.empty()) {
        if (present)
            m_Redirects.erase(position);
    } else if (!present) {
        m_Redirects.insert(position, {path, target});
    }
}

AssetFileManager::OpenFileSlot& AssetFileManager::OpenFileAt(int index)
{
    OpenFileSlot& slot = m_Slots[static_cast<size_t>(index)];
    if (slot.file)
        return slot;
    const EngineString path = m_Paths[static_cast<size_t>(index)];
    if (path.empty() || slot.refused)
        return slot;
    const EngineString realPath = ResolvePath(path);
    // Redirected built-in files and absolute paths come from the engine, not from the data.
    const bool inDataFolder =
        path[0] != '/' && !IsAbsolutePath(path.c_str()) && realPath == ToAbsolutePath(path.c_str());
    if (inDataFolder && !IsDataFileLocationAllowed(path)) {
        slot.refused = true;
        return slot;
    }
    if (!IsFileCreated(realPath.c_str()))
        return slot;
    const uint32_t flags = IsBuiltinResourcesPath(path) ? uint32_t(kBuiltinResourcesFile) : 0u;

    ResourceImage* images[BufferedCacheReader::kResourceImageCount] = {};
    for (int position = 0; position < BufferedCacheReader::kResourceImageCount; ++position) {
        if (position == kStreamedResourcePosition)
            continue;
        const EngineString suffix = EngineString(".") + kResourceSuffixes[position];
        if (inDataFolder && !IsDataFileLocationAllowed(path + suffix))
            continue;
        const EngineString companion = realPath + suffix;
        if (IsFileCreated(companion.c_str())) {
            slot.images[position].reset(NewWithLabel<ResourceImage>(kMemFile, companion.c_str()));
            images[position] = slot.images[position].get();
        }
    }

    AssetFile* file = AssetFile::Create();
    slot.openResult = file->Open(realPath.c_str(), images, kCacheBlockSize, flags);
    if (slot.openResult != kAssetFileOpened) {
        file->Release();
        for (auto& image : slot.images)
            image.reset();
        return slot;
    }
    slot.file = file;
    RegisterReferences(index, *file);
    return slot;
}

void AssetFileManager::RegisterReferences(int index, AssetFile& file)
{
    const AssetFile::ExternalArray& externals = file.GetExternals();
    for (size_t position = 0; position < externals.size(); ++position) {
        const EngineString& stored = externals[position].path;
        EngineString path;
        const DataPathError error = ResolveExternalReferencePath(stored, path);
        if (error != DataPathError::kNone) {
            ORBEL_ERROR(FormatString("The external reference '%s' of '%s' is refused: %s", stored.c_str(),
                                     m_Paths[static_cast<size_t>(index)].c_str(), GetDataPathErrorText(error))
                            .c_str());
            continue;
        }
        const int global = PathToIndex(path, true);
        const int fileID = static_cast<int>(position) + 1;
        m_GlobalToLocal[static_cast<size_t>(index)].Insert(global, fileID);
        m_LocalToGlobal[static_cast<size_t>(index)].Insert(fileID, global);
    }
    m_GlobalToLocal[static_cast<size_t>(index)].Insert(index, 0);
    m_LocalToGlobal[static_cast<size_t>(index)].Insert(0, index);
}

void AssetFileManager::ReleaseSlotFile(int index)
{
    OpenFileSlot& slot = m_Slots[static_cast<size_t>(index)];
    if (slot.file)
        slot.file->Release();
    slot.file = nullptr;
    slot.fromStream = false;
    for (auto& image : slot.images)
        image.reset();
    m_GlobalToLocal[static_cast<size_t>(index)].Clear();
    m_LocalToGlobal[static_cast<size_t>(index)].Clear();
}

bool AssetFileManager::IsDestroyed(const OpenFileSlot& slot, int64_t pathID) const
{
    return slot.destroyedPathIDs && std::find(slot.destroyedPathIDs->begin(), slot.destroyedPathIDs->end(), pathID) !=
                                        slot.destroyedPathIDs->end();
}

AssetFile* AssetFileManager::FileHoldingObject(int index, int64_t pathID, const SerializedObjectEntry** entry)
{
    if (index < 0 || static_cast<size_t>(index) >= m_Slots.size())
        return nullptr;
    OpenFileSlot& slot = OpenFileAt(index);
    const SerializedObjectEntry* stored = slot.file ? slot.file->FindObject(pathID) : nullptr;
    if (!stored || IsDestroyed(slot, pathID))
        return nullptr;
    if (entry)
        *entry = stored;
    return slot.file;
}

AssetFile* AssetFileManager::FileForPath(const EngineString& path)
{
    MutexLock lock(m_ManagerLock);
    const int index = PathToIndex(path, true);
    return index < 0 ? nullptr : OpenFileAt(index).file;
}

bool AssetFileManager::IsFileOpen(const EngineString& path)
{
    MutexLock lock(m_ManagerLock);
    const int index = FindIndex(path);
    return index >= 0 && m_Slots[static_cast<size_t>(index)].file;
}

bool AssetFileManager::OpenStreamFile(const EngineString& name, const EngineString& sourcePath, uint32_t flags,
                                      uint64_t baseOffset, int64_t length)
{
    MutexLock lock(m_ManagerLock);
    const int index = PathToIndex(name, true);
    OpenFileSlot& slot = m_Slots[static_cast<size_t>(index)];
    if (slot.file) {
        ORBEL_ERROR("Tryng to load a stream which is already loaded.");
        return false;
    }
    if (!IsFileCreated(sourcePath.c_str()))
        return false;
    AssetFile* file = AssetFile::Create();
    slot.openResult = file->Open(sourcePath.c_str(), nullptr, kCacheBlockSize, flags, baseOffset, length);
    if (slot.openResult != kAssetFileOpened) {
        file->Release();
        return false;
    }
    slot.file = file;
    slot.fromStream = true;
    RegisterReferences(index, *file);
    MutexLock streamLock(m_StreamPathLock);
    m_StreamPaths.insert(name);
    return true;
}

bool AssetFileManager::IsStreamFile(const EngineString& path)
{
    MutexLock lock(m_StreamPathLock);
    return m_StreamPaths.count(path) != 0;
}

void AssetFileManager::CloseFile(const EngineString& path, bool dropDestroyedList)
{
    MutexLock lock(m_ManagerLock);
    const int index = FindIndex(path);
    if (index < 0 || !m_Slots[static_cast<size_t>(index)].file)
        return;
    if (dropDestroyedList)
        m_Slots[static_cast<size_t>(index)].destroyedPathIDs.reset();
    ReleaseSlotFile(index);
    MutexLock streamLock(m_StreamPathLock);
    m_StreamPaths.erase(path);
}

void AssetFileManager::CloseIdleFiles()
{
    MutexLock lock(m_ManagerLock);
    int closed = 0;
    int kept = 0;
    for (size_t index = 0; index < m_Slots.size(); ++index) {
        OpenFileSlot& slot = m_Slots[index];
        if (!slot.file)
            continue;
        if (slot.fromStream || (slot.destroyedPathIDs && !slot.destroyedPathIDs->empty())) {
            ++kept;
            continue;
        }
        slot.destroyedPathIDs.reset();
        ReleaseSlotFile(static_cast<int>(index));
        ++closed;
    }
    PrintToLog("Unloading %d Unused Serialized files (Serialized files now loaded: %d)\n", closed, kept);
}

int AssetFileManager::GetOpenResult(const EngineString& path)
{
    MutexLock lock(m_ManagerLock);
    const int index = FindIndex(path);
    return index < 0 ? 0 : m_Slots[static_cast<size_t>(index)].openResult;
}

EngineString AssetFileManager::OpenErrorText(const EngineString& path)
{
    MutexLock lock(m_ManagerLock);
    const int index = PathToIndex(path, true);
    const int result = index < 0 ? kAssetFileOpenFailed : m_Slots[static_cast<size_t>(index)].openResult;
    if (result == kAssetFileTooNew)
        return FormatString("Failed to load '%s' because its serialized file version is higher than what this "
                            "version of Orbel supports.",
                            path.c_str());
    if (result == kAssetFileOpenFailed)
        return FormatString("Unknown error occurred while loading '%s'.", path.c_str());
    return EngineString();
}

bool AssetFileManager::HasResourceImage(const EngineString& path, int position)
{
    MutexLock lock(m_ManagerLock);
    const int index = FindIndex(path);
    return index >= 0 && position >= 0 && position < BufferedCacheReader::kResourceImageCount &&
           m_Slots[static_cast<size_t>(index)].images[position] != nullptr;
}

// ---- Queries ----

int AssetFileManager::ClassIDAt(const EngineString& path, int64_t pathID)
{
    MutexLock lock(m_ManagerLock);
    const int index = PathToIndex(path, true);
    AssetFile* file = FileHoldingObject(index, pathID);
    return file ? file->GetClassID(pathID) : -1;
}

int AssetFileManager::ClassIDOfInstance(int instanceID)
{
    InstanceDescription description;
    DescribeInstances(&instanceID, 1, &description);
    return description.classID;
}

void AssetFileManager::DescribeInstances(const int* instanceIDs, size_t count, InstanceDescription* descriptions)
{
    MutexLock lock(m_ManagerLock);
    for (size_t index = 0; index < count; ++index) {
        InstanceDescription& description = descriptions[index];
        description.stored = m_Remapper.InstanceIDToKey(instanceIDs[index], description.key);
        const StoredObjectKey& key = description.key;
        AssetFile* file = description.stored ? FileHoldingObject(key.serializedFileIndex, key.pathID) : nullptr;
        description.classID = file ? file->GetClassID(key.pathID) : -1;
    }
}

bool AssetFileManager::CanCreateInstance(int instanceID)
{
    const ClassRegistration* info = FindClassInfo(ClassIDOfInstance(instanceID));
    return info && !info->isAbstract;
}

void AssetFileManager::ListPathIDs(const EngineString& path, dynamic_array<int64_t>& pathIDs)
{
    MutexLock lock(m_ManagerLock);
    pathIDs.clear();
    const int index = PathToIndex(path, true);
    if (index < 0)
        return;
    OpenFileSlot& slot = OpenFileAt(index);
    if (!slot.file)
        return;
    AssetFile::PathIDArray all;
    slot.file->GetAllObjectIDs(all);
    pathIDs.reserve(all.size());
    for (int64_t pathID : all)
        if (!IsDestroyed(slot, pathID))
            pathIDs.push_back(pathID);
}

void AssetFileManager::ListObjects(const EngineString& path, dynamic_array<int64_t>& pathIDs,
                                   dynamic_array<int>& classIDs)
{
    MutexLock lock(m_ManagerLock);
    ListPathIDs(path, pathIDs);
    classIDs.clear();
    classIDs.reserve(pathIDs.size());
    AssetFile* file = pathIDs.empty() ? nullptr : m_Slots[static_cast<size_t>(FindIndex(path))].file;
    for (int64_t pathID : pathIDs)
        classIDs.push_back(file->GetClassID(pathID));
}

// ---- Instance IDs ----

int AssetFileManager::InstanceIDForPath(const EngineString& path, int64_t pathID)
{
    MutexLock lock(m_ManagerLock);
    return m_Remapper.KeyToInstanceID({PathToIndex(path, true), pathID});
}

bool AssetFileManager::InstanceIDToKey(int instanceID, StoredObjectKey& key)
{
    MutexLock lock(m_ManagerLock);
    return m_Remapper.InstanceIDToKey(instanceID, key);
}

bool AssetFileManager::ForgetFileObjects(const EngineString& path)
{
    MutexLock lock(m_ManagerLock);
    const int index = FindIndex(path);
    if (index < 0)
        return false;
    dynamic_array<int> removed;
    m_Remapper.RemoveFile(index, removed);
    m_LastReferenceID = 0;
    return true;
}

void AssetFileManager::CollectLiveObjectsOfFile(const EngineString& path, std::set<int>& instanceIDs)
{
    MutexLock lock(m_ManagerLock);
    const int index = FindIndex(path);
    if (index >= 0)
        m_Remapper.CollectLiveIDs(index, instanceIDs);
}

void AssetFileManager::ForgetObject(int instanceID, bool destroyed)
{
    MutexLock lock(m_ManagerLock);
    m_LastReferenceID = 0;
    ForgetStoredObject(m_Remapper, instanceID, destroyed, [this](const StoredObjectKey& key) {
        OpenFileSlot& slot = OpenFileAt(key.serializedFileIndex);
        if (!slot.file)
            return;
        if (!slot.destroyedPathIDs)
            slot.destroyedPathIDs.reset(new dynamic_array<int64_t>(kMemSerialization));
        slot.destroyedPathIDs->push_back(key.pathID);
    });
}

void AssetFileManager::RaiseInstanceIDFloors()
{
    MutexLock lock(m_ManagerLock);
    ::RaiseInstanceIDFloors(m_Remapper);
}

int AssetFileManager::ReferenceToInstanceID(int fileID, int64_t pathID)
{
    static const FileReferenceTable kNoReferences;
    MutexLock lock(m_ManagerLock);
    const int file = m_FileBeingRead;
    const FileReferenceTable& localToGlobal =
        file >= 0 && static_cast<size_t>(file) < m_LocalToGlobal.size() ? m_LocalToGlobal[file] : kNoReferences;
    const int instanceID = ::ReferenceToInstanceID(m_Remapper, file, localToGlobal, fileID, pathID);
    // A pointer field asks for this reference's object next; keeping its key saves looking it up again.
    int fileIndex = -1;
    if (instanceID != 0 && (fileID == 0 || localToGlobal.Find(fileID, fileIndex))) {
        m_LastReferenceID = instanceID;
        m_LastReferenceKey = {fileID == 0 ? file : fileIndex, pathID};
    }
    return instanceID;
}

void AssetFileManager::ReferencesToInstanceIDs(const int32_t* fileIDs, const int64_t* pathIDs, size_t count,
                                               int* instanceIDs)
{
    static const FileReferenceTable kNoReferences;
    MutexLock lock(m_ManagerLock);
    const int file = m_FileBeingRead;
    const FileReferenceTable& localToGlobal =
        file >= 0 && static_cast<size_t>(file) < m_LocalToGlobal.size() ? m_LocalToGlobal[file] : kNoReferences;
    // A reference that maps to nothing (path ID 0, an unknown file ID, none while no file is read) has no file.
    dynamic_array<StoredObjectKey> keys(kMemTempAlloc);
    keys.resize_uninitialized(count);
    for (size_t at = 0; at < count; ++at) {
        int fileIndex = file;
        if (pathIDs[at] == 0 || (fileIDs[at] != 0 && (file == -1 || !localToGlobal.Find(fileIDs[at], fileIndex))))
            fileIndex = -1;
        keys[at] = {fileIndex, pathIDs[at]};
    }
    m_Remapper.KeyListToInstanceIDs(std::span<const StoredObjectKey>(keys.data(), count), instanceIDs);
    // As after the same references one by one: the last one that names an object is kept.
    for (size_t at = count; at-- > 0;) {
        if (instanceIDs[at] != 0 && keys[at].serializedFileIndex != -1) {
            m_LastReferenceID = instanceIDs[at];
            m_LastReferenceKey = keys[at];
            break;
        }
    }
}

void AssetFileManager::InstanceIDToReference(int instanceID, int& fileID, int64_t& pathID)
{
    MutexLock lock(m_ManagerLock);
    fileID = 0;
    pathID = 0;
    const int file = m_FileBeingWritten;
    if (file < 0 || static_cast<size_t>(file) >= m_Slots.size() || !m_Slots[file].file)
        return;
    AssetFile& written = *m_Slots[file].file;
    ::InstanceIDToReference(
        m_Remapper, instanceID, m_GlobalToLocal[file], m_LocalToGlobal[file],
        [this, &written](int fileIndex) {
            written.AddExternalReference(IndexToReference(fileIndex));
            return static_cast<int>(written.GetExternals().size());
        },
        fileID, pathID);
}

// ---- Loading ----

Object* AssetFileManager::CreateObjectForFile(AssetFile& file, const SerializedObjectEntry& stored,
                                              const StoredObjectKey& key, int instanceID)
{
    int classID = 0;
    int memoryLabel = 0;
    ScriptTypeReference script;
    file.GetObjectInfo(stored, classID, script, memoryLabel);
    Object* object = ProduceObject(classID, instanceID, memoryLabel, ObjectCreationMode::LoadingThread);
    if (!object) {
        ORBEL_ERROR(FormatString("Could not produce class with ID %d.", classID).c_str());
        return nullptr;
    }
    if (script.localID != 0 && FindClassInfo(kMonoBehaviourClassID) && IsDerivedFrom(*object, kMonoBehaviourClassID)) {
        const int previous = m_FileBeingRead;
        m_FileBeingRead = key.serializedFileIndex;
        const int scriptID = ReferenceToInstanceID(script.localFileIndex, script.localID);
        m_FileBeingRead = previous;
        // Only a script already read knows its class. Binding to one still unread (reached through a reference
        // while both load) would leave the behaviour without its class; it binds when it reads its script reference.
        Object* scriptObject = FindReadObject(scriptID);
        if (!scriptObject)
            scriptObject = FindObjectInInstanceIDMapThreadSafe(scriptID);
        if (scriptObject)
            BindLoadedBehaviourToScript(*object, scriptID, scriptObject);
    }
    return object;
}

Object* AssetFileManager::EnterActivation(AssetFile& file, const SerializedObjectEntry& stored,
                                          const StoredObjectKey& key, int instanceID, bool readRequested,
                                          bool* alreadyRead)
{
    MutexLock lock(m_ActivationLock);
    const bool fresh = IsFreshID(instanceID);
    if (!fresh) {
        if (ActivationEntry* found = m_Activation.Find(instanceID)) {
            if (readRequested)
                RequestRead(*found);
            if (alreadyRead)
                *alreadyRead = found->read;
            return found->object;
        }
    }
    if (alreadyRead)
        *alreadyRead = false;
    // Integrated meanwhile (the main thread takes read objects while a batch goes on): never a second object.
    if (!fresh && FindObjectInInstanceIDMapThreadSafe(instanceID))
        return nullptr;
    return AddActivationEntry(file, stored, key, instanceID, readRequested);
}

Object* AssetFileManager::AddActivationEntry(AssetFile& file, const SerializedObjectEntry& stored,
                                             const StoredObjectKey& key, int instanceID, bool readRequested)
{
    if (instanceID == 0 || instanceID == -1 || instanceID == -2)
        return nullptr;
    Object* object = CreateObjectForFile(file, stored, key, instanceID);
    if (!object)
        return nullptr;
    bool inserted = false;
    ActivationEntry* entry = m_Activation.FindOrInsert(instanceID, inserted);
    if (!entry) {
        ORBEL_ERROR("Object can not be loaded: out of memory for the activation table");
        DestroyUnregisteredObject(object);
        return nullptr;
    }
    entry->instanceID = instanceID;
    entry->object = object;
    entry->readRequested = readRequested;
    if (!readRequested)
        ++m_UnrequestedCount;
    MarkEntered(instanceID);
    return object;
}

void AssetFileManager::RequestRead(ActivationEntry& entry)
{
    if (!entry.readRequested)
        --m_UnrequestedCount;
    entry.readRequested = true;
}

void AssetFileManager::EraseActivationEntry(const ActivationEntry& entry)
{
    if (!entry.readRequested)
        --m_UnrequestedCount;
    m_Activation.Erase(entry.instanceID);
}

void AssetFileManager::TrackFreshIDs(const int* instanceIDs, int count, bool wholeRange, size_t objectCount)
{
    ForgetFreshIDs();
    int lowest = wholeRange ? m_Remapper.GetRangeStart() : std::numeric_limits<int>::max();
    int highest = wholeRange ? m_Remapper.GetRangeEnd() : 0;
    for (int index = 0; index < count && !wholeRange; ++index)
        if (instanceIDs[index] > 0) {
            lowest = std::min(lowest, instanceIDs[index]);
            highest = std::max(highest, instanceIDs[index]);
        }
    if (highest < lowest)
        return;
    const size_t bits = static_cast<size_t>(highest - lowest) / 2 + 1;
    // Widely spread IDs (a sparse file's range, keys mapped long ago) would make the bits far outnumber the objects.
    if (bits > 4 * objectCount + 4096)
        return;
    m_FreshIDs.resize_initialized((bits + 63) / 64, wholeRange ? ~uint64_t(0) : 0);
    if (m_FreshIDs.size() * 64 < bits)
        return;
    m_FreshLowest = lowest;
    m_FreshHighest = highest;
    for (int index = 0; index < count && !wholeRange; ++index)
        if (instanceIDs[index] > 0 && (instanceIDs[index] - lowest) % 2 == 0) {
            const size_t bit = static_cast<size_t>(instanceIDs[index] - lowest) / 2;
            m_FreshIDs[bit / 64] |= uint64_t(1) << (bit % 64);
        }
}

void AssetFileManager::ForgetFreshIDs()
{
    m_FreshLowest = 0;
    m_FreshHighest = -1;
    m_FreshIDs.clear();
}

bool AssetFileManager::IsFreshID(int instanceID) const
{
    if (instanceID < m_FreshLowest || instanceID > m_FreshHighest || (instanceID - m_FreshLowest) % 2 != 0)
        return false;
    const size_t bit = static_cast<size_t>(instanceID - m_FreshLowest) / 2;
    return (m_FreshIDs[bit / 64] >> (bit % 64) & 1) != 0;
}

void AssetFileManager::MarkEntered(int instanceID)
{
    if (instanceID < m_FreshLowest || instanceID > m_FreshHighest || (instanceID - m_FreshLowest) % 2 != 0)
        return;
    const size_t bit = static_cast<size_t>(instanceID - m_FreshLowest) / 2;
    m_FreshIDs[bit / 64] &= ~(uint64_t(1) << (bit % 64));
}

void AssetFileManager::CompleteEntryRead(int instanceID, const TypeTree* typeTree, bool readThroughTypeTree)
{
    MutexLock lock(m_ActivationLock);
    ActivationEntry* found = m_Activation.Find(instanceID);
    if (!found)
        return;
    found->object->AwakeAfterLoadInBackground();
    found->typeTree = typeTree;
    found->readThroughTypeTree = readThroughTypeTree;
    found->read = true;
}

void AssetFileManager::ReadEntry(AssetFile& file, const SerializedObjectEntry& stored, const StoredObjectKey& key,
                                 int instanceID, Object& object, bool persistent, ProgressTracker* tracker)
{
    const TypeTree* typeTree = nullptr;
    bool readThroughTypeTree = false;
    const int previous = m_FileBeingRead;
    m_FileBeingRead = key.serializedFileIndex;
    {
        ObjectReadScope reading;
        file.ReadObject(stored, 1, persistent, &typeTree, &readThroughTypeTree, object);
    }
    m_FileBeingRead = previous;
    m_LastReferenceID = 0;
    CompleteEntryRead(instanceID, typeTree, readThroughTypeTree);
    if (tracker)
        tracker->ObjectRead(object);
}

Object* AssetFileManager::LoadWithoutIntegrating(int instanceID)
{
    MutexLock lock(m_ManagerLock);
    {
        MutexLock activationLock(m_ActivationLock);
        const ActivationEntry* found = m_Activation.Find(instanceID);
        if (found && found->readRequested)
            return found->object;
    }
    StoredObjectKey key;
    if (!m_Remapper.InstanceIDToKey(instanceID, key))
        return nullptr;
    const SerializedObjectEntry* stored = nullptr;
    AssetFile* file = FileHoldingObject(key.serializedFileIndex, key.pathID, &stored);
    if (!file)
        return nullptr;
    Object* object = EnterActivation(*file, *stored, key, instanceID, true);
    if (object)
        ReadEntry(*file, *stored, key, instanceID, *object, true, nullptr);
    return object;
}

Object* AssetFileManager::FindOrCreateUnread(int instanceID)
{
    // Reached from inside a read, which already holds the manager lock: taking it first keeps the lock order.
    MutexLock lock(m_ManagerLock);
    MutexLock activationLock(m_ActivationLock);
    // Under the activation lock an ID is never in both the table and the registry (objects leave the one before
    // they enter the other), so asking the table first gives the same answer and most often spares the registry.
    if (!IsFreshID(instanceID)) {
        if (const ActivationEntry* found = m_Activation.Find(instanceID))
            return found->object;
        if (Object* registered = FindObjectInInstanceIDMapThreadSafe(instanceID))
            return registered;
    }
    StoredObjectKey key = m_LastReferenceKey;
    if (instanceID != m_LastReferenceID && !m_Remapper.InstanceIDToKey(instanceID, key))
        return nullptr;
    const SerializedObjectEntry* stored = nullptr;
    AssetFile* file = FileHoldingObject(key.serializedFileIndex, key.pathID, &stored);
    // Both looked in just now, under the lock the table is changed under.
    return file ? AddActivationEntry(*file, *stored, key, instanceID, false) : nullptr;
}

Object* AssetFileManager::IntegrateReadObject(int instanceID)
{
    const ActivationEntry* found = m_Activation.Find(instanceID);
    if (!found || !found->read) {
        m_ActivationLock.Unlock();
        return nullptr;
    }
    Object* object = found->object;
    EraseActivationEntry(*found);
    InsertIntoInstanceIDMap(object);
    m_ActivationLock.Unlock();
    object->CheckConsistency();
    object->AwakeAfterLoad(kAwakeFromLoadMode);
    return object;
}

void AssetFileManager::LoadUnreadEntries()
{
    MutexLock lock(m_ManagerLock);
    dynamic_array<int> unread(kMemTempAlloc);
    for (;;) {
        unread.clear();
        {
            MutexLock activationLock(m_ActivationLock);
            // Mostly every entry was asked for already: no need to walk the whole table to find none.
            if (m_UnrequestedCount == 0)
                return;
            unread.reserve(std::max<size_t>(100, m_UnrequestedCount));
            m_Activation.ForEach([&unread](int instanceID, const ActivationEntry& entry) {
                if (!entry.readRequested)
                    unread.push_back(instanceID);
                return true;
            });
        }
        if (unread.empty())
            return;
        // Table order is arbitrary; ascending IDs keep loads reproducible.
        std::sort(unread.begin(), unread.end());
        for (int instanceID : unread) {
            LoadWithoutIntegrating(instanceID);
            // An entry whose file lost the object is never read; it must not be collected again.
            MutexLock activationLock(m_ActivationLock);
            if (ActivationEntry* found = m_Activation.Find(instanceID))
                RequestRead(*found);
        }
    }
}

void AssetFileManager::IntegrateQueue(AwakeFromLoadQueue& queue)
{
    queue.RegisterAllObjects();
    queue.AwakeAfterLoadSortedByID(true);
}

void AssetFileManager::IntegrateAllActivating()
{
    MutexLock lock(m_ManagerLock);
    for (;;) {
        LoadUnreadEntries();
        AwakeFromLoadQueue queue(kMemTempAlloc);
        {
            MutexLock activationLock(m_ActivationLock);
            if (m_Activation.GetCount() == 0)
                return;
            DrainActivationTable(queue);
        }
        IntegrateQueue(queue);
    }
}

Object* AssetFileManager::FindReadObject(int instanceID)
{
    MutexLock lock(m_ActivationLock);
    const ActivationEntry* found = m_Activation.Find(instanceID);
    return found && found->read ? found->object : nullptr;
}

Object* AssetFileManager::FindActivatingObject(int instanceID)
{
    MutexLock lock(m_ActivationLock);
    const ActivationEntry* found = m_Activation.Find(instanceID);
    return found ? found->object : nullptr;
}

size_t AssetFileManager::GetActivationCount()
{
    MutexLock lock(m_ActivationLock);
    return m_Activation.GetCount();
}

void AssetFileManager::ListActivatingIDs(dynamic_array<int>& instanceIDs)
{
    MutexLock lock(m_ActivationLock);
    instanceIDs.reserve(instanceIDs.size() + m_Activation.GetCount());
    m_Activation.ForEach([&instanceIDs](int instanceID, const ActivationEntry&) {
        instanceIDs.push_back(instanceID);
        return true;
    });
}

void AssetFileManager::MoveToAwakeQueue(const int* instanceIDs, int count, AwakeFromLoadQueue& queue)
{
    MutexLock lock(m_ActivationLock);
    dynamic_array<Object*> objects(kMemTempAlloc);
    objects.reserve(static_cast<size_t>(std::max(count, 0)));
    for (int index = 0; index < count; ++index) {
        const ActivationEntry* found = m_Activation.Find(instanceIDs[index]);
        if (!found)
            continue;
        if (found->object)
            objects.push_back(found->object);
        EraseActivationEntry(*found);
    }
    queue.AddAll(objects.data(), objects.size());
}

void AssetFileManager::DrainActivationTable(AwakeFromLoadQueue& queue)
{
    MutexLock lock(m_ActivationLock);
    dynamic_array<Object*> objects(kMemTempAlloc);
    objects.reserve(m_Activation.GetCount());
    m_Activation.ForEach([&objects](int, const ActivationEntry& entry) {
        if (entry.object)
            objects.push_back(entry.object);
        return true;
    });
    queue.AddAll(objects.data(), objects.size());
    m_Activation.Clear();
    m_UnrequestedCount = 0;
}

void AssetFileManager::DropLoadedIDs(int* instanceIDs, int count)
{
    MutexLock lock(m_ActivationLock);
    LockObjectCreation();
    for (int index = 0; index < count; ++index) {
        const int instanceID = instanceIDs[index];
        if (instanceID != 0 && (m_Activation.Find(instanceID) || FindObjectInInstanceIDMap(instanceID)))
            instanceIDs[index] = 0;
    }
    UnlockObjectCreation();
}

void AssetFileManager::LoadObjectList(const int* instanceIDs, int count, ProgressTracker* tracker)
{
    if (!instanceIDs || count <= 0)
        return;
    MutexLock lock(m_ManagerLock);
    dynamic_array<int> wanted(kMemTempAlloc);
    wanted.assign(instanceIDs, instanceIDs + count);
    DropLoadedIDs(wanted.data(), count);
    for (int instanceID : wanted) {
        if (tracker)
            tracker->Step();
        StoredObjectKey key;
        if (instanceID == 0 || !m_Remapper.InstanceIDToKey(instanceID, key) || key.serializedFileIndex == -1)
            continue;
        const SerializedObjectEntry* stored = nullptr;
        AssetFile* file = FileHoldingObject(key.serializedFileIndex, key.pathID, &stored);
        if (!file)
            continue;
        bool alreadyRead = false;
        Object* object = EnterActivation(*file, *stored, key, instanceID, true, &alreadyRead);
        if (object && !alreadyRead)
            ReadEntry(*file, *stored, key, instanceID, *object, true, tracker);
    }
    LoadUnreadEntries();
}

int AssetFileManager::LoadWholeFile(const EngineString& path, const int64_t* pathIDs, int* instanceIDs, int count,
                                    bool reserveRange, ProgressTracker* tracker)
{
    MutexLock lock(m_ManagerLock);
    const int index = PathToIndex(path, true);
    AssetFile* file = index < 0 ? nullptr : OpenFileAt(index).file;
    if (!file)
        return 1;
    dynamic_array<int64_t> listedPathIDs(kMemTempAlloc);
    dynamic_array<int> listedInstanceIDs(kMemTempAlloc);
    // The file's own list holds only objects it has and that were not destroyed.
    const bool listed = count == -1 || !pathIDs || !instanceIDs;
    if (listed) {
        ListPathIDs(path, listedPathIDs);
        count = static_cast<int>(listedPathIDs.size());
        if (tracker)
            tracker->total += static_cast<float>(count);
        listedInstanceIDs.resize_initialized(listedPathIDs.size(), 0);
        pathIDs = listedPathIDs.data();
        instanceIDs = listedInstanceIDs.data();
    }
    if (count <= 0)
        return 0;

    // A range is taken only when every path ID fits it; otherwise the maps give the same objects other IDs.
    const bool ranged =
        reserveRange && m_Remapper.ReserveRange(index, std::span<const int64_t>(pathIDs, static_cast<size_t>(count)));
    m_Remapper.KeysToInstanceIDs(index, std::span<const int64_t>(pathIDs, static_cast<size_t>(count)), instanceIDs);
    // Neither loaded nor being loaded, as a range's IDs are by birth and the others were just checked: until the
    // batch enters them, the activation table and the registry need not be asked about these IDs again.
    if (!ranged)
        DropLoadedIDs(instanceIDs, count);
    TrackFreshIDs(instanceIDs, count, ranged, std::min(static_cast<size_t>(count), file->GetObjects().size()));
    {
        // Room for the whole batch at once rather than rehashing as it grows; never for more objects than the
        // file holds, whatever count the caller passed.
        MutexLock activationLock(m_ActivationLock);
        m_Activation.Reserve(std::min(static_cast<size_t>(count), file->GetObjects().size()));
    }

    const OpenFileSlot& slot = m_Slots[static_cast<size_t>(index)];
    for (int position = 0; position < count; ++position) {
        if (tracker)
            tracker->Step();
        const int instanceID = instanceIDs[position];
        const StoredObjectKey key{index, pathIDs[position]};
        // The file's own list names only rows it has that were not destroyed.
        const SerializedObjectEntry* stored = instanceID == 0 ? nullptr : file->FindObject(key.pathID);
        if (!stored || (!listed && IsDestroyed(slot, key.pathID)))
            continue;
        bool alreadyRead = false;
        Object* object = EnterActivation(*file, *stored, key, instanceID, true, &alreadyRead);
        if (object && !alreadyRead)
            ReadEntry(*file, *stored, key, instanceID, *object, !ranged, tracker);
    }
    LoadUnreadEntries();
    ForgetFreshIDs();
    if (ranged)
        m_Remapper.CloseRange();
    return 0;
}

int AssetFileManager::LoadWholeFileAndIntegrate(const EngineString& path)
{
    MutexLock lock(m_ManagerLock);
    ProgressTracker tracker;
    const int result = LoadWholeFile(path, nullptr, nullptr, -1, false, &tracker);
    AwakeFromLoadQueue queue(kMemTempAlloc);
    DrainActivationTable(queue);
    IntegrateQueue(queue);
    return result;
}

Object* AssetFileManager::LoadAndIntegrate(int instanceID)
{
    // A reference resolved in the middle of a read gets its object as read: integrated alone here, it would be
    // published and woken before the rest of its load (on the loading thread, too), and an object of a scene
    // would then count as one of the scenes it replaces, which the scene's activation destroys.
    if (t_ObjectReads > 0)
        if (Object* read = FindReadObject(instanceID))
            return read;
    m_ActivationLock.Lock();
    if (Object* integrated = IntegrateReadObject(instanceID))
        return integrated;
    MutexLock lock(m_ManagerLock);
    if (m_FileBeingRead != kNoFile) {
        ORBEL_ERROR("Recursive Serialization is not supported. You can't dereference a PPtr while loading. "
                    "(Constructors of C# classes may not load objects either eg. EditorGUIUtility.TextContent "
                    "should be moved to OnEnable. See stacktrace.)");
        return nullptr;
    }
    // Callers look in the registry first; one that did not still gets the one object of that ID.
    if (Object* registered = FindObjectInInstanceIDMapThreadSafe(instanceID))
        return registered;
    Object* object = LoadWithoutIntegrating(instanceID);
    if (object)
        IntegrateAllActivating();
    return object;
}

bool AssetFileManager::RereadObject(Object& object)
{
    MutexLock lock(m_ManagerLock);
    const int instanceID = object.GetInstanceID();
    StoredObjectKey key;
    if (!m_Remapper.InstanceIDToKey(instanceID, key)) {
        ReportMessage("Trying to reload asset from disk that is not stored on disk", 0, "", __LINE__, kReportError,
                      instanceID);
        return false;
    }
    AssetFile* file = FileHoldingObject(key.serializedFileIndex, key.pathID);
    if (!file) {
        ReportMessage("Trying to reload asset but can't find object on disk", 0, "", __LINE__, kReportError,
                      instanceID);
        return false;
    }
    const int previous = m_FileBeingRead;
    m_FileBeingRead = key.serializedFileIndex;
    {
        ObjectReadScope reading;
        file->ReadObject(key.pathID, 1, true, nullptr, nullptr, object);
    }
    object.AwakeAfterLoadInBackground();
    m_FileBeingRead = previous;
    m_LastReferenceID = 0;
    object.AwakeAfterLoad(kAwakeFromLoadMode);
    IntegrateAllActivating();
    return true;
}

// ---- The object model's persistence ----

Object* AssetFileManager::LoadObjectByInstanceID(int instanceID)
{
    return instanceID > 0 ? LoadAndIntegrate(instanceID) : nullptr;
}

Object* AssetFileManager::LoadObjectByInstanceIDThreadSafe(int instanceID)
{
    if (Object* registered = FindObjectInInstanceIDMapThreadSafe(instanceID))
        return registered;
    return LoadObjectByInstanceID(instanceID);
}

Object* AssetFileManager::FindThreadLoadedObject(int instanceID)
{
    return FindReadObject(instanceID);
}

bool AssetFileManager::IsInstanceIDLoadable(int instanceID)
{
    return instanceID > 0 && CanCreateInstance(instanceID);
}

bool AssetFileManager::HasObjectForInstanceID(int instanceID)
{
    MutexLock lock(m_ManagerLock);
    StoredObjectKey key;
    if (instanceID <= 0 || !m_Remapper.InstanceIDToKey(instanceID, key))
        return false;
    const int index = key.serializedFileIndex;
    if (index < 0 || static_cast<size_t>(index) >= m_Slots.size())
        return false;
    // Only files already open count: asking must not open one.
    OpenFileSlot& slot = m_Slots[static_cast<size_t>(index)];
    if (!slot.file || !slot.file->IsAvailable(key.pathID) || IsDestroyed(slot, key.pathID))
        return false;
    const ClassRegistration* info = FindClassInfo(slot.file->GetClassID(key.pathID));
    return info && !info->isAbstract;
}

void AssetFileManager::MakeObjectUnpersistent(int instanceID, int mode)
{
    ForgetObject(instanceID, mode == kDestroyFromFile);
}

void AssetFileManager::ReserveInstanceIDRanges()
{
    RaiseInstanceIDFloors();
}

int AssetFileManager::GetInstanceIDForFileObject(const EngineString& path, int64_t localID)
{
    return InstanceIDForPath(path, localID);
}

void AssetFileManager::LoadObjectsByInstanceIDs(const int* instanceIDs, int count, ProgressTracker* tracker)
{
    MutexLock lock(m_ManagerLock);
    LoadObjectList(instanceIDs, count, tracker);
    IntegrateAllActivating();
}

int AssetFileManager::LoadFileCompletely(const EngineString& path)
{
    return LoadWholeFileAndIntegrate(path);
}

void AssetFileManager::GetPreloadInstanceIDs(Object& preloadData, InstanceIDArray& instanceIDs)
{
    instanceIDs.clear();
    if (FindClassInfo(PreloadData::kClassID) && IsDerivedFrom(preloadData, PreloadData::kClassID))
        static_cast<PreloadData&>(preloadData).GetAssets(instanceIDs);
}

DataPathError ResolveExternalReferencePath(const EngineString& stored, EngineString& path)
{
    if (IsBuiltinResourcesPath(stored)) {
        path = stored;
        return DataPathError::kNone;
    }
    // Game data names these paths: nothing may reach outside the data folder.
    return ResolveDataPath("", std::string_view(stored.data(), stored.size()), path);
}

// ---- Life cycle ----

AssetFileManager* CreateAssetFileManager()
{
    if (!g_AssetFileManager)
        g_AssetFileManager = NewWithLabel<AssetFileManager>(kMemManager);
    return g_AssetFileManager;
}

AssetFileManager* GetAssetFileManager()
{
    return g_AssetFileManager;
}

void DestroyAssetFileManager()
{
    AssetFileManager* manager = g_AssetFileManager;
    if (manager)
        DeleteWithLabel(manager, kMemManager);
    g_AssetFileManager = nullptr;
    DestroyAsyncReadManager();
}
