#pragma once

#include "Runtime/AssetBundles/BundleCache.h"
#include "Runtime/AssetBundles/CacheFiles.h"
#include "Runtime/AssetBundles/CachingManager.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/FileUtility.h"
#include "Runtime/Files/Tests/Support/LocalFileSystemScope.h"
#include "Runtime/Foundation/Utilities/PathNameUtility.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

// A cache root of its own: the user's data folder points into a temporary folder, so the root is
// "<tmp>/Orbel/Loomtrack/Cache". The caching manager made during a case is destroyed after it.
class CacheFixture : public testing::Test
{
protected:
    CacheFixture() : m_Data("XDG_DATA_HOME", m_Folder.Path().c_str()) {}
    ~CacheFixture() override { DestroyCachingManager(); }

    EngineString Root() const { return m_Folder / "Orbel/Loomtrack/Cache"; }
    EngineString CacheFolder(const char* name) const { return Root() + "/" + name; }

    static void MakeFolder(const EngineString& path) { ASSERT_TRUE(CreateDirectoryRecursive(path)); }
    static bool Exists(const EngineString& path)
    {
        struct stat info;
        return lstat(path.c_str(), &info) == 0;
    }

    // A last-used time well inside the default expiration delay, plus the offset.
    static int64_t Recent(int64_t offset = 0) { return GetCacheTimeNow() - 1000 + offset; }

    // An entry folder holding "__data" of the size and an "__info" stamped with the time.
    static void MakeEntry(const EngineString& folder, int64_t time, size_t dataSize = 10)
    {
        MakeFolder(folder);
        WriteTextFile(folder + "/__data", std::string(dataSize, 'd'));
        CacheFileNames names;
        names.emplace_back("__data");
        ASSERT_NE(WriteEntryInfo(folder, names, time), 0u);
    }

    TemporaryFolder m_Folder;
    LocalFileSystemScope<> m_Scope;
    ScopedEnvironment m_Data;
};
