#include "Runtime/AssetBundles/AssetBundleUnload.h"

#include "Runtime/Archives/ArchiveRedirectHandler.h"
#include "Runtime/Archives/ArchiveStorageReader.h"
#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/AssetBundles/AssetBundleManager.h"
#include "Runtime/AssetBundles/BundleFileNaming.h"
#include "Runtime/AssetBundles/CachingManager.h"
#include "Runtime/Files/FileUtility.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/PathNameUtility.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/EngineInitialization.h"
#include "Runtime/SerializedFile/AssetFileManager.h"

namespace {
std::vector<EngineString> SerializedFilePaths(const ArchiveStorageReader& storage)
{
    std::vector<EngineString> paths;
    const ArchiveNodeList& nodes = storage.GetNodes();
    if (nodes.empty())
        return paths;
    const EngineString archivePath = GetAssetBundleArchivePath(nodes.front().path);
    for (const ArchiveNode& node : nodes)
        if (node.flags & kArchiveNodeSerializedFile)
            paths.push_back(AppendPathName(archivePath, node.path));
    return paths;
}
} // namespace

void UnloadAssetBundleFiles(AssetBundle* bundle, bool unloadAllLoadedObjects)
{
    const int instanceID = bundle ? bundle->GetInstanceID() : 0;
    bundle = GetAssetBundleFromInstanceID(instanceID);
    if (bundle)
        GetAssetBundleManager().Unregister(*bundle);
    ArchiveStorageReader* storage = bundle ? bundle->GetArchiveStorage() : nullptr;
    if (!storage) {
        ORBEL_ERROR("Resource file has already been unloaded.");
        return;
    }
    // The object goes before these are used.
    const EngineString cleanupPath = bundle->GetCleanupPath();
    const bool cleanupIsCacheFolder = bundle->IsCleanupPathCacheFolder();
    bundle->SetArchiveStorage(nullptr);

    const std::vector<EngineString> files = SerializedFilePaths(*storage);
    AssetFileManager* manager = GetAssetFileManager();
    for (const EngineString& path : files) {
        if (unloadAllLoadedObjects)
            UnloadFileObjects(path);
        else if (manager)
            manager->ForgetFileObjects(path);
    }
    // Found only when it did not come from the bundle's files or they were left alive.
    DeleteObjectByInstanceID(instanceID);
    UnloadSerializedFileList(files);
    GetArchiveRedirectHandler().UnmountArchive(*storage);
    storage->Release();

    if (cleanupPath.empty())
        return;
    if (cleanupIsCacheFolder)
        GetCachingManager().UnlockEntry(cleanupPath);
    else
        DeleteFileOrDirectory(cleanupPath);
}

void UnloadSerializedFileList(const std::vector<EngineString>& paths)
{
    AssetFileManager* manager = GetAssetFileManager();
    if (!manager)
        return;
    for (const EngineString& path : paths)
        manager->CloseFile(path, true);
}
