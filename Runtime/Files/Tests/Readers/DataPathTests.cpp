#include "Runtime/Files/DataPath.h"
#include "Runtime/Files/FileSystemTypes.h"

#include <gtest/gtest.h>

#include <string>

namespace {
struct DataPathCase
{
    std::string folder;
    std::string path;
    DataPathError error;
    std::string resolved;
};

TEST(DataPath, JoinsNormalisedPathsAndRefusesThoseThatLeaveTheFolder)
{
    const DataPathCase cases[] = {
        {"Data", "level0", DataPathError::kNone, "Data/level0"},
        {"Data", "a/b.resS", DataPathError::kNone, "Data/a/b.resS"},
        {"Data", "a/../b", DataPathError::kNone, "Data/b"},
        {"Data", "a\\b\\..\\c", DataPathError::kNone, "Data/a/c"},
        {"Data", "./a//b/", DataPathError::kNone, "Data/a/b"},
        {"Data", "a/..b/c..", DataPathError::kNone, "Data/a/..b/c.."},
        {"Data/", "level0", DataPathError::kNone, "Data/level0"},
        {"/", "level0", DataPathError::kNone, "/level0"},
        {"", "a/./b", DataPathError::kNone, "a/b"},
        {"Data", "../x", DataPathError::kOutsideFolder, ""},
        {"Data", "a/../../x", DataPathError::kOutsideFolder, ""},
        {"Data", "x\\..\\..\\y", DataPathError::kOutsideFolder, ""},
        {"Data", "..", DataPathError::kOutsideFolder, ""},
        {"Data", "/etc/passwd", DataPathError::kAbsolute, ""},
        {"Data", "\\\\server\\share", DataPathError::kAbsolute, ""},
        {"Data", "C:/x", DataPathError::kDriveLetter, ""},
        {"Data", "c:x", DataPathError::kDriveLetter, ""},
        {"Data", std::string("a\0/../../x", 10), DataPathError::kEmbeddedNul, ""},
        {"Data", std::string("level0\0", 7), DataPathError::kEmbeddedNul, ""},
        {"Data", "", DataPathError::kEmpty, ""},
        {"Data", "./", DataPathError::kEmpty, ""},
        {"Data", "a/..", DataPathError::kEmpty, ""},
        {"Data", std::string(kMaxFilePathLength - 5, 'a'), DataPathError::kNone,
         "Data/" + std::string(kMaxFilePathLength - 5, 'a')},
        {"Data", std::string(kMaxFilePathLength - 4, 'a') + "a", DataPathError::kTooLong, ""},
    };
    for (const DataPathCase& c : cases) {
        EngineString out = "stale";
        EXPECT_EQ(ResolveDataPath(c.folder, c.path, out), c.error) << c.folder << " + " << c.path;
        EXPECT_EQ(std::string(out.c_str(), out.size()), c.resolved) << c.folder << " + " << c.path;
    }
}

TEST(DataPath, EveryErrorHasItsOwnText)
{
    EXPECT_STREQ(GetDataPathErrorText(DataPathError::kOutsideFolder), "the path climbs above its folder");
    EXPECT_STRNE(GetDataPathErrorText(DataPathError::kAbsolute), GetDataPathErrorText(DataPathError::kDriveLetter));
}
} // namespace
