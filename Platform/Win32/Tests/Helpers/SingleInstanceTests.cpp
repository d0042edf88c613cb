#include "Platform/Win32/SingleInstance.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {
namespace fs = std::filesystem;

// Sets or unsets an environment variable for one scope and puts the old value back.
class ScopedVariable
{
public:
    ScopedVariable(const char* name, const char* value) : m_Name(name)
    {
        const char* old = std::getenv(name);
        m_HadValue = old != nullptr;
        m_OldValue = old ? old : "";
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (m_HadValue)
            setenv(m_Name.c_str(), m_OldValue.c_str(), 1);
        else
            unsetenv(m_Name.c_str());
    }

private:
    std::string m_Name;
    std::string m_OldValue;
    bool m_HadValue = false;
};

class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        char pattern[] = "/tmp/orbel-single-instance-XXXXXX";
        EXPECT_NE(mkdtemp(pattern), nullptr);
        m_Path = pattern;
    }
    ~TemporaryFolder() { fs::remove_all(m_Path); }
    const fs::path& Path() const { return m_Path; }

private:
    fs::path m_Path;
};

// A plain connection to the socket at the path; -1 when it fails.
int ConnectTo(const std::string& path)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path))
        return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int connection = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connection >= 0 && connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        close(connection);
        return -1;
    }
    return connection;
}

std::string UserFolderIn(const fs::path& temporary)
{
    return (temporary / ("orbel-" + std::to_string(geteuid()))).string();
}
} // namespace

TEST(SingleInstance, NamesAreADigestOfTheWholeResolvedPath)
{
    const EngineString one = MakeSingleInstanceName("/opt/games/first/My Game/orbel-player.x86_64");
    EXPECT_EQ(one.size(), 40u);
    EXPECT_EQ(one.find_first_not_of("0123456789abcdef"), EngineString::npos) << one.c_str();
    // Paths that end alike are different games.
    EXPECT_NE(one, MakeSingleInstanceName("/opt/games/second/My Game/orbel-player.x86_64"));
    EXPECT_EQ(one, MakeSingleInstanceName("/opt/games/first/My Game/orbel-player.x86_64"));

    // A link to the program is the same program.
    TemporaryFolder folder;
    std::ofstream(folder.Path() / "game") << "";
    fs::create_symlink(folder.Path() / "game", folder.Path() / "shortcut");
    EXPECT_EQ(MakeSingleInstanceName((folder.Path() / "shortcut").c_str()),
              MakeSingleInstanceName((folder.Path() / "game").c_str()));
}

TEST(SingleInstance, TheFirstGuardHoldsTheNameUntilItGoes)
{
    TemporaryFolder runtime;
    ScopedVariable variable("XDG_RUNTIME_DIR", runtime.Path().c_str());
    {
        SingleInstance first("game-one");
        EXPECT_EQ(std::string(first.GetLockPath().c_str()), (runtime.Path() / "game-one-SingleInstanceMutex").string());
        EXPECT_FALSE(first.IsAnotherInstanceRunning());
        {
            // Before its window listens the holder does not count: a copy started that early goes on.
            SingleInstance early("game-one");
            EXPECT_FALSE(early.IsAnotherInstanceRunning());
            EXPECT_FALSE(early.ActivateOtherInstance());
        }
        ASSERT_TRUE(first.StartListening());
        EXPECT_EQ(std::string(first.GetIdentityPath().c_str()), (runtime.Path() / "game-oneIdentityMessage").string());
        EXPECT_FALSE(first.HandleIdentityMessages());
        {
            SingleInstance second("game-one");
            EXPECT_TRUE(second.IsAnotherInstanceRunning());
            // The check asks nothing; a copy that waits (on its message) before asking still gets through.
            EXPECT_FALSE(first.HandleIdentityMessages());
            EXPECT_TRUE(second.ActivateOtherInstance());
            EXPECT_FALSE(second.ActivateOtherInstance()) << "one request per copy";
            SingleInstance other("game-two");
            EXPECT_FALSE(other.IsAnotherInstanceRunning());
            EXPECT_FALSE(second.StartListening()) << "only the holder listens";
        }
        EXPECT_TRUE(first.HandleIdentityMessages());
        EXPECT_FALSE(first.HandleIdentityMessages());
        {
            // A peer that connects and sends nothing is dropped after the time-out.
            const int silent = ConnectTo(first.GetIdentityPath().c_str());
            ASSERT_GE(silent, 0);
            EXPECT_FALSE(first.HandleIdentityMessages());
            close(silent);
        }
        // A guard that asked once keeps its answer.
        EXPECT_FALSE(first.IsAnotherInstanceRunning());
    }
    EXPECT_FALSE(fs::exists(runtime.Path() / "game-oneIdentityMessage"));
    SingleInstance afterwards("game-one");
    EXPECT_FALSE(afterwards.IsAnotherInstanceRunning());
}

// A holder that hangs never accepts: once its backlog is full a further copy gives up after the time-out and
// starts, rather than waiting for good.
TEST(SingleInstance, AHungHolderWithAFullBacklogIsNotWaitedFor)
{
    TemporaryFolder runtime;
    ScopedVariable variable("XDG_RUNTIME_DIR", runtime.Path().c_str());
    SingleInstance holder("game");
    ASSERT_FALSE(holder.IsAnotherInstanceRunning());
    const std::string path = holder.GetIdentityPath().c_str();
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    std::vector<int> waiting;
    // Connections the hung holder never takes fill its queue; how many fit is the kernel's business.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int connection = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
            close(connection);
            break;
        }
        waiting.push_back(connection);
    }
    ASSERT_LT(waiting.size(), 8u) << "the queue never filled";
    SingleInstance late("game");
    EXPECT_FALSE(late.IsAnotherInstanceRunning());
    for (const int connection : waiting)
        close(connection);
    close(listener);
}

// Only a socket of this user's at the identity path is taken for the other instance.
TEST(SingleInstance, AnIdentityPathThatIsNoSocketIsIgnored)
{
    TemporaryFolder runtime;
    ScopedVariable variable("XDG_RUNTIME_DIR", runtime.Path().c_str());
    SingleInstance first("game");
    ASSERT_FALSE(first.IsAnotherInstanceRunning());
    std::ofstream(runtime.Path() / "gameIdentityMessage") << "x";
    SingleInstance second("game");
    EXPECT_FALSE(second.IsAnotherInstanceRunning());
    // The holder replaces only a socket left behind, never another kind of file.
    EXPECT_FALSE(first.StartListening());
    fs::remove(runtime.Path() / "gameIdentityMessage");
    EXPECT_TRUE(first.StartListening());
}

// Without a private runtime folder the lock goes to the user's own folder in the temporary folder, made 0700.
TEST(SingleInstance, ASharedOrMissingRuntimeFolderIsReplacedByAPrivateOne)
{
    TemporaryFolder temporary;
    TemporaryFolder shared;
    ASSERT_EQ(chmod(shared.Path().c_str(), 0777), 0);
    ScopedVariable temporaryVariable("TMPDIR", temporary.Path().c_str());
    for (const char* runtime : {shared.Path().c_str(), static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(runtime ? runtime : "unset");
        ScopedVariable runtimeVariable("XDG_RUNTIME_DIR", runtime);
        SingleInstance first("game");
        EXPECT_EQ(std::string(first.GetLockPath().c_str()),
                  UserFolderIn(temporary.Path()) + "/game-SingleInstanceMutex");
        EXPECT_FALSE(first.IsAnotherInstanceRunning());
        ASSERT_TRUE(first.StartListening());
        SingleInstance second("game");
        EXPECT_TRUE(second.IsAnotherInstanceRunning());
        struct stat status;
        ASSERT_EQ(lstat(UserFolderIn(temporary.Path()).c_str(), &status), 0);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        EXPECT_EQ(status.st_mode & 07777, 0700u);
    }
    EXPECT_FALSE(fs::exists(shared.Path() / "game-SingleInstanceMutex"));
}

// A folder or lock file that someone else could have made is refused: the check is off, with a warning, and no
// lock is taken through it.
TEST(SingleInstance, LockFoldersAndFilesOthersCouldControlAreRefused)
{
    TemporaryFolder temporary;
    TemporaryFolder elsewhere;
    ScopedVariable temporaryVariable("TMPDIR", temporary.Path().c_str());
    ScopedVariable runtimeVariable("XDG_RUNTIME_DIR", nullptr);
    const std::string own = UserFolderIn(temporary.Path());
    const fs::path lockFile = fs::path(own) / "game-SingleInstanceMutex";

    struct Case
    {
        const char* name;
        void (*prepare)(const std::string& own, const fs::path& elsewhere);
        bool needsRoot;
    };
    const Case cases[] = {
        {"the user folder is a link",
         [](const std::string& own, const fs::path& elsewhere) { fs::create_symlink(elsewhere, own); }, false},
        {"the user folder is open to others",
         [](const std::string& own, const fs::path&) {
             fs::create_directory(own);
             chmod(own.c_str(), 0777);
         },
         false},
        {"the lock file is a link",
         [](const std::string& own, const fs::path& elsewhere) {
             fs::create_directory(own);
             chmod(own.c_str(), 0700);
             fs::create_symlink(elsewhere / "target", fs::path(own) / "game-SingleInstanceMutex");
         },
         false},
        {"the lock file is a pipe",
         [](const std::string& own, const fs::path&) {
             fs::create_directory(own);
             chmod(own.c_str(), 0700);
             mkfifo((own + "/game-SingleInstanceMutex").c_str(), 0600);
         },
         false},
        {"the user folder belongs to someone else",
         [](const std::string& own, const fs::path&) {
             fs::create_directory(own);
             chmod(own.c_str(), 0700);
             (void)!chown(own.c_str(), 65534, 65534);
         },
         true},
        {"the lock file belongs to someone else",
         [](const std::string& own, const fs::path&) {
             fs::create_directory(own);
             chmod(own.c_str(), 0700);
             std::ofstream(own + "/game-SingleInstanceMutex") << "";
             (void)!chown((own + "/game-SingleInstanceMutex").c_str(), 65534, 65534);
         },
         true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        if (test.needsRoot && geteuid() != 0)
            continue; // only root can give a file to another user
        fs::remove_all(own);
        test.prepare(own, elsewhere.Path());
        ReportCapture capture;
        SingleInstance guard("game");
        EXPECT_FALSE(guard.IsAnotherInstanceRunning());
        EXPECT_TRUE(capture.Contains("the single-instance check is off"));
        EXPECT_TRUE(fs::is_empty(elsewhere.Path()));
    }
    fs::remove_all(own);
}
