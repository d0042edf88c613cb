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
};
