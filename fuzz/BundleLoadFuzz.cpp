// A bundle from arbitrary bytes, loaded as a script's AssetBundle.LoadFromMemory loads it: through the conversion
// worker into "mem:/", checked, mounted under "archive:/", its serialized files opened and its AssetBundle read or
// made. Then every lookup of the loaded bundle, and Unload(true), after which nothing of it may be left: no file
// open, nothing mounted or registered, its memory folder gone.
#include "Runtime/Archives/ArchiveRedirectHandler.h"
#include "Runtime/Archives/ArchiveStorageReader.h"
#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/AssetBundles/AssetBundleLoadOperation.h"
#include "Runtime/AssetBundles/AssetBundleManager.h"
#include "Runtime/AssetBundles/AssetBundleUnload.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtility.h"
#include "Runtime/Files/LocalFileSystemHandler.h"
#include "Runtime/Files/MemoryFile.h"
#include "Runtime/Files/MemoryFileSystemHandler.h"
#include "Runtime/Foundation/Utilities/PathNameUtility.h"
#include "Runtime/Mono/MonoClasses.h"
#include "Runtime/Player/PlayerSetup.h"
#include "Runtime/SerializedFile/AssetFileManager.h"
#include "Runtime/SerializedFile/PreloadData.h"
#include "fuzz/FuzzSupport.h"

#include <vector>

namespace {
// A container that declares more than this is left alone: its conversion would keep all of it in memory.
constexpr uint64_t kMaxUncompressedSize = 16u << 20;

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void StartEngineOnce()
{
    static bool started = false;
    if (started)
        return;
    PlayerFirstSetup();
    RegisterAllClassCallbacks();
    RegisterSerializedFileClassCallbacks();
    RegisterAssetBundleClassCallbacks();
    RegisterMonoClassCallbacks();
    RegisterAllClasses();
    if (!GetFileSystem())
        CreateFileSystem(NewWithLabel<LocalFileSystemHandler>(kMemFile),
                         NewWithLabel<MemoryFileSystemHandler>(kMemFile, "mem:/"));
    CreateAssetFileManager();
    CreateAssetBundleManager();
    started = true;
}

uint64_t DeclaredSize(std::vector<uint8_t>& bytes)
{
    FileEntry entry;
    CreateMemoryFileEntry(entry, kMemFile, kFileOpenRead, bytes.data(), bytes.size(), false);
    ArchiveStorageReader* reader = ArchiveStorageReader::Create();
    const uint64_t size = reader->Open(entry) == 0 ? reader->GetUncompressedSize() : 0;
    reader->Release();
    return size;
}

// The paths of the bundle's serialized files, as the load opened them.
std::vector<EngineString> SerializedFiles(const ArchiveStorageReader& storage)
{
    std::vector<EngineString> paths;
    const EngineString folder = EngineString("archive:/") + storage.GetMountPrefix();
    for (const ArchiveNode& node : storage.GetNodes())
        if (node.flags & kArchiveNodeSerializedFile)
            paths.push_back(AppendPathName(folder, node.path));
    return paths;
}

void ExerciseLoadedBundle(AssetBundle& bundle)
{
    ArchiveStorageReader* storage = bundle.GetArchiveStorage();
    Check(storage != nullptr && !storage->GetNodes().empty());
    Check(GetArchiveRedirectHandler().IsMounted());
    const std::vector<EngineString> files = SerializedFiles(*storage);
    Check(!files.empty());
    AssetFileManager& manager = *GetAssetFileManager();
    for (const EngineString& path : files)
        Check(manager.IsFileOpen(path));

    const AssetTypeFilter any;
    for (const AssetBundleEntry& entry : bundle.GetContainer()) {
        bundle.GetPathRange(entry.first);
        bundle.LoadAssetOfType(entry.first, any);
    }
    bundle.GetMainAsset();
    std::vector<Object*> loaded;
    bundle.LoadAssetsOfType(EngineString(), any, loaded);
    std::vector<EngineString> names;
    bundle.GetAllAssetNames(names);
    bundle.GetAllScenePaths(names);
    std::vector<EngineString> scenes;
    bundle.GetSceneNames(scenes);
    AssetBundleManager& registry = GetAssetBundleManager();
    for (const EngineString& scene : scenes) {
        // A scene of a registered bundle is found inside its folder, unless another bundle registered it first.
        const EngineString level = registry.GetLevelPath(scene);
        Check(level.empty() || level.compare(0, 9, "archive:/") == 0);
    }
    const EngineString folder = bundle.GetCleanupPath();
    const EngineString name = bundle.GetAssetBundleName().c_str();
    const int instanceID = bundle.GetInstanceID();

    UnloadAssetBundleFiles(&bundle, true);
    Check(GetAssetBundleFromInstanceID(instanceID) == nullptr);
    Check(!GetArchiveRedirectHandler().IsMounted());
    for (const EngineString& path : files)
        Check(!manager.IsFileOpen(path));
    Check(name.empty() || registry.FindBundleByName(name.c_str()) == nullptr);
    Check(folder.empty() || !IsFileOrDirectoryExisting(folder));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartEngineOnce();
    std::vector<uint8_t> bytes(data, data + size);
    if (DeclaredSize(bytes) > kMaxUncompressedSize)
        return 0;
    AssetBundle* bundle = LoadAssetBundleFromMemory(bytes.data(), bytes.size(), 0);
    if (bundle)
        ExerciseLoadedBundle(*bundle);
    // A failed load leaves nothing mounted either.
    Check(!GetArchiveRedirectHandler().IsMounted());
    return 0;
}
