#pragma once

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LocalFileSystemHandler.h"
#include "Runtime/Files/MemoryFileSystemHandler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

// A folder of its own below the system's temporary folder, removed with everything in it (links are removed,
// never followed).
class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && base[0] == '/' ? base : "/tmp") + "/orbel-files-XXXXXX";
        char* made = mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        m_Path = pattern.c_str();
    }
    ~TemporaryFolder() { Remove(m_Path); }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const EngineString& Path() const { return m_Path; }
    EngineString operator/(std::string_view name) const { return m_Path + "/" + EngineString(name); }

    static void Remove(const EngineString& path)
    {
        nftw(
            path.c_str(),
            [](const char* name, const struct stat*, int, struct FTW*) {
                ::remove(name);
                return 0;
            },
            16, FTW_DEPTH | FTW_PHYS);
    }

private:
    EngineString m_Path;
};

inline void WriteTextFile(const EngineString& path, const std::string& bytes)
{
    std::ofstream(path.c_str(), std::ios::binary) << bytes;
}

// Folders nested below the base (which must exist) down to one whose path is exactly the length; answers that
// path. Near kMaxFilePathLength the children of the deepest folder no longer fit a file entry's path.
inline EngineString MakeNestedFolders(const EngineString& base, size_t length)
{
    EngineString path = base;
    while (path.size() < length) {
        const size_t left = length - path.size() - 1;
        // A part short of the rest leaves room for the next one's separator and a character.
        const size_t part = left > 101 ? 100 : left > 100 ? 50 : left;
        path += "/";
        path += EngineString(part, 'd');
        EXPECT_EQ(mkdir(path.c_str(), 0777), 0) << path.size();
    }
    return path;
}

inline std::string ReadWholeFile(const EngineString& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The process-wide file system over the local handler (or a handler derived from it), for one test; "mem:/" is
// served by a memory handler once someone mounts it, as in the player.
template <typename Handler = LocalFileSystemHandler> class LocalFileSystemScope
{
public:
    LocalFileSystemScope()
    {
        local = NewWithLabel<Handler>(kMemFile);
        CreateFileSystem(local, NewWithLabel<MemoryFileSystemHandler>(kMemFile, "mem:/"));
    }
    ~LocalFileSystemScope() { DestroyFileSystem(); }
    LocalFileSystemScope(const LocalFileSystemScope&) = delete;
    LocalFileSystemScope& operator=(const LocalFileSystemScope&) = delete;

    Handler* local;
};

// Sets an environment variable for one test and puts the old value back.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, std::string_view value) : m_Name(name)
    {
        const char* old = std::getenv(name);
        m_HadValue = old != nullptr;
        if (old)
            m_OldValue = old;
        setenv(name, std::string(value).c_str(), 1);
    }
    ~ScopedEnvironment()
    {
        if (m_HadValue)
            setenv(m_Name.c_str(), m_OldValue.c_str(), 1);
        else
            unsetenv(m_Name.c_str());
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string m_Name;
    std::string m_OldValue;
    bool m_HadValue = false;
};
