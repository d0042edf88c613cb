#pragma once

#include "Runtime/Archives/ArchiveStorageReader.h"
#include "Runtime/AssetBundles/AssetBundleLoadOperation.h"
#include "Runtime/AssetBundles/AssetBundleUnload.h"
#include "Runtime/AssetBundles/CachingManager.h"
#include "Runtime/AssetBundles/Tests/Support/BundleFixture.h"
#include "Runtime/Files/ApplicationFolders.h"
#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Mono/TextAsset.h"
#include "Tools/DataWriter/ArchivePacker.h"

#include <string>
#include <vector>

inline std::string ReadBytes(const std::string& path)
{
    return ReadWholeFile(EngineString(path.c_str()));
}

inline bool IsLowerHexDigits(const std::string& text, size_t digits)
{
    return text.size() == digits && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// A bundle of one TextAsset "greeting" at "assets/greeting.txt", packed with the compression given.
inline std::string GreetingBundleJson(const char* name, const char* compression, const char* text = "Hello")
{
    return std::string("{\"name\": \"") + name + "\", \"compression\": \"" + compression +
           "\", \"container\": [{\"path\": \"assets/greeting.txt\", \"pathID\": 2}], \"mainAsset\": 2, "
           "\"objects\": [{\"pathID\": 2, \"class\": \"TextAsset\", \"fields\": {\"m_Name\": \"greeting\", "
           "\"m_Script\": \"" +
           text + "\"}}]}";
}

// Bundles loaded the way scripts load them, with a bundle cache of their own below the test folder
// ("<folder>/data/Orbel/Loomtrack/Cache", cache "Acme_Game"). Bundles still loaded at the end are unloaded.
class BundleLoadTest : public BundleTest
{
protected:
    BundleLoadTest() : m_Data("XDG_DATA_HOME", (m_Folder / "data").c_str())
    {
        SetCompanyProductNamesQuery([](EngineString& company, EngineString& product) {
            company = "Acme";
            product = "Game";
        });
    }

    void TearDown() override
    {
        for (int instanceID : m_Loaded)
            if (AssetBundle* bundle = GetAssetBundleFromInstanceID(instanceID); bundle && bundle->GetArchiveStorage())
                UnloadAssetBundleFiles(bundle, true);
        DestroyCachingManager();
        SetCompanyProductNamesQuery(nullptr);
        BundleTest::TearDown();
    }

    EngineString CacheRoot() const { return m_Folder / "data/Orbel/Loomtrack/Cache"; }
    EngineString CacheFolder() const { return CacheRoot() + "/Acme_Game"; }

    // Writes the bundle into the test folder; its path.
    std::string Write(const std::string& json, const std::string& name)
    {
        std::string error;
        EXPECT_TRUE(WriteBundle(json, name, error)) << error;
        return (m_Folder / name).c_str();
    }
    std::string WriteGreeting(const char* name, const char* compression, const char* text = "Hello")
    {
        return Write(GreetingBundleJson(name, compression, text), name);
    }
    // An archive of the nodes as they are (flags included), for containers the bundle writer would not make.
    std::string Pack(const std::vector<PackedArchiveNode>& nodes, const char* compression, const std::string& name)
    {
        ArchivePackOptions options;
        options.compression = compression;
        std::string error;
        const std::string path = (m_Folder / name).c_str();
        EXPECT_TRUE(PackArchive(nodes, options, path, error)) << error;
        return path;
    }

    AssetBundle* Remember(AssetBundle* bundle)
    {
        if (bundle)
            m_Loaded.push_back(bundle->GetInstanceID());
        return bundle;
    }
    AssetBundle* LoadFile(const std::string& path, uint32_t crc = 0)
    {
        return Remember(LoadAssetBundleFromFile(EngineString(path.c_str()), crc, 0));
    }

    // Runs frames (the load queue's step) until the operation is done; false after a long while.
    static bool RunFramesUntilDone(AsyncOperation& operation, int* frames = nullptr)
    {
        for (int frame = 0; frame < 20000; ++frame) {
            if (operation.IsDone()) {
                if (frames)
                    *frames = frame;
                return true;
            }
            GetLoadOperationQueue().Update();
            Thread::Sleep(0.001);
        }
        return operation.IsDone();
    }
    // The asynchronous file load run to its end; the caller releases the operation.
    AssetBundleFileLoadOperation* LoadFileAsync(const std::string& path, uint32_t crc = 0)
    {
        AssetBundleFileLoadOperation* operation = LoadAssetBundleFromFileAsync(EngineString(path.c_str()), crc, 0);
        EXPECT_TRUE(RunFramesUntilDone(*operation));
        Remember(operation->GetBundle());
        return operation;
    }

    // The greeting's text through the bundle, or "" when it does not load.
    static std::string Greeting(AssetBundle& bundle)
    {
        const int textAsset = TextAsset::kClassID;
        Object* asset = bundle.LoadAssetOfType(EngineString("greeting"), MakeNativeTypeFilter(textAsset));
        return asset ? std::string(static_cast<TextAsset*>(asset)->GetScriptText().c_str()) : std::string();
    }

    // The CRC-32 of a container's uncompressed data, as a load checks it.
    static uint32_t DataCRC(const std::string& path)
    {
        ArchiveStorageReader* reader = ArchiveStorageReader::Create();
        uint32_t crc = CRC32Begin();
        if (reader->Open(path.c_str()) == 0) {
            std::vector<uint8_t> data(reader->GetUncompressedSize());
            uint64_t got = 0;
            EXPECT_TRUE(reader->Read(0, data.size(), data.data(), &got));
            crc = CRC32Update(crc, data.data(), static_cast<size_t>(got));
        }
        reader->Release();
        return CRC32End(crc);
    }

    ScopedEnvironment m_Data;
    std::vector<int> m_Loaded;
};
