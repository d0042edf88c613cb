#pragma once

#include "Runtime/Archives/ArchiveRedirectHandler.h"
#include "Runtime/Archives/ArchiveStorageReader.h"
#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/AssetBundles/AssetBundleManager.h"
#include "Runtime/AssetBundles/BundleFileNaming.h"
#include "Runtime/Loading/LoadOperationQueue.h"
#include "Runtime/Mono/MonoClasses.h"
#include "Runtime/SerializedFile/Tests/Support/AssetFileManagerFixture.h"
#include "Tools/DataWriter/BundleWriter.h"

#include <string>
#include <vector>

// Mounts a written bundle under "archive:/" and opens its serialized files as stream files, as a bundle load does;
// the storage is set on its AssetBundle (path ID 1 of its first file), which is returned (null when anything
// fails). The reader joins readers, whose owner unmounts and releases them.
inline AssetBundle* MountBundleFile(const char* path, AssetFileManager& files,
                                    std::vector<ArchiveStorageReader*>& readers, EngineString* firstFile = nullptr)
{
    ArchiveStorageReader* reader = ArchiveStorageReader::Create();
    if (reader->Open(path) != 0 || reader->GetNodes().empty()) {
        reader->Release();
        return nullptr;
    }
    const EngineString first = reader->GetNodes()[0].path;
    reader->SetMountPrefix(GetAssetBundleArchiveFolder(first).c_str());
    if (!GetArchiveRedirectHandler().MountArchive(*reader)) {
        reader->Release();
        return nullptr;
    }
    readers.push_back(reader);
    const EngineString folder = GetAssetBundleArchivePath(first);
    for (const ArchiveNode& node : reader->GetNodes()) {
        const EngineString nodePath = folder + node.path;
        if (IsSerializedFileName(node.path.c_str()) && !files.OpenStreamFile(nodePath, nodePath, 0, 0, -1))
            return nullptr;
    }
    if (firstFile)
        *firstFile = folder + first;
    Object* object = LoadObjectByInstanceID(files.InstanceIDForPath(folder + first, 1));
    if (!object || !IsDerivedFrom(*object, AssetBundle::kClassID))
        return nullptr;
    static_cast<AssetBundle*>(object)->SetArchiveStorage(reader);
    return static_cast<AssetBundle*>(object);
}

// The asset file manager's fixture with the bundle classes and scripts, the loaded-bundle registry, and bundles
// written by the data writer, mounted under "archive:/" and opened as stream files, as a bundle load does.
class BundleTest : public AssetFileManagerTest
{
protected:
    void RecordMoreClassCallbacks() override
    {
        RegisterAssetBundleClassCallbacks();
        RegisterMonoClassCallbacks();
    }

    void SetUp() override
    {
        AssetFileManagerTest::SetUp();
        CreateAssetBundleManager();
    }

    void TearDown() override
    {
        DestroyLoadOperationQueue();
        // The stream files close with the asset file manager; the archives stay mounted until then.
        AssetFileManagerTest::TearDown();
        for (ArchiveStorageReader* reader : m_Readers) {
            GetArchiveRedirectHandler().UnmountArchive(*reader);
            reader->Release();
        }
        DestroyArchiveRedirectHandler();
        DestroyAssetBundleManager();
    }

    // Writes the described bundle into the folder; false with the writer's error.
    bool WriteBundle(const std::string& json, const std::string& name, std::string& error)
    {
        return WriteBundleFromJson(json, m_Folder.Path().c_str(), (m_Folder / name).c_str(), error);
    }

    AssetBundle* Mount(const std::string& name) { return MountFile((m_Folder / name).c_str()); }
    AssetBundle* MountFile(const char* path) { return MountBundleFile(path, *m_Manager, m_Readers, &m_FirstFile); }

    AssetBundle* WriteAndMount(const std::string& json, const std::string& name = "test.bundle")
    {
        std::string error;
        if (!WriteBundle(json, name, error)) {
            ADD_FAILURE() << error;
            return nullptr;
        }
        return Mount(name);
    }

    // The instance ID of a path ID in the bundle's first file.
    int BundleID(int64_t pathID) { return IDOf(m_FirstFile.c_str(), pathID); }
    bool IsLive(int64_t pathID) { return FindObjectInInstanceIDMap(BundleID(pathID)) != nullptr; }

    std::vector<ArchiveStorageReader*> m_Readers;
    EngineString m_FirstFile;
};

// A LinkAsset object of the description: its value, and a reference to another path ID of the file (0 for none).
inline std::string LinkAssetJson(int64_t pathID, int value, int64_t target = 0)
{
    return "{\"pathID\": " + std::to_string(pathID) + ", \"class\": \"LinkAsset\", \"fields\": {\"m_Name\": \"a" +
           std::to_string(pathID) + "\", \"m_Value\": " + std::to_string(value) +
           ", \"m_Target\": {\"m_FileID\": 0, \"m_PathID\": " + std::to_string(target) + "}}}";
}

// A bundle of a ring of LinkAssets at path IDs 2 to count + 1, each referencing the next and each in the container
// ("assets/ring<n>.asset"): every entry's preload range is the whole ring, and the table holds count * count entries.
inline std::string RingBundleJson(const char* name, int count, const char* dependencies = "[]")
{
    std::string container, objects;
    for (int index = 0; index < count; ++index) {
        const int64_t pathID = index + 2;
        container += std::string(index ? ", " : "") + "{\"path\": \"assets/ring" + std::to_string(index) +
                     ".asset\", \"pathID\": " + std::to_string(pathID) + "}";
        objects += std::string(index ? ", " : "") + LinkAssetJson(pathID, index, (index + 1) % count + 2);
    }
    return std::string("{\"name\": \"") + name + "\", \"dependencies\": " + dependencies + ", \"container\": [" +
           container + "], \"objects\": [" + objects + "]}";
}
