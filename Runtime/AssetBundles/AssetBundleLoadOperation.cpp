#include "Runtime/AssetBundles/AssetBundleLoadOperation.h"

#include "Runtime/Archives/ArchiveRedirectHandler.h"
#include "Runtime/Archives/ArchiveStorageReader.h"
#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/AssetBundles/AssetBundleManager.h"
#include "Runtime/AssetBundles/AssetBundleUnload.h"
#include "Runtime/AssetBundles/BundleFileNaming.h"
#include "Runtime/AssetBundles/CachingManager.h"
#include "Runtime/Files/FileUtility.h"
#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/PathNameUtility.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/SerializedFile/AssetFileManager.h"

#include <algorithm>

namespace {
// The asset file manager's flags for a bundle's serialized files.
constexpr uint32_t kBundleFileFlags = 256;
constexpr uint64_t kCRCReadSize = 32768;
// Any code the table below does not name.
constexpr int32_t kBundleLoadInternalError = 10;

const char* DefaultErrorFormat(int32_t code)
{
    switch (code) {
    case kBundleLoadCancelled:
        return "Cancelled loading AssetBundle '%s'.";
    case kBundleLoadInvalidCRC:
        return "AssetBundle '%s' has invalid crc!";
    case kBundleLoadCacheFailed:
        return "Failed to initialize cache for the AssetBundle '%s'.";
    case kBundleLoadNotABundle:
        return "The '%s' file is not a valid AssetBundle.";
    case kBundleLoadNoSerializedData:
        return "The AssetBundle '%s' can't be loaded because it doesn't have serialized data.";
    case kBundleLoadIncompatible:
        return "The AssetBundle '%s' can't be loaded because it was not built with the right version or build "
               "target.";
    case kBundleLoadSameFilesLoaded:
        return "The AssetBundle '%s' can't be loaded because another AssetBundle with the same files is already "
               "loaded.";
    case kBundleLoadReadFailed:
        return "Failed to read data for the AssetBundle '%s'.";
    case kBundleLoadDecompressFailed:
        return "Failed to decompress data for the AssetBundle '%s'.";
    default:
        return "The AssetBundle '%s' can't be loaded because of internal error.";
    }
}

// Path ID 1, else 2, of the first serialized file when an AssetBundle is stored there; 0 otherwise.
int64_t FindStoredBundleObject(AssetFileManager& files, const EngineString& firstFile)
{
    for (int64_t pathID : {int64_t(1), int64_t(2)})
        if (files.ClassIDAt(firstFile, pathID) == AssetBundle::kClassID)
            return pathID;
    return 0;
}

AssetBundle* MakeEmptyAssetBundle()
{
    auto* bundle = static_cast<AssetBundle*>(ProduceInstance<AssetBundle>(kMemBaseObject, ObjectCreationMode::Default));
    if (!bundle)
        return nullptr;
    if (!Object::IssueInstanceID(bundle)) {
        DestroyUnregisteredObject(bundle);
        return nullptr;
    }
    bundle->Reset();
    bundle->AwakeAfterLoad(kAwakeCreatedByCode);
    return bundle;
}
} // namespace

AssetBundleLoadOperation::AssetBundleLoadOperation(const EngineString& bundleName) : m_BundleName(bundleName)
{
}

AssetBundleLoadOperation::~AssetBundleLoadOperation()
{
    DestroyArchiveReader();
    ReleaseDataPath();
}

void AssetBundleLoadOperation::DestroyArchiveReader()
{
    if (m_ArchiveReader)
        m_ArchiveReader->Release();
    m_ArchiveReader = nullptr;
}

void AssetBundleLoadOperation::ReleaseDataPath()
{
    if (m_DataPath.empty())
        return;
    // A temporary cache folder that never became an entry was never locked: unlocking ignores it, and the next
    // start-up's clean-up removes it.
    if (m_DataPathIsCacheEntry)
        GetCachingManager().UnlockEntry(m_DataPath);
    else
        DeleteFileOrDirectory(m_DataPath);
    m_DataPath.clear();
    m_DataPathIsCacheEntry = false;
}

void AssetBundleLoadOperation::SetError(int32_t code, const char* text)
{
    int32_t expected = kBundleLoadNoError;
    if (code == kBundleLoadNoError || !m_Error.compare_exchange_strong(expected, code, std::memory_order_acq_rel))
        return;
    MutexLock lock(m_Mutex);
    m_ErrorMessage = text ? EngineString(text) : FormatString(DefaultErrorFormat(code), m_BundleName.c_str());
}

EngineString AssetBundleLoadOperation::GetErrorMessage() const
{
    MutexLock lock(m_Mutex);
    return m_ErrorMessage;
}

void AssetBundleLoadOperation::ReportError() const
{
    const int32_t code = GetError();
    if (code == kBundleLoadNoError || code == kBundleLoadCancelled)
        return;
    MutexLock lock(m_Mutex);
    ORBEL_ERROR(m_ErrorMessage.c_str());
}

void AssetBundleLoadOperation::QueueIntegration()
{
    GetLoadOperationQueue().AddTakingReference(*this);
}

void AssetBundleLoadOperation::FinishOnMainThread()
{
    if (!Integrate())
        ReportError();
}

AssetBundle* AssetBundleLoadOperation::GetBundle() const
{
    const int instanceID = m_BundleInstanceID.load(std::memory_order_seq_cst);
    return instanceID != 0 ? GetAssetBundleFromInstanceID(instanceID) : nullptr;
}

int AssetBundleLoadOperation::OpenArchiveInPlace(const char* path, uint64_t offset)
{
    DestroyArchiveReader();
    ArchiveStorageReader* reader = ArchiveStorageReader::Create();
    if (reader->Open(path, offset) != 0) {
        reader->Release();
        return -1;
    }
    if (!reader->IsDirectoryReady() || reader->HasStreamedCompressedBlocks()) {
        reader->Release();
        return 1;
    }
    m_ArchiveReader = reader;
    if (!CheckArchiveCRC()) {
        DestroyArchiveReader();
        return -1;
    }
    // Nothing stays open until the bundle's files are read.
    reader->CloseFile();
    return 0;
}

bool AssetBundleLoadOperation::CheckArchiveCRC()
{
    if (!m_ArchiveReader)
        return false;
    if (m_ExpectedCRC == 0)
        return true;
    const uint64_t total = m_ArchiveReader->GetUncompressedSize();
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.resize_uninitialized(kCRCReadSize);
    uint32_t crc = CRC32Begin();
    for (uint64_t position = 0; position < total;) {
        uint64_t got = 0;
        if (!m_ArchiveReader->Read(position, std::min(kCRCReadSize, total - position), buffer.data(), &got) || got == 0)
            break;
        crc = CRC32Update(crc, buffer.data(), static_cast<size_t>(got));
        position += got;
    }
    const uint32_t calculated = CRC32End(crc);
    if (calculated == m_ExpectedCRC) {
        m_ExpectedCRC = 0;
        return true;
    }
    SetError(kBundleLoadInvalidCRC,
             FormatString("CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'",
                          m_ExpectedCRC, calculated, m_BundleName.c_str())
                 .c_str());
    return false;
}

void AssetBundleLoadOperation::UndoIntegration(const std::vector<EngineString>& serializedFiles)
{
    if (AssetFileManager* files = GetAssetFileManager())
        for (const EngineString& path : serializedFiles)
            files->CloseFile(path, true);
    GetArchiveRedirectHandler().UnmountArchive(*m_ArchiveReader);
}

bool AssetBundleLoadOperation::Integrate()
{
    if (GetError() != kBundleLoadNoError) {
        DestroyArchiveReader();
        return false;
    }
    AssetFileManager* files = GetAssetFileManager();
    if (!m_ArchiveReader || !files)
        return false;
    const ArchiveNodeList& nodes = m_ArchiveReader->GetNodes();
    if (nodes.empty()) {
        SetError(kBundleLoadNoSerializedData);
        return false;
    }
    const EngineString& firstNode = nodes.front().path;
    m_ArchiveReader->SetMountPrefix(GetAssetBundleArchiveFolder(firstNode).c_str());
    const EngineString archivePath = GetAssetBundleArchivePath(firstNode);
    std::vector<EngineString> serializedFiles;
    for (const ArchiveNode& node : nodes)
        if (node.flags & kArchiveNodeSerializedFile)
            serializedFiles.push_back(AppendPathName(archivePath, node.path));
    if (serializedFiles.empty()) {
        SetError(kBundleLoadNoSerializedData);
        return false;
    }

    {
        MutexLock lock(files->GetManagerLock());
        for (const EngineString& path : serializedFiles) {
            if (files->IsFileOpen(path)) {
                SetError(kBundleLoadSameFilesLoaded);
                return false;
            }
        }
        if (!GetArchiveRedirectHandler().MountArchive(*m_ArchiveReader)) {
            SetError(kBundleLoadInternalError);
            return false;
        }
        for (const EngineString& path : serializedFiles) {
            if (!files->OpenStreamFile(path, path, kBundleFileFlags, 0, -1)) {
                SetError(kBundleLoadIncompatible);
                UndoIntegration(serializedFiles);
                return false;
            }
        }
        if (m_CompatibilityChecks) {
            for (const EngineString& path : serializedFiles) {
                EngineString error;
                if (!CheckAssetBundleTypeHashes(path, m_BundleName.c_str(), error)) {
                    SetError(kBundleLoadIncompatible, error.empty() ? nullptr : error.c_str());
                    UndoIntegration(serializedFiles);
                    return false;
                }
            }
        }
    }
    return CreateAssetBundleObject(serializedFiles);
}

bool AssetBundleLoadOperation::CreateAssetBundleObject(const std::vector<EngineString>& serializedFiles)
{
    AssetFileManager& files = *GetAssetFileManager();
    AssetBundle* bundle = nullptr;
    if (const int64_t pathID = FindStoredBundleObject(files, serializedFiles.front())) {
        Object* stored = ResolveNullable(files.InstanceIDForPath(serializedFiles.front(), pathID));
        if (stored && IsDerivedFrom(*stored, AssetBundle::kClassID))
            bundle = static_cast<AssetBundle*>(stored);
    }
    // A bundle of streamed scenes stores none.
    if (!bundle)
        bundle = MakeEmptyAssetBundle();
    if (!bundle) {
        SetError(kBundleLoadInternalError);
        UndoIntegration(serializedFiles);
        return false;
    }

    // The bundle owns its data from now on; the operation releases nothing of it.
    bundle->SetArchiveStorage(m_ArchiveReader);
    m_ArchiveReader = nullptr;
    bundle->SetCleanupPath(m_DataPath, m_DataPathIsCacheEntry);
    m_DataPath.clear();
    m_DataPathIsCacheEntry = false;

    if (m_CompatibilityChecks) {
        EngineString error;
        if (!CheckAssetBundleRuntimeCompatibility(*bundle, m_BundleName.c_str(), error)) {
            SetError(kBundleLoadIncompatible, error.c_str());
            UnloadAssetBundleFiles(bundle, true);
            return false;
        }
    }
    GetAssetBundleManager().Register(*bundle);
    m_BundleInstanceID.store(bundle->GetInstanceID(), std::memory_order_seq_cst);
    return true;
}
