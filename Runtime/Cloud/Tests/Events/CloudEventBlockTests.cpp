// Stored event blocks: names, IDs, the "e" and "s" files and reading them back.
#include "Runtime/Cloud/CloudEventBlock.h"
#include "Runtime/Cloud/Tests/Support/CloudFixture.h"
#include "Runtime/Foundation/Hash/SpookyHash.h"

#include <cinttypes>
#include <cstdio>

namespace cloud_event_block_tests {
using namespace cloud_test_support;

class CloudEventBlockTest : public CloudTest
{
protected:
    void SetUp() override
    {
        CloudTest::SetUp();
        fs::create_directories(Archive().c_str());
        block.folder = Archive();
    }
    void TearDown() override
    {
        block.Reset();
        loaded.Reset();
        CloudTest::TearDown();
    }
    void Add(CloudEventBlock& target, const char* text, uint32_t flags = 0)
    {
        target.events.push_back(CloudEvent::Create(text, flags));
    }
    // What Load reads from an "e" file of these bytes, through a buffer of that size.
    std::vector<std::pair<uint32_t, std::string>> ReadBack(const std::string& bytes, size_t bufferSize)
    {
        fs::create_directories((Archive() + "/1.00000000").c_str());
        WriteTextFile(Archive() + "/1.00000000/e", bytes);
        loaded.Reset();
        loaded.folder = Archive();
        std::vector<char> buffer(bufferSize);
        EXPECT_TRUE(loaded.Load("1.00000000", buffer.data(), buffer.size()));
        std::vector<std::pair<uint32_t, std::string>> events;
        for (const CloudEvent* event : loaded.events)
            events.emplace_back(event->GetFlags(), std::string(event->GetText().c_str(), event->GetText().size()));
        return events;
    }

    CloudEventBlock block;
    CloudEventBlock loaded;
};

TEST_F(CloudEventBlockTest, SaveNamesTheFolderAndWritesBothFiles)
{
    block.sessionHeader = "{\"yard\":1}";
    Add(block, "{\"a\":1}");
    Add(block, "{\"b\":2}", 4);
    Add(block, "", 0);
    block.dirty = true;
    ASSERT_TRUE(block.Save());
    EXPECT_FALSE(block.dirty);

    uint64_t first = 0x12345678, second = 0x12345678;
    SpookyHash128(block.sessionHeader.data(), block.sessionHeader.size(), &first, &second);
    char expected[64];
    std::snprintf(expected, sizeof(expected), "%" PRIu64 ".%08x", uint64_t{1700000000} * 100000 + block.sequence,
                  static_cast<uint32_t>(first));
    EXPECT_EQ(block.blockId, 1700000000ull * 100000 + block.sequence);
    EXPECT_EQ(block.name, expected);
    EXPECT_EQ(FolderNames(Archive()), std::set<std::string>{expected});
    EXPECT_EQ(ReadWholeFile(block.FolderPath() + "/e"), "{\"a\":1}\n(4){\"b\":2}\n\n");
    EXPECT_EQ(ReadWholeFile(block.FolderPath() + "/s"), "{\"yard\":1}");
}

TEST_F(CloudEventBlockTest, ARewriteWithFewerEventsLeavesNoOldTail)
{
    Add(block, "first event");
    Add(block, "second event");
    Add(block, "third event");
    ASSERT_TRUE(block.Save());
    block.events.back()->Release();
    block.events.pop_back();
    block.events.back()->Release();
    block.events.pop_back();
    ASSERT_TRUE(block.Save());
    EXPECT_EQ(ReadWholeFile(block.FolderPath() + "/e"), "first event\n");
}

TEST_F(CloudEventBlockTest, SaveFailsQuietlyWithoutTheArchiveFolder)
{
    block.folder = Archive() + "/missing";
    Add(block, "x");
    block.dirty = true;
    ReportCapture capture;
    EXPECT_FALSE(block.Save());
    EXPECT_EQ(capture.Finish(), "");
    EXPECT_TRUE(block.dirty);
    EXPECT_FALSE(fs::exists((Archive() + "/missing").c_str()));
}

TEST_F(CloudEventBlockTest, LinesReadBackAsEvents)
{
    using Events = std::vector<std::pair<uint32_t, std::string>>;
    const struct
    {
        const char* bytes;
        Events events;
    } cases[] = {
        {"(3)abc\n", {{3, "abc"}}},      {"(x)abc\n", {{0, "(x)abc"}}},
        {"(12)\n", {{12, ""}}},          {"(7abc\n", {{0, "(7abc"}}},
        {"()x\n", {{0, "()x"}}},         {"(4294967295)max\n", {{4294967295u, "max"}}},
        {"(2)a)b\n", {{2, "a)b"}}},      {"plain\n\n\nnext\n", {{0, "plain"}, {0, "next"}}},
        {"kept\nno end", {{0, "kept"}}}, {"", {}},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(ReadBack(test.bytes, 2048), test.events) << test.bytes;
        // Split across pieces of one and of four bytes, every line still arrives whole.
        EXPECT_EQ(ReadBack(test.bytes, 1), test.events) << test.bytes;
        EXPECT_EQ(ReadBack(test.bytes, 4), test.events) << test.bytes;
    }
}

TEST_F(CloudEventBlockTest, ALineLongerThanTheBufferArrivesWhole)
{
    const std::string longLine(5000, 'q');
    const auto events = ReadBack("(1)" + longLine + "\nshort\n", 2048);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], std::make_pair(1u, longLine));
    EXPECT_EQ(events[1], std::make_pair(0u, std::string("short")));
}

TEST_F(CloudEventBlockTest, ASavedBlockLoadsBackWithAnEventSplitAtItsLineBreak)
{
    block.sessionHeader = "{\"s\":2}";
    Add(block, "one\ntwo", 0);
    Add(block, "three", 4);
    ASSERT_TRUE(block.Save());
    loaded.folder = Archive();
    char buffer[2048];
    ASSERT_TRUE(loaded.Load(block.name, buffer, sizeof(buffer)));
    EXPECT_EQ(loaded.name, block.name);
    EXPECT_EQ(loaded.sessionHeader, "{\"s\":2}");
    ASSERT_EQ(loaded.events.size(), 3u);
    EXPECT_EQ(loaded.events[0]->GetText(), "one");
    EXPECT_EQ(loaded.events[1]->GetText(), "two");
    EXPECT_EQ(loaded.events[2]->GetText(), "three");
    EXPECT_EQ(loaded.events[2]->GetFlags(), 4u);
    EXPECT_FALSE(loaded.Load("no-such-folder", buffer, sizeof(buffer)));
}

TEST_F(CloudEventBlockTest, IdsOfOneSecondDifferAndTheSequenceWraps)
{
    block.AssignId();
    const uint16_t start = block.sequence;
    const uint64_t firstId = block.blockId;
    block.AssignId();
    EXPECT_NE(block.blockId, firstId);
    EXPECT_EQ(block.creationTime, 1700000000u);
    EXPECT_EQ(block.blockId, 1700000000ull * 100000 + block.sequence);
    for (int i = 0; i < 65535; ++i)
        block.AssignId();
    EXPECT_EQ(block.sequence, start);
    EXPECT_EQ(block.blockId, firstId);
}
} // namespace cloud_event_block_tests
