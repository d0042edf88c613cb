#include "Runtime/Foundation/Utilities/PathNameUtility.h"

#include <gtest/gtest.h>

#include <string>

TEST(PathName, AppendsWithOneSeparatorAtTheJoint)
{
    struct Case
    {
        const char* a;
        const char* b;
        const char* joined;
    };
    const Case cases[] = {
        {"a/", "/b", "a/b"}, {"a", "b", "a/b"}, {"", "b", "b"},  {"a", "", "a"},          {"a/", "b", "a/b"},
        {"a", "/b", "a/b"},  {"", "", ""},      {"/", "/", "/"}, {"a//", "//b", "a///b"}, {"/", "b", "/b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppendPathName(c.a, c.b), c.joined) << c.a << " + " << c.b;
    EXPECT_EQ(AppendPathNameWithBackslash("C:\\a", "b"), "C:\\a\\b");
    EXPECT_EQ(AppendPathNameWithBackslash("a/", "b"), "a/\\b");

    EXPECT_EQ(AppendPathNameExtension("level0", "assets"), "level0.assets");
    EXPECT_EQ(AppendPathNameExtension("level0", ""), "level0");
}

TEST(PathName, TakesExtensionsAndComponentsApart)
{
    struct Case
    {
        const char* path;
        const char* extension;
        const char* stripped;
        const char* last;
        const char* withoutFirst;
    };
    const Case cases[] = {
        {"dir.d/file", "", "dir.d/file", "file", "file"},
        {"a/b.tar.gz", "gz", "a/b.tar", "b.tar.gz", "b.tar.gz"},
        {"name.", "", "name", "name.", ""},
        {".hidden", "hidden", "", ".hidden", ""},
        {"plain", "", "plain", "plain", ""},
        {"a/b/", "", "a/b/", "", "b/"},
        {"", "", "", "", ""},
        {"/root.txt", "txt", "/root", "root.txt", "root.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(GetPathNameExtension(c.path), c.extension);
        EXPECT_EQ(StripPathNameExtension(c.path), c.stripped);
        EXPECT_EQ(GetLastPathNameComponent(c.path), c.last);
        EXPECT_EQ(GetPathWithoutFirstComponent(c.path), c.withoutFirst);
    }

    const char range[] = "a/bc/def";
    EXPECT_EQ(GetLastPathNameComponentOfRange(range, 8), range + 5);
    EXPECT_EQ(GetLastPathNameComponentOfRange(range, 4), range + 2); // only the range is searched
    EXPECT_EQ(GetLastPathNameComponentOfRange(range, 1), range);
}

TEST(PathName, FindsParentPaths)
{
    struct Case
    {
        const char* path;
        const char* parent;
    };
    const Case cases[] = {
        {"a/b/", "a"}, {"/a", "/"}, {"a", ""}, {"a/b/c", "a/b"}, {"a//b", "a"},
        {"//a", "/"},  {"///", ""}, {"", ""},  {"/", ""},        {"a/b//c//", "a/b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetParentPathName(c.path), c.parent) << c.path;
    EXPECT_EQ(GetParentPathNameAnySeparator("C:\\dir/sub\\file"), "C:\\dir/sub");
    EXPECT_EQ(GetParentPathName("C:\\dir\\file"), "");
}

TEST(PathName, StripsAndSkipsPrefixes)
{
    EXPECT_EQ(StripLeadingSlash("/a/b"), "a/b");
    EXPECT_EQ(StripLeadingSlash("/"), "/");
    EXPECT_EQ(StripLeadingSlash("//server"), "//server");
    EXPECT_EQ(StripLeadingSlash("a"), "a");

    const char text[] = "x/Assets//foo";
    EXPECT_STREQ(SkipPathPrefix(text, "Assets", 6, false), "foo");
    EXPECT_STREQ(SkipPathPrefix(text, "Assets", 6, true), text);
    EXPECT_STREQ(SkipPathPrefix("Assets\\/bar", "Assets", 6, true), "bar");
    EXPECT_STREQ(SkipPathPrefix(text, "Missing", 7, false), text);
}

TEST(PathName, TellsWhetherAPathLiesInsideAFolder)
{
    struct Case
    {
        const char* path;
        const char* folder;
        bool inside;
    };
    const Case cases[] = {
        {"Assets/a.png", "Assets", true}, {"assets/a.png", "ASSETS", true}, {"Assets", "Assets", true},
        {"AssetsX/a", "Assets", false},   {"Assets/a", "Assets/", true},    {"As", "Assets", false},
        {"anything", "", true},           {"Other/a", "Assets", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPathEqualOrInside(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
}

TEST(PathName, ConvertsSeparatorsInPlace)
{
    char text[] = "a\\b/c\\";
    ConvertBackslashesToSlashes(text);
    EXPECT_STREQ(text, "a/b/c/");
    EngineString path("a/b\\c");
    ConvertSlashesToBackslashes(path);
    EXPECT_EQ(path, "a\\b\\c");
}
