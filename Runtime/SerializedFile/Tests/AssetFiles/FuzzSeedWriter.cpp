#include "Runtime/SerializedFile/Tests/Support/AssetFileFixture.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace {
using FuzzSeeds = AssetFileTest;

// Regenerates the seeds of fuzz/SerializedFileFuzz when ORBEL_WRITE_FUZZ_SEEDS names the folder to write to:
// small files of engine classes in several format versions, with and without trees.
TEST_F(FuzzSeeds, WriteWhenAsked)
{
    const char* folder = std::getenv("ORBEL_WRITE_FUZZ_SEEDS");
    if (!folder)
        GTEST_SKIP() << "set ORBEL_WRITE_FUZZ_SEEDS to a folder to write the seeds";

    GameObject* gameObject = Produce<GameObject>();
    gameObject->SetName("seed");
    Transform* transform = Produce<Transform>();
    TagManager* tags = Produce<TagManager>();
    Object* objects[] = {gameObject, transform, tags};
    TypeTree trees[3];
    dynamic_array<uint8_t> data[3];
    for (int index = 0; index < 3; ++index) {
        GenerateTypeTree(*objects[index], trees[index]);
        ASSERT_TRUE(WriteObjectToMemory(data[index], *objects[index], 0));
    }
    struct Seed
    {
        const char* name;
        uint32_t version;
        bool withTrees;
    };
    const Seed seeds[] = {{"v15-trees", 15, true},        {"v15-plain", 15, false}, {"v13-plain", 13, false},
                          {"v11-nested-trees", 11, true}, {"v10-trees", 10, true},  {"v8-nested-trees", 8, true}};
    for (const Seed& seed : seeds) {
        SerializedFileBuilder file;
        file.version = seed.version;
        file.withTrees = seed.withTrees;
        for (int index = 0; index < 3; ++index) {
            const int classID = objects[index]->GetClassID();
            file.types.push_back({classID, &trees[index]});
            file.objects.push_back({index + 1, classID, static_cast<int16_t>(classID),
                                    std::vector<uint8_t>(data[index].begin(), data[index].end())});
        }
        StoredExternal external;
        external.path = "sharedassets0.assets";
        file.externals.push_back(external);
        const std::vector<uint8_t> bytes = file.Build();
        ASSERT_EQ(Open(bytes), kAssetFileOpened) << seed.name;
        std::ofstream(std::string(folder) + "/" + seed.name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
}
} // namespace
