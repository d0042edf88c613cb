#pragma once

#include "Runtime/SerializedFile/Tests/Support/AssetFileManagerFixture.h"
#include "Tools/DataWriter/ClipDescription.h"
#include "Tools/DataWriter/DataDescription.h"
#include "Tools/DataWriter/ObjectModelScope.h"

#include <cstdint>
#include <string>
#include <vector>

// A reading test that first writes its file from a description with the data writer's own object model, as the
// writer program does, then comes back to the test's.
class WriterFileTest : public AssetFileManagerTest
{
protected:
    bool Write(const std::string& description, std::vector<uint8_t>& bytes, std::string& error,
               DescribedResources* resources = nullptr)
    {
        AssetFileManagerTest::TearDown();
        bool written = false;
        {
            ObjectModelScope writerModel;
            written = WriteSerializedFileFromJson(description, bytes, error, nullptr, resources);
        }
        AssetFileManagerTest::SetUp();
        return written;
    }

    // Writes the file into the test's folder under the name and loads all of it as the player does; false, with
    // the test failed, when any step does not work.
    bool WriteAndIntegrate(const std::string& description, const std::string& file)
    {
        std::vector<uint8_t> bytes;
        std::string error;
        if (!Write(description, bytes, error) || !WriteBytesToFile(bytes, (m_Folder / file).c_str(), error)) {
            ADD_FAILURE() << error;
            return false;
        }
        const int loaded = m_Manager->LoadWholeFileAndIntegrate(EngineString(file.c_str()));
        EXPECT_EQ(loaded, 0) << file;
        return loaded == 0;
    }
};
