#pragma once

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/Tests/Support/MonoTestSupport.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/SerializedFile/Tests/Support/AssetFileManagerFixture.h"
#include "Tools/DataWriter/DataDescription.h"
#include "Tools/DataWriter/ScriptHost.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// Whether the written (little-endian) bytes hold the reference as given: file ID, then path ID.
inline bool StoresReference(const std::vector<uint8_t>& bytes, int32_t fileID, int64_t pathID)
{
    uint8_t reference[sizeof(fileID) + sizeof(pathID)];
    std::memcpy(reference, &fileID, sizeof(fileID));
    std::memcpy(reference + sizeof(fileID), &pathID, sizeof(pathID));
    return std::search(bytes.begin(), bytes.end(), std::begin(reference), std::end(reference)) != bytes.end();
}

// The player's file manager and object model with the script classes; the runtime started once by a script host
// on the temporary folder, which holds the engine assembly and the test's script assemblies. Files are written
// from JSON descriptions through the host, so script components store their scripts' own fields.
class ScriptedFilesTest : public AssetFileManagerTest
{
protected:
    void SetUp() override
    {
        AssetFileManagerTest::SetUp();
        CreateMessageHandler();
        InitializeAllClasses();
        FinishMessageRegistration();
    }

    void TearDown() override
    {
        // The host's script manager goes with the host, after every object that holds a managed instance.
        ObjectPtrArray remaining;
        FindObjectsOfClass(Object::kClassID, remaining, false);
        MonoManager* manager = GetMonoManager();
        for (Object* object : remaining)
            if (object != manager)
                DeleteObjectKeepFileRecord(object);
        m_Host.reset();
        DestroyMessageHandler();
        AssetFileManagerTest::TearDown();
    }

    void RecordMoreClassCallbacks() override { RegisterMonoClassCallbacks(); }

    // The fixture's temporary folder is the game's data folder, as the player's current folder is: the script
    // manager finds "Managed" through the engine's file system.
    void StartHostWith(std::initializer_list<const char*> scriptAssemblies)
    {
        fs::create_directories(Managed());
        fs::copy_file(ORBEL_ENGINE_ASSEMBLY, Managed() / "OrbelEngine.dll");
        for (const char* assembly : scriptAssemblies)
            fs::copy_file(assembly, Managed() / fs::path(assembly).filename());
        m_Host = std::make_unique<ScriptHost>(m_Folder.Path().c_str());
    }
    fs::path Managed() const { return fs::path(m_Folder.Path().c_str()) / "Managed"; }

    // Writes the description through the host into the temporary folder under the name.
    void WriteDescribed(const std::string& json, const std::string& name, std::vector<uint8_t>& bytes)
    {
        std::string error;
        ASSERT_TRUE(WriteSerializedFileFromJson(json, bytes, error, m_Host.get())) << error;
        ASSERT_TRUE(WriteBytesToFile(bytes, (m_Folder / name).c_str(), error)) << error;
    }

    template <typename T> T* Loaded(const char* path, int64_t pathID)
    {
        Object* object = FindObjectInInstanceIDMap(IDOf(path, pathID));
        return object && IsDerivedFrom(*object, T::kClassID) ? static_cast<T*>(object) : nullptr;
    }

    std::unique_ptr<ScriptHost> m_Host;
};
