#include "Runtime/AssetBundles/Tests/Support/CacheFixture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
class CacheIndexTest : public CacheFixture
{
protected:
    CacheIndexTest() { MakeFolder(CacheFolder("c")); }
    EngineString EntryPath(const char* name) const { return CacheFolder("c") + "/" + name; }

    // Entries made on disk and added to the index in the order given, all of one size; times are offsets from one
    // time read once, so that equal offsets are equal times even when the clock ticks meanwhile.
    void AddEntries(std::initializer_list<std::pair<const char*, int64_t>> entries, uint64_t size = 10)
    {
        const int64_t base = Recent();
        for (const auto& [name, time] : entries) {
            MakeEntry(EntryPath(name), base + time);
            m_Cache.AddIndexEntry(EntryPath(name), size);
        }
    }

    std::vector<std::string> IndexPaths()
    {
        std::vector<std::string> paths;
        for (const CacheIndexEntry& entry : m_Cache.GetIndexCopy())
            paths.push_back(GetLastPathNameComponent(entry.path).c_str());
        return paths;
    }

    BundleCache m_Cache;
};

// Holds an exclusive lock on a file from a process of its own until destroyed.
class ChildLockHolder
{
public:
    explicit ChildLockHolder(const EngineString& path)
    {
        int ready[2], done[2];
        EXPECT_EQ(pipe(ready), 0);
        EXPECT_EQ(pipe(done), 0);
        m_Child = fork();
        if (m_Child == 0) {
            int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            close(ready[0]);
            close(done[1]);
            char byte = descriptor >= 0 && flock(descriptor, LOCK_EX) == 0 ? 'y' : 'n';
            (void)!write(ready[1], &byte, 1);
            (void)!read(done[0], &byte, 1);
            _exit(0);
        }
        close(ready[1]);
        close(done[0]);
        char byte = 'n';
        EXPECT_EQ(read(ready[0], &byte, 1), 1);
        EXPECT_EQ(byte, 'y');
        close(ready[0]);
        m_Done = done[1];
    }
    ~ChildLockHolder()
    {
        close(m_Done);
        int status = 0;
        waitpid(m_Child, &status, 0);
    }

private:
    pid_t m_Child = -1;
    int m_Done = -1;
};

TEST_F(CacheIndexTest, ReadingTheIndexDeletesExpiredEntriesAndKeepsUnstampedOnes)
{
    const int64_t now = GetCacheTimeNow();
    MakeEntry(EntryPath("old"), now - 200, 7);
    MakeEntry(EntryPath("recent"), now - 50, 8);
    MakeEntry(EntryPath("zero"), 0, 9);
    MakeFolder(EntryPath("broken"));
    WriteTextFile(EntryPath("broken") + "/__info", "junk");
    m_Cache.SetExpirationDelay(100);
    m_Cache.SetMaximumAvailableDiskSpace(1000);
    ASSERT_TRUE(m_Cache.Open("c", true));
    m_Cache.WaitForIndex();
    ASSERT_TRUE(m_Cache.IsReady());

    EXPECT_FALSE(Exists(EntryPath("old")));
    EXPECT_TRUE(Exists(EntryPath("recent")));
    EXPECT_TRUE(Exists(EntryPath("zero")));
    EXPECT_TRUE(Exists(EntryPath("broken")));
    // Entries without a valid stamp count as time 0: the oldest.
    EXPECT_EQ(IndexPaths(), (std::vector<std::string>{"broken", "zero", "recent"}));
    const uint64_t recentSize = GetDirectorySize(EntryPath("recent"));
    EXPECT_EQ(m_Cache.GetSpaceOccupied(),
              int64_t(GetDirectorySize(EntryPath("broken")) + GetDirectorySize(EntryPath("zero")) + recentSize));
    // The cache's "__info" names the oldest entry's time once the index is read.
    int64_t expiration = 0, oldest = -1;
    ASSERT_TRUE(ReadCacheInfo(CacheFolder("c"), expiration, oldest));
    EXPECT_EQ(oldest, 0);
    EXPECT_EQ(expiration, m_Cache.GetExpirationTime());
}

// An entry holding folders nested deeper than a path holds: the "ReadCacheIndex" thread ends with it in the index.
TEST_F(CacheIndexTest, AnEntryNestedBeyondAPathIsIndexed)
{
    MakeEntry(EntryPath("deep"), Recent(), 6);
    const EngineString deepest = MakeNestedFolders(EntryPath("deep"), kMaxFilePathLength);
    ASSERT_EQ(mkdir((deepest + "/x").c_str(), 0777), 0);
    WriteTextFile(deepest + "/x/f", "too deep");
    ASSERT_TRUE(m_Cache.Open("c", true));
    m_Cache.WaitForIndex();
    EXPECT_EQ(IndexPaths(), (std::vector<std::string>{"deep"}));
    EXPECT_EQ(m_Cache.GetSpaceOccupied(), int64_t(6 + ReadWholeFile(EntryPath("deep") + "/__info").size()));
}

TEST_F(CacheIndexTest, EqualTimesAreEvictedInInsertionOrder)
{
    AddEntries({{"b", 7}, {"a", 7}, {"c", 3}});
    m_Cache.SetMaximumAvailableDiskSpace(30);
    EXPECT_EQ(IndexPaths(), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_TRUE(m_Cache.FreeSpace(20));
    EXPECT_FALSE(Exists(EntryPath("c")));
    EXPECT_FALSE(Exists(EntryPath("b")));
    EXPECT_TRUE(Exists(EntryPath("a")));
    EXPECT_EQ(IndexPaths(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(m_Cache.GetSpaceOccupied(), 10);
}

TEST_F(CacheIndexTest, MakeRoomEvictsOnlyWhatTheMaximumOrTheDiskLacks)
{
    AddEntries({{"a", 1}, {"b", 2}});
    m_Cache.SetMaximumAvailableDiskSpace(1000);
    EXPECT_TRUE(m_Cache.MakeRoom(100));
    EXPECT_EQ(IndexPaths(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(m_Cache.GetSpaceOccupied(), 20);

    m_Cache.SetMaximumAvailableDiskSpace(25);
    EXPECT_TRUE(m_Cache.MakeRoom(10));
    EXPECT_FALSE(Exists(EntryPath("a")));
    EXPECT_EQ(IndexPaths(), (std::vector<std::string>{"b"}));
    // More than everything can free: all goes, and the answer is no.
    EXPECT_FALSE(m_Cache.MakeRoom(1000));
    EXPECT_TRUE(IndexPaths().empty());
}

TEST_F(CacheIndexTest, EvictionSkipsEntriesInUseHereOrByAnotherProcess)
{
    AddEntries({{"other", 1}, {"mine", 2}, {"free", 3}});
    m_Cache.SetMaximumAvailableDiskSpace(30);
    m_Cache.LockEntry(EntryPath("mine"));
    ChildLockHolder holder(EntryPath("other") + "/__lock");
    EXPECT_TRUE(m_Cache.FreeSpace(10));
    EXPECT_TRUE(Exists(EntryPath("other")));
    EXPECT_TRUE(Exists(EntryPath("mine")));
    EXPECT_FALSE(Exists(EntryPath("free")));
    EXPECT_EQ(IndexPaths(), (std::vector<std::string>{"other", "mine"}));
    EXPECT_FALSE(m_Cache.FreeSpace(30));
    m_Cache.UnlockEntry(EntryPath("mine"));
}

TEST_F(CacheIndexTest, LockFilesComeAndGoWithTheirEntries)
{
    AddEntries({{"a", 1}});
    const EngineString lockPath = EntryPath("a") + "/__lock";
    m_Cache.LockEntry(EntryPath("a"));
    m_Cache.LockEntry(EntryPath("a"));
    EXPECT_TRUE(IsFileLocked(lockPath));
    EXPECT_TRUE(FileEntry(EntryPath("a").c_str()).IsLocked());
    m_Cache.UnlockEntry(EntryPath("a"));
    EXPECT_FALSE(Exists(lockPath));
    m_Cache.UnlockEntry(EntryPath("a"));
    m_Cache.LockEntry(EntryPath("a"));
    EXPECT_TRUE(IsFileLocked(lockPath));
}

TEST_F(CacheIndexTest, UpdateEntryTimeMovesAnEntry)
{
    AddEntries({{"a", 1}, {"b", 2}, {"c", 3}});
    m_Cache.UpdateEntryTime(EntryPath("a"), Recent(5));
    EXPECT_EQ(IndexPaths(), (std::vector<std::string>{"b", "c", "a"}));
    m_Cache.UpdateEntryTime(EntryPath("c"), Recent(2));
    EXPECT_EQ(IndexPaths(), (std::vector<std::string>{"b", "c", "a"}));
    m_Cache.UpdateEntryTime(EntryPath("missing"), 0);
    EXPECT_EQ(IndexPaths(), (std::vector<std::string>{"b", "c", "a"}));
}

// The decimal after the last "@", read as atoi reads it; one beyond the int32 range counts as none.
TEST_F(CacheIndexTest, VersionsComeFromTheFolderName)
{
    const std::pair<const char*, int32_t> cases[] = {
        {"bundle@42", 42},
        {"plain", 0},
        {"minus@-5", -5},
        {"a@b@7x", 7},
        {"top@2147483647", INT32_MAX},
        {"over@2147483648", 0},
        {"under@-2147483649", 0},
        {"huge@99999999999999999999", 0},
    };
    int64_t offset = 0;
    for (const auto& [name, version] : cases) {
        MakeEntry(EntryPath(name), Recent() + ++offset);
        m_Cache.AddIndexEntry(EntryPath(name), 1);
    }
    CacheIndex index = m_Cache.GetIndexCopy();
    ASSERT_EQ(index.size(), std::size(cases));
    auto entry = index.begin();
    for (const auto& [name, version] : cases)
        EXPECT_EQ((entry++)->version, version) << name;
}

// Maximums a script sets and sizes the disk reports are held at the int64 limits, never wrapped.
TEST_F(CacheIndexTest, SpaceFiguresAtTheInt64LimitsDoNotWrap)
{
    AddEntries({{"a", 1}, {"b", 2}});
    // A maximum far below what is occupied: nothing is free, everything goes and there is still no room.
    m_Cache.SetMaximumAvailableDiskSpace(INT64_MIN + 1);
    EXPECT_EQ(m_Cache.GetSpaceFree(), 0u);
    EXPECT_FALSE(m_Cache.FreeSpace(1));
    EXPECT_TRUE(IndexPaths().empty());
    EXPECT_EQ(m_Cache.GetSpaceOccupied(), 0);

    // Entries the size of the whole range fill the space without going negative, and evicted leave it empty.
    m_Cache.SetMaximumAvailableDiskSpace(INT64_MAX);
    for (const char* name : {"e", "f"}) {
        MakeEntry(EntryPath(name), Recent());
        m_Cache.AddIndexEntry(EntryPath(name), UINT64_MAX);
    }
    EXPECT_EQ(m_Cache.GetSpaceOccupied(), INT64_MAX);
    EXPECT_EQ(m_Cache.GetSpaceFree(), 0u);
    EXPECT_FALSE(m_Cache.FreeSpace(UINT64_MAX));
    EXPECT_EQ(m_Cache.GetSpaceOccupied(), 0);
}
} // namespace
