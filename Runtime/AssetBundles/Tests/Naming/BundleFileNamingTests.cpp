#include "Runtime/AssetBundles/BundleFileNaming.h"
#include "Tools/DataWriter/BundleWriter.h"

#include <gtest/gtest.h>

TEST(BundleFileNaming, FirstFileNamesGiveTheArchiveFolder)
{
    const struct
    {
        const char* name;
        const char* folder;
    } cases[] = {
        {"CAB-1234", "CAB-1234/"},
        {"CustomAssetBundle-9", "CustomAssetBundle-9/"},
        {"BuildPlayer-Level1.sharedAssets", "BuildPlayer-Level1/"},
        {"BuildPlayer-Level1", "BuildPlayer-Level1/"},
        {"cab-1234", ""},
        {"buildplayer-x", ""},
        {"level0", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetAssetBundleArchiveFolder(EngineString(c.name)), c.folder) << c.name;
        EXPECT_EQ(GetAssetBundleArchivePath(EngineString(c.name)), EngineString("archive:/") + c.folder) << c.name;
    }
}

TEST(BundleFileNaming, SerializedFilesAreNamedByTheirExtension)
{
    const struct
    {
        const char* name;
        bool serialized;
    } cases[] = {
        {"CAB-1234", true},           {"BuildPlayer-Level1.sharedAssets", true},
        {"level0.assets", true},      {"folder.x/file", true},
        {"CAB-1234.resS", false},     {"a.SharedAssets", false},
        {"CAB-1234.resource", false}, {"a.Assets", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSerializedFileName(c.name), c.serialized) << c.name;
}

TEST(BundleFileNaming, BundleFilesAreNamedAfterTheMD5OfTheBundleName)
{
    // MD5("") and MD5("abc") of RFC 1321's test suite.
    EXPECT_EQ(BundleFileNameFor(""), "CAB-d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(BundleFileNameFor("abc"), "CAB-900150983cd24fb0d6963f7d28e17f72");
}
