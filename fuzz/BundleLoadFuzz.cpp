// A bundle from arbitrary bytes, loaded as a script's AssetBundle.LoadFromMemory or LoadFromFile loads it: from
// memory through the conversion worker into "mem:/"; from a file opened in place, or converted when its blocks
// cannot be read there; checked against an expected CRC, mounted under "archive:/", its serialized files opened
// and its AssetBundle read or made. Then every lookup of the loaded bundle, and Unload(true), after which nothing
// of it may be left: no file open, nothing mounted or registered, its memory folder gone.
// The input: one byte of mode (bit 0: load from a file, bit 1: expect the CRC that follows), the CRC (4 bytes,
// little-endian; always there), then the bundle.
#include "Runtime/Archives/ArchiveRedirectHandler.h"
#include "Runtime/Archives/ArchiveStorageReader.h"
#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/AssetBundles/AssetBundleLoadOperation.h"
#include "Runtime/AssetBundles/AssetBundleManager.h"
#include "Runtime/AssetBundles/AssetBundleUnload.h"
#include "Runtime/Files/FileAccessor.h"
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
constexpr size_t kParameterBytes = 5;
constexpr uint8_t kFromFile = 1;
constexpr uint8_t kExpectCRC = 2;
// Where a file load finds the input: in memory, as "mem:/" paths are, so that runs write nothing to the disk.
constexpr const char* kInputPath = "mem:/fuzz-input.bundle";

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
    // The file kind's input lives there.
    Check(GetFileSystem()->MountMemoryFileSystem());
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

bool WriteInputFile(const std::vector<uint8_t>& bytes)
{
    FileAccessor file;
    const bool written = file.Open(kInputPath, kFileOpenWrite) && file.WriteAll(bytes.size(), bytes.data());
    return file.Close() && written;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartEngineOnce();
    if (size < kParameterBytes)
        return 0;
    const uint8_t mode = data[0];
    const uint32_t crc = (mode & kExpectCRC) ? uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16 |
                                                   uint32_t(data[4]) << 24
                                             : 0;
    std::vector<uint8_t> bytes(data + kParameterBytes, data + size);
    if (DeclaredSize(bytes) > kMaxUncompressedSize)
        return 0;
    const bool fromFile = (mode & kFromFile) != 0;
    if (fromFile)
        Check(WriteInputFile(bytes));
    AssetBundle* bundle = fromFile ? LoadAssetBundleFromFile(EngineString(kInputPath), crc, 0)
                                   : LoadAssetBundleFromMemory(bytes.data(), bytes.size(), crc);
    if (bundle)
        ExerciseLoadedBundle(*bundle);
    // A failed load leaves nothing mounted either, and the input file is closed whichever way it went.
    Check(!GetArchiveRedirectHandler().IsMounted());
    if (fromFile)
        Check(DeleteFileOrDirectory(EngineString(kInputPath)));
    return 0;
}
