#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/Tests/Support/ObjectModelFixture.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {
// The least a binary stream needs for names: bytes appended or consumed at an absolute position, and
// alignment of that position to 4.
struct ByteWriter
{
    std::vector<uint8_t> bytes;
    void Write(const void* data, size_t size)
    {
        const uint8_t* first = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), first, first + size);
    }
    void Align() { bytes.resize((bytes.size() + 3) / 4 * 4, 0); }
};

struct ByteReader
{
    std::vector<uint8_t> bytes;
    size_t position = 0;
    bool Read(void* data, size_t size)
    {
        if (size > GetBytesLeft())
            return false;
        std::memcpy(data, bytes.data() + position, size);
        position += size;
        return true;
    }
    size_t GetBytesLeft() const { return bytes.size() - position; }
    void Align() { position = (position + 3) / 4 * 4; }
};

std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    return std::vector<uint8_t>(values.begin(), values.end());
}
} // namespace

using NamedObjects = ObjectModelTest;

TEST_F(NamedObjects, NameStartsEmptyAndFollowsSetName)
{
    TestPreloadData* object = Produce<TestPreloadData>();
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->GetName(), "");
    object->SetName("Level Assets");
    EXPECT_STREQ(object->GetName(), "Level Assets");
    object->SetName(nullptr);
    EXPECT_STREQ(object->GetName(), "");
    EXPECT_EQ(ProduceObject(NamedObject::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default), nullptr);
}

TEST_F(NamedObjects, BinaryNameIsLengthTextAndPaddingToFour)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"", Bytes({0, 0, 0, 0})},
        {"abc", Bytes({3, 0, 0, 0, 'a', 'b', 'c', 0})},
        {"abcd", Bytes({4, 0, 0, 0, 'a', 'b', 'c', 'd'})},
        {"Hello", Bytes({5, 0, 0, 0, 'H', 'e', 'l', 'l', 'o', 0, 0, 0})},
    };
    for (const Case& c : cases) {
        TestPreloadData* object = Produce<TestPreloadData>();
        object->SetName(c.name);
        ByteWriter writer;
        object->TransferWrite(writer);
        const uint32_t nextField = 0xA1B2C3D4u;
        writer.Write(&nextField, 4);

        std::vector<uint8_t> expected = c.bytes;
        expected.insert(expected.end(), {0xD4, 0xC3, 0xB2, 0xA1});
        EXPECT_EQ(writer.bytes, expected) << '"' << c.name << '"';

        TestPreloadData* copy = Produce<TestPreloadData>();
        ByteReader reader{writer.bytes};
        copy->TransferRead(reader);
        uint32_t readBack = 0;
        ASSERT_TRUE(reader.Read(&readBack, 4));
        EXPECT_STREQ(copy->GetName(), c.name);
        EXPECT_EQ(readBack, nextField);
    }
}

TEST_F(NamedObjects, SwappedReaderTakesABigEndianLength)
{
    TestPreloadData* object = Produce<TestPreloadData>();
    ByteReader reader{Bytes({0, 0, 0, 5, 'W', 'o', 'r', 'l', 'd', 0, 0, 0, 9})};
    object->TransferSwappedRead(reader);
    EXPECT_STREQ(object->GetName(), "World");
    EXPECT_EQ(reader.position, 12u);
}

TEST_F(NamedObjects, StoredLengthBeyondTheDataIsRefused)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"longer than the stream", Bytes({6, 0, 0, 0, 'a', 'b', 'c'})},
        {"negative", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c', 'd'})},
        {"huge", Bytes({0xFF, 0xFF, 0xFF, 0x7F, 'a'})},
    };
    for (const Case& c : cases) {
        TestPreloadData* object = Produce<TestPreloadData>();
        object->SetName("kept");
        ByteReader reader{c.bytes};
        ReportCapture capture;
        object->TransferRead(reader);
        EXPECT_TRUE(capture.Contains("longer than its data")) << c.what;
        EXPECT_STREQ(object->GetName(), "kept") << c.what;
    }

    TestPreloadData* object = Produce<TestPreloadData>();
    object->SetName("kept");
    ByteReader truncated{Bytes({5, 0})};
    object->TransferRead(truncated);
    EXPECT_STREQ(object->GetName(), "kept");
}
