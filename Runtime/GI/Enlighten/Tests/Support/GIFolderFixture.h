#pragma once

#include "Runtime/Files/Tests/Support/LocalFileSystemScope.h"
#include "Runtime/Foundation/Hash/Hash128.h"
#include "Runtime/GI/Enlighten/PrecomputedGIFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

// A GI folder in a temporary folder over the local file system: files go where the loaders look for them.
class GIFolderTest : public testing::Test
{
protected:
    static Hash128 HashOf(const char* digits) { return StringToHash128(digits, 32); }

    void WriteGIFile(const Hash128& hash, const char* tag, const std::string& bytes)
    {
        const EngineString name = GetGIFileName(hash, tag);
        mkdir((folder / name.substr(0, 2)).c_str(), 0777);
        WriteTextFile(folder / name, bytes);
    }

    LocalFileSystemScope<> files;
    TemporaryFolder folder;
    const Hash128 hash = HashOf("0a1b2c3d4e5f60718293a4b5c6d7e8f9");
};
