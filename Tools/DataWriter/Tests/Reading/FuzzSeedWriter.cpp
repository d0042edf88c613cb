#include "Runtime/SerializedFile/Tests/Support/AssetFileFixture.h"
#include "Tools/DataWriter/SerializedFileWriter.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace {
using FuzzSeeds = AssetFileTest;

// Regenerates the written seeds of fuzz/SerializedFileFuzz when ORBEL_WRITE_FUZZ_SEEDS names the folder to
// write to: small files of engine classes in several format versions and byte orders, with and without trees.
TEST_F(FuzzSeeds, WriteWhenAsked)
{
    const char* folder = std::getenv("ORBEL_WRITE_FUZZ_SEEDS");
    if (!folder)
        GTEST_SKIP() << "set ORBEL_WRITE_FUZZ_SEEDS to a folder to write the seeds";

    GameObject* gameObject = Produce<GameObject>();
    gameObject->SetName("seed");
    Transform* transform = Produce<Transform>();
    TagManager* tags = Produce<TagManager>();
    struct Seed
    {
        const char* name;
        uint32_t version;
        bool bigEndian;
        bool typeTrees;
    };
    const Seed seeds[] = {{"written-v15-trees", 15, false, true},  {"written-v15-plain-big", 15, true, false},
                          {"written-v14-plain", 14, false, false}, {"written-v11-trees-big", 11, true, true},
                          {"written-v9-trees-big", 9, true, true}, {"written-v8-trees", 8, false, true}};
    for (const Seed& seed : seeds) {
        SerializedFileOptions options;
        options.version = seed.version;
        options.bigEndian = seed.bigEndian;
        options.typeTrees = seed.typeTrees;
        SerializedFileWriter writer(options);
        writer.AddObject(*gameObject, 1);
        writer.AddObject(*transform, 2);
        writer.AddObject(*tags, 3);
        ExternalFile external;
        external.path = "sharedassets0.assets";
        writer.AddExternal(external);
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(writer.Write(bytes, error)) << error;
        ASSERT_EQ(Open(bytes), kAssetFileOpened) << seed.name;
        std::ofstream(std::string(folder) + "/" + seed.name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
}
} // namespace
