#include "Runtime/GfxDevice/ComputeBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace {
class ComputeBufferTest : public testing::Test
{
protected:
    void SetUp() override { SetGfxDevice(&m_Device); }
    void TearDown() override { SetGfxDevice(nullptr); }
    RecordingGfxDevice m_Device;
};
} // namespace

TEST_F(ComputeBufferTest, TransfersMoveWholeElementsWithinTheBuffer)
{
    ComputeBuffer buffer(10, 16, 0);
    const std::string id = std::to_string(buffer.GetBufferHandle());
    EXPECT_EQ(m_Device.TakeCalls(), std::vector<std::string>{"CreateComputeBuffer " + id + ",10,16,0"});
    std::vector<uint8_t> source(1000);
    std::iota(source.begin(), source.end(), uint8_t(1));
    struct Case
    {
        size_t size;
        long long moved;
    };
    for (const Case& c : {Case{100, 96}, Case{1000, 160}, Case{12, 0}}) {
        buffer.SetData(source.data(), c.size);
        buffer.GetData(source.data() + 500, c.size > 500 ? 500 : c.size);
        EXPECT_EQ(m_Device.CountCalls("SetComputeBufferData " + id + "," + std::to_string(c.moved)), 1) << c.size;
        m_Device.ClearCalls();
    }

    // No pointer or no size: no device call at all.
    buffer.SetData(nullptr, 100);
    buffer.SetData(source.data(), 0);
    buffer.GetData(nullptr, 100);
    buffer.GetData(source.data(), 0);
    EXPECT_TRUE(m_Device.GetCalls().empty());

    // A longer read-back keeps its tail.
    std::vector<uint8_t> back(200, 0xEE);
    buffer.GetData(back.data(), back.size());
    EXPECT_TRUE(std::equal(back.begin(), back.begin() + 160, source.begin()));
    EXPECT_EQ(back[160], 0xEE);
    EXPECT_EQ(back[199], 0xEE);
}

TEST_F(ComputeBufferTest, StrideZeroAndHugeSizesNeverWrap)
{
    ComputeBuffer empty(10, 0, 0);
    uint8_t bytes[64] = {};
    empty.SetData(bytes, sizeof(bytes));
    EXPECT_EQ(m_Device.CountCalls("SetComputeBufferData " + std::to_string(empty.GetBufferHandle()) + ",0"), 1);

    // 2^16 x 2^16 is 2^32: a 32-bit product would be 0 and move nothing.
    ComputeBuffer wide(65536, 65536, 0);
    EXPECT_EQ(wide.GetByteSize(), uint64_t(1) << 32);
    EXPECT_EQ(wide.TransferSize(96), 0u);
    EXPECT_EQ(wide.TransferSize(size_t(65536) * 3 + 5), size_t(65536) * 3);
}

TEST_F(ComputeBufferTest, CounterCopiesOnlyFromAppendOrCounterBuffers)
{
    ComputeBuffer destination(4, 4, 0);
    for (uint32_t type : {0u, 1u, 256u, 2u, 4u, 6u}) {
        ComputeBuffer source(4, 4, type);
        m_Device.ClearCalls();
        ComputeBuffer::CopyCount(&source, &destination, 8);
        const bool copies = type == 2 || type == 4 || type == 6;
        EXPECT_EQ(m_Device.CountCalls("CopyComputeBufferCount"), copies ? 1 : 0) << type;
        ComputeBuffer::CopyCount(nullptr, &destination, 0);
        ComputeBuffer::CopyCount(&source, nullptr, 0);
        source.Release();
        ComputeBuffer::CopyCount(&source, &destination, 0);
        EXPECT_EQ(m_Device.CountCalls("CopyComputeBufferCount"), copies ? 1 : 0) << type;
    }
}

TEST_F(ComputeBufferTest, IdsAreNeverReusedAndTheListStaysWhole)
{
    const int before = CheckComputeBufferList();
    ASSERT_GE(before, 0);
    auto first = std::make_unique<ComputeBuffer>(1, 4, 0);
    auto second = std::make_unique<ComputeBuffer>(1, 4, 0);
    const ComputeBufferID firstID = first->GetBufferHandle();
    EXPECT_EQ(second->GetBufferHandle(), firstID + 1);
    first.reset();
    EXPECT_EQ(m_Device.CountCalls("DestroyComputeBuffer " + std::to_string(firstID)), 1);
    auto third = std::make_unique<ComputeBuffer>(1, 4, 0);
    EXPECT_EQ(third->GetBufferHandle(), firstID + 2);

    // Destruction in any order: the middle, the last, the first.
    std::vector<std::unique_ptr<ComputeBuffer>> buffers;
    for (int index = 0; index < 5; ++index)
        buffers.push_back(std::make_unique<ComputeBuffer>(1, 4, 0));
    EXPECT_EQ(CheckComputeBufferList(), before + 7);
    int live = before + 7;
    for (int index : {2, 4, 0, 3, 1}) {
        buffers[index].reset();
        EXPECT_EQ(CheckComputeBufferList(), --live) << index;
        for (const auto& kept : buffers) {
            if (kept) {
                EXPECT_TRUE(IsInComputeBufferList(*kept));
            }
        }
    }
    EXPECT_EQ(CheckComputeBufferList(), before + 2);

    // A released buffer moves nothing and destroys nothing twice.
    third->Release();
    EXPECT_EQ(third->GetBufferHandle(), 0);
    m_Device.ClearCalls();
    uint8_t bytes[4] = {};
    third->SetData(bytes, 4);
    third->GetData(bytes, 4);
    third.reset();
    EXPECT_TRUE(m_Device.GetCalls().empty());
    EXPECT_EQ(CheckComputeBufferList(), before + 1);
}
