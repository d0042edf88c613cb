#include "Runtime/Foundation/Utilities/RegularFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

TEST(RegularFile, OnlyRegularFilesOpenAndNeverWait)
{
    char pattern[] = "/tmp/orbel-regular-file-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    std::ofstream(folder + "/file") << "text";
    ASSERT_EQ(mkfifo((folder + "/pipe").c_str(), 0600), 0);

    const int file = OpenRegularFile((folder + "/file").c_str(), O_RDONLY);
    ASSERT_GE(file, 0);
    // The open's own non-blocking mode is gone; closing on exec stays.
    EXPECT_EQ(fcntl(file, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(fcntl(file, F_GETFD) & FD_CLOEXEC, 0);
    close(file);
    // Blocking mode comes back without losing the caller's other status flags.
    const int appending = OpenRegularFile((folder + "/file").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(appending, 0);
    EXPECT_EQ(fcntl(appending, F_GETFL) & (O_NONBLOCK | O_APPEND | O_ACCMODE), O_APPEND | O_WRONLY);
    close(appending);

    errno = 0;
    EXPECT_EQ(OpenRegularFile(folder.c_str(), O_RDONLY), -1);
    EXPECT_EQ(errno, EISDIR);
    for (int flags : {O_RDONLY, O_WRONLY, O_RDWR}) {
        errno = 0;
        EXPECT_EQ(OpenRegularFile((folder + "/pipe").c_str(), flags), -1) << flags;
        EXPECT_TRUE(errno == EINVAL || errno == ENXIO) << errno;
    }
    EXPECT_EQ(OpenRegularFile((folder + "/missing").c_str(), O_RDONLY), -1);
    EXPECT_EQ(errno, ENOENT);
    std::filesystem::remove_all(folder);
}
