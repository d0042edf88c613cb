#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Assets/AnimatorController.h"
#include "Runtime/Animation/Assets/Avatar.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/SerializedFile/Tests/Support/AssetFileFixture.h"
#include "Tools/DataWriter/DataDescription.h"
#include "Tools/DataWriter/ObjectModelScope.h"
#include "Tools/DataWriter/Tests/Support/GateControllerDescription.h"

#include <cstdint>
#include <string>
#include <vector>

// Avatars, clips and controllers keep their blob in one block of their own when read: the data writer stores the
// size a reader sets aside, and the reader sets it aside in full, in both byte orders, with and without trees.
namespace {
// The gate's hierarchy with its generic avatar (no human, no root-motion bone), a baked clip and the gate's
// controller.
std::string Description(bool bigEndian, bool typeTrees)
{
    return std::string("{ \"bigEndian\": ") + (bigEndian ? "true" : "false") +
           ", \"typeTrees\": " + (typeTrees ? "true" : "false") + R"(, "objects": [
        { "pathID": 10, "class": "GameObject", "fields": { "m_Name": "Gate", "m_IsActive": true,
            "m_Component": [ { "first": 4, "second": { "m_PathID": 11 } } ] } },
        { "pathID": 11, "class": "Transform", "fields": { "m_GameObject": { "m_PathID": 10 },
            "m_LocalPosition": { "x": -4, "y": 0, "z": 1 }, "m_Children": [ { "m_PathID": 13 } ] } },
        { "pathID": 12, "class": "GameObject", "fields": { "m_Name": "Bar", "m_IsActive": true,
            "m_Component": [ { "first": 4, "second": { "m_PathID": 13 } } ] } },
        { "pathID": 13, "class": "Transform", "fields": { "m_GameObject": { "m_PathID": 12 },
            "m_LocalPosition": { "x": 0, "y": 1.5, "z": 0 }, "m_Father": { "m_PathID": 11 } } },
        { "pathID": 5, "class": "Avatar", "fields": { "m_Name": "GateAvatar" },
          "avatar": { "root": { "m_PathID": 11 } } },
        { "pathID": 3, "class": "AnimationClip", "fields": { "m_Name": "GateDown" }, "animation": { "curves": [
            { "path": "Bar", "property": "position",
              "keys": [ { "time": 0, "value": [0, 2, 0] }, { "time": 1, "value": [0, 0, 0] } ] },
            { "path": "Bar", "property": "scale", "keys": [ { "time": 0, "value": [1, 1, 1] } ] } ] } },
        { "pathID": 4, "class": "AnimationClip", "fields": { "m_Name": "GateRaise" } },
        { "pathID": 8, "class": "AnimatorController", "fields": { "m_Name": "GateController" }, "controller": )" +
           kGateControllerMember + R"( } ] })";
}

class OwnedBlobBlocks : public AssetFileTest
{
protected:
    void SetUp() override
    {
        AssetFileTest::SetUp();
        RegisterAnimationClasses();
        RegisterAllClasses();
    }

public:
    template <typename T> Object* Load(int64_t pathID) { return Read<T>(pathID); }
    template <typename T> Object* Fresh() { return Produce<T>(); }

protected:
    std::vector<uint8_t> m_Written;
};

// An asset that owns a blob: its stored size and its allocator.
struct OwnedBlob
{
    const char* name;
    int64_t pathID;
    Object* (*load)(OwnedBlobBlocks& test, int64_t pathID);
    Object* (*fresh)(OwnedBlobBlocks& test);
    uint32_t (*size)(Object& asset);
    BlobBlockAllocator& (*allocator)(Object& asset);
};

template <typename T> T& As(Object& asset)
{
    return static_cast<T&>(asset);
}

// The whole blob fills one block of exactly the stored size.
void ExpectOneBlockOfTheStoredSize(const OwnedBlob& blob, Object& asset)
{
    BlobBlockAllocator& allocator = blob.allocator(asset);
    const uint32_t size = blob.size(asset);
    EXPECT_GT(size, 0u);
    EXPECT_EQ(allocator.GetBlockCount(), 1u);
    EXPECT_EQ(allocator.GetCurrentBlockCapacity(), size);
    EXPECT_EQ(allocator.GetCurrentBlockUsed(), size);
}

TEST_F(OwnedBlobBlocks, WrittenBlobsReadBackIntoOneBlockOfTheirStoredSize)
{
    const OwnedBlob blobs[] = {
        {"avatar", 5, [](OwnedBlobBlocks& test, int64_t id) { return test.Load<Avatar>(id); },
         [](OwnedBlobBlocks& test) { return test.Fresh<Avatar>(); },
         [](Object& asset) { return As<Avatar>(asset).GetAvatarSize(); },
         [](Object& asset) -> BlobBlockAllocator& { return As<Avatar>(asset).GetBlobAllocator(); }},
        {"clip", 3, [](OwnedBlobBlocks& test, int64_t id) { return test.Load<AnimationClip>(id); },
         [](OwnedBlobBlocks& test) { return test.Fresh<AnimationClip>(); },
         [](Object& asset) { return uint32_t(As<AnimationClip>(asset).GetCurveStatistics().size); },
         [](Object& asset) -> BlobBlockAllocator& { return As<AnimationClip>(asset).GetBlobAllocator(); }},
        {"controller", 8, [](OwnedBlobBlocks& test, int64_t id) { return test.Load<AnimatorController>(id); },
         [](OwnedBlobBlocks& test) { return test.Fresh<AnimatorController>(); },
         [](Object& asset) { return As<AnimatorController>(asset).GetControllerSize(); },
         [](Object& asset) -> BlobBlockAllocator& { return As<AnimatorController>(asset).GetBlobAllocator(); }},
    };
    for (bool bigEndian : {false, true}) {
        for (bool typeTrees : {false, true}) {
            SCOPED_TRACE(std::string(bigEndian ? "big" : "little") + (typeTrees ? " trees" : ""));
            AssetFileTest::TearDown();
            std::string error;
            bool written = false;
            {
                ObjectModelScope writerModel;
                written = WriteSerializedFileFromJson(Description(bigEndian, typeTrees), m_Written, error);
            }
            SetUp();
            ASSERT_TRUE(written) << error;
            ASSERT_EQ(Open(m_Written), kAssetFileOpened);
            for (const OwnedBlob& blob : blobs) {
                SCOPED_TRACE(blob.name);
                Object* asset = blob.load(*this, blob.pathID);
                ExpectOneBlockOfTheStoredSize(blob, *asset);
                // What the player read, written again in either byte order and read back.
                for (bool swapped : {false, true}) {
                    SCOPED_TRACE(swapped ? "swapped" : "native");
                    dynamic_array<uint8_t> bytes;
                    ASSERT_TRUE(WriteObjectToBuffer(*asset, bytes, swapped ? uint32_t(kSwapByteOrder) : 0u));
                    Object* again = blob.fresh(*this);
                    ASSERT_TRUE(swapped ? ReadSwappedObjectFromBuffer(*again, bytes)
                                        : ReadObjectFromBuffer(*again, bytes));
                    EXPECT_EQ(blob.size(*again), blob.size(*asset));
                    ExpectOneBlockOfTheStoredSize(blob, *again);
                }
            }
            CloseFile();
        }
    }
}
} // namespace
