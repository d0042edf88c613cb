// Textures decoded from a picture and sprites cut from them by the data writer, loaded back by the player's file
// manager; descriptions the writer refuses; and the seeds of fuzz/SpriteFuzz and fuzz/BillboardFuzz.
#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Renderers/Billboards/BillboardRenderer.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Renderers/Sprites/SpriteRenderer.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/DataWriter/Tests/Support/WriterFileFixture.h"

#include <string>
#include <vector>

namespace {
std::string SignDescription(const std::string& image, const std::string& sprite, bool bigEndian = false)
{
    return std::string("{ \"bigEndian\": ") + (bigEndian ? "true" : "false") + R"(, "objects": [
        { "pathID": 2, "class": "Texture2D", "fields": { "m_Name": "Sign" }, "image": )" +
           image + R"( },
        { "pathID": 3, "class": "Sprite", "fields": { "m_Name": "Sign" }, "sprite": )" +
           sprite + R"( },
        { "pathID": 4, "class": "BillboardAsset", "fields": { "m_Name": "Tree", "width": 2, "height": 4,
          "bottom": 1, "imageTexCoords": [ { "x": 0, "y": 0, "z": 0.5, "w": 1 }, { "x": 0.5, "y": 0, "z": 0.5, "w": 1 } ],
          "vertices": [ { "x": 0, "y": 0 }, { "x": 1, "y": 0 }, { "x": 0, "y": 1 }, { "x": 1, "y": 1 } ],
          "indices": [0, 1, 2, 2, 1, 3] } } ] })";
}

const char* const kSignImage = R"("Textures/Sign.png")";
const char* const kSignSprite = R"({ "texture": { "m_FileID": 0, "m_PathID": 2 }, "rect": [0, 0, 64, 32],
                                  "pivot": [0.5, 0.5], "pixelsPerUnit": 100 })";

class SpriteFileReading : public WriterFileTest
{
protected:
    void RecordMoreClassCallbacks() override
    {
        RegisterTextureClassCallbacks();
        RegisterMaterialClassCallbacks();
        RegisterRendererClassCallbacks();
        RegisterSpriteRendererClassCallbacks();
        RegisterBillboardClassCallbacks();
    }

    bool WriteSign(const std::string& description, std::vector<uint8_t>& bytes, std::string& error)
    {
        DescribedResources resources;
        resources.folder = ORBEL_SAMPLE_FOLDER;
        return Write(description, bytes, error, &resources);
    }

    Sprite* WriteAndLoad(const std::string& description, const char* file)
    {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(WriteSign(description, bytes, error)) << error;
        EXPECT_TRUE(WriteBytesToFile(bytes, (m_Folder / file).c_str(), error)) << error;
        EXPECT_EQ(m_Manager->LoadWholeFileAndIntegrate(EngineString(file)), 0);
        return Load<Sprite>(file, 3);
    }
};

TEST_F(SpriteFileReading, TheSignLoadsWithItsPictureInBothByteOrders)
{
    for (bool bigEndian : {false, true}) {
        const char* file = bigEndian ? "big.assets" : "little.assets";
        SCOPED_TRACE(file);
        Sprite* sprite = WriteAndLoad(SignDescription(kSignImage, kSignSprite, bigEndian), file);
        ASSERT_NE(sprite, nullptr);
        auto* texture = Load<Texture2D>(file, 2);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetWidth(), 64);
        EXPECT_EQ(texture->GetHeight(), 32);
        EXPECT_EQ(texture->GetTextureFormat(), kTexFormatRGBA32);
        EXPECT_TRUE(texture->IsReadable());
        // The painting's corners are clear, its middle the board's opaque wood.
        EXPECT_EQ(texture->GetPixel(0, 0, 0).a, 0.0f);
        EXPECT_EQ(texture->GetPixel(0, 32, 16).a, 1.0f);
        EXPECT_EQ(sprite->GetRenderData().texture.GetInstanceID(), texture->GetInstanceID());
        const SpriteGeometry& geometry = sprite->GetRenderData().GetGeometry();
        ASSERT_EQ(geometry.vertices.size(), 4u);
        EXPECT_EQ(geometry.indices.size(), 6u);
        EXPECT_EQ(sprite->GetBounds().m_Extent, Vector3f(0.32f, 0.16f, 0.1f));
        // Loading generated the coordinates the stored vertices lack.
        EXPECT_FLOAT_EQ(geometry.vertices[0].uv[0], 0.0f);
        EXPECT_FLOAT_EQ(geometry.vertices[0].uv[1], 1.0f);
        EXPECT_FLOAT_EQ(geometry.vertices[3].uv[0], 1.0f);
        auto* tree = Load<BillboardAsset>(file, 4);
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(tree->GetImageCount(), 2);
        EXPECT_EQ(tree->GetBounds().m_Center, Vector3f(0, 3, 0));
    }
}

TEST_F(SpriteFileReading, RefusesPicturesAndSpritesItCannotMake)
{
    struct Case
    {
        const char* image;
        const char* sprite;
        const char* error;
    };
    const Case cases[] = {
        {R"("../Courtyard/Textures/Sign.png")", kSignSprite, "image: expected a file below the description's folder"},
        {R"("/etc/passwd")", kSignSprite, "image: expected a file below the description's folder"},
        {R"("Textures/None.png")", kSignSprite, "image: cannot read"},
        {R"("level0.json")", kSignSprite, "is no PNG file"},
        {kSignImage, R"({ "texture": { "m_PathID": 2 }, "rect": [0, 0, 65, 32] })", "rect: expected x, y"},
        {kSignImage, R"({ "texture": { "m_PathID": 3 }, "rect": [0, 0, 8, 8] })", "texture: expected a reference"},
        {kSignImage, R"({ "texture": { "m_PathID": 2 }, "rect": [0, 0, 8, 8], "pixelsPerUnit": 0 })",
         "pixelsPerUnit: expected a number above 0"},
        {kSignImage, R"({ "texture": { "m_PathID": 2 }, "rect": [0, 0, 8, 8], "meshType": 2 })", "meshType"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.error);
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_FALSE(WriteSign(SignDescription(test.image, test.sprite), bytes, error));
        EXPECT_NE(error.find(test.error), std::string::npos) << error;
    }
}

// Seeds of fuzz/SpriteFuzz and fuzz/BillboardFuzz: the written sign, its renderer, the tree asset and a billboard
// renderer, each behind the two bytes that choose its class; set ORBEL_WRITE_FUZZ_SEEDS to a folder to write them.
TEST_F(SpriteFileReading, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "set ORBEL_WRITE_FUZZ_SEEDS to a folder to write the seeds";
    Sprite* sprite = WriteAndLoad(SignDescription(kSignImage, kSignSprite), "seed.assets");
    ASSERT_NE(sprite, nullptr);
    auto* tree = Load<BillboardAsset>("seed.assets", 4);
    ASSERT_NE(tree, nullptr);
    auto* spriteRenderer = static_cast<SpriteRenderer*>(
        ProduceObject(SpriteRenderer::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    spriteRenderer->Reset();
    spriteRenderer->SetMaterialCount(1);
    auto* billboardRenderer = static_cast<BillboardRenderer*>(
        ProduceObject(BillboardRenderer::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    billboardRenderer->Reset();
    struct Seed
    {
        Object* object;
        uint8_t selector;
        const char* name;
    };
    const Seed seeds[] = {{sprite, 0, "sprite-sign"},
                          {spriteRenderer, 1, "sprite-renderer"},
                          {tree, 0, "billboard-tree"},
                          {billboardRenderer, 1, "billboard-renderer"}};
    for (const Seed& seed : seeds)
        for (uint32_t flags : {0u, uint32_t(kSwapByteOrder)}) {
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            ASSERT_TRUE(WriteObjectToBuffer(*seed.object, bytes, flags));
            std::vector<uint8_t> seeded = {0, seed.selector};
            seeded.insert(seeded.end(), bytes.begin(), bytes.end());
            WriteFuzzSeed(folder, (std::string(seed.name) + (flags ? "-big" : "")).c_str(), seeded);
        }
    DeleteObject(spriteRenderer);
    DeleteObject(billboardRenderer);
}
} // namespace
