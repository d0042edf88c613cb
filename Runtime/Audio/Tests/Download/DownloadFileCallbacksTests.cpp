// The kit's file callbacks over a download still arriving: the size estimate, reads and seeks bounded by what has
// arrived, and a reader racing the thread that appends.
#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/DownloadFileCallbacks.h"
#include "Runtime/Network/WWWMemory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

namespace {

const char* AsName(WWW* download)
{
    return reinterpret_cast<const char*>(download);
}

std::vector<uint8_t> Pattern(size_t count)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    return bytes;
}

// A download with `count` pattern bytes received at `progress`, opened through the callbacks.
class OpenDownload : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (m_UserData) {
            EXPECT_EQ(DownloadFileClose(m_Handle, m_UserData), AudioKit::kOK);
        }
        m_Download->Release();
    }

    int Open(size_t count, float progress)
    {
        m_Bytes = Pattern(count);
        m_Download->AppendPartialData(m_Bytes.data(), m_Bytes.size());
        m_Download->SetProgress(progress);
        return DownloadFileOpen(AsName(m_Download), 0, &m_FileSize, &m_Handle, &m_UserData);
    }

    int Read(unsigned wanted, std::vector<uint8_t>& out, unsigned& got)
    {
        out.assign(wanted, 0xEE);
        got = 12345;
        return DownloadFileRead(m_Handle, out.data(), wanted, &got, m_UserData);
    }

    WWWMemory* m_Download = new WWWMemory("http://localhost/clip.ogg");
    std::vector<uint8_t> m_Bytes;
    unsigned m_FileSize = 0;
    void* m_Handle = nullptr;
    void* m_UserData = nullptr;
};

TEST_F(OpenDownload, NothingReceivedIsNotReadyAndMakesNoCursor)
{
    EXPECT_EQ(Open(0, 0.5f), AudioKit::kErrNotReady);
    EXPECT_EQ(m_Handle, nullptr);
    EXPECT_EQ(m_UserData, nullptr);
}

TEST_F(OpenDownload, OpenedHandleIsTheDownload)
{
    ASSERT_EQ(Open(1000, 0.25f), AudioKit::kOK);
    EXPECT_EQ(m_Handle, m_Download);
    EXPECT_NE(m_UserData, nullptr);
    EXPECT_EQ(m_FileSize, 4000u);
}

TEST(DownloadFileSize, EstimateStaysBetweenWhatArrivedAndThirtyTwoBits)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        uint32_t received;
        float progress;
        uint32_t estimate;
    } cases[] = {
        {1000, 0.25f, 4000},
        {1000, 1.0f, 1000},
        {3, 0.7f, 4},                     // 4.29 rounds to the nearest
        {1000, 0.0f, UINT32_MAX},         // no progress yet: unknown
        {1000, -0.0f, UINT32_MAX},
        {1000, nan, UINT32_MAX},
        {1000, inf, UINT32_MAX},
        {1000, 1e-9f, UINT32_MAX},        // the quotient passes 32 bits
        {UINT32_MAX - 1, 0.5f, UINT32_MAX},
        {1000, 2.0f, 1000},               // never below what has arrived
        {1000, -0.5f, 1000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EstimateDownloadFileSize(c.received, c.progress), c.estimate)
            << c.received << " bytes at " << c.progress;
}

TEST_F(OpenDownload, ZeroProgressOpensWithUnknownSize)
{
    ASSERT_EQ(Open(10, 0.0f), AudioKit::kOK);
    EXPECT_EQ(m_FileSize, UINT32_MAX);
}

TEST_F(OpenDownload, ReadAtTheEndOfWhatArrivedGivesItWithEndOfFile)
{
    ASSERT_EQ(Open(10, 0.1f), AudioKit::kOK);
    std::vector<uint8_t> out;
    unsigned got = 0;
    EXPECT_EQ(Read(4, out, got), AudioKit::kOK);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + got), std::vector<uint8_t>(m_Bytes.begin(), m_Bytes.begin() + 4));

    EXPECT_EQ(Read(16, out, got), AudioKit::kErrFileEOF);
    ASSERT_EQ(got, 6u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 6), std::vector<uint8_t>(m_Bytes.begin() + 4, m_Bytes.end()));
    EXPECT_EQ(out[6], 0xEE); // nothing written past what was read

    EXPECT_EQ(Read(16, out, got), AudioKit::kErrFileEOF);
    EXPECT_EQ(got, 0u);

    // More arrives: the same cursor reads on from where it stopped.
    const uint8_t more[3] = {1, 2, 3};
    m_Download->AppendPartialData(more, sizeof(more));
    EXPECT_EQ(Read(3, out, got), AudioKit::kOK);
    EXPECT_EQ(out, std::vector<uint8_t>(more, more + 3));
}

TEST_F(OpenDownload, SeekStaysInsideWhatArrived)
{
    ASSERT_EQ(Open(1000, 0.25f), AudioKit::kOK);
    ASSERT_EQ(m_FileSize, 4000u);
    EXPECT_EQ(DownloadFileSeek(m_Handle, 500, m_UserData), AudioKit::kOK);
    EXPECT_EQ(DownloadFileSeek(m_Handle, 1001, m_UserData), AudioKit::kErrFileCouldNotSeek); // inside the estimate, not arrived
    EXPECT_EQ(DownloadFileSeek(m_Handle, 3999, m_UserData), AudioKit::kErrFileCouldNotSeek);

    // The failed seeks left the cursor where the first one put it.
    std::vector<uint8_t> out;
    unsigned got = 0;
    EXPECT_EQ(Read(2, out, got), AudioKit::kOK);
    EXPECT_EQ(out, std::vector<uint8_t>(m_Bytes.begin() + 500, m_Bytes.begin() + 502));

    EXPECT_EQ(DownloadFileSeek(m_Handle, 1000, m_UserData), AudioKit::kOK); // the end of what arrived
    EXPECT_EQ(Read(1, out, got), AudioKit::kErrFileEOF);
    EXPECT_EQ(got, 0u);
}

TEST_F(OpenDownload, SeekPastTheEstimateFailsEvenWhenArrived)
{
    // The estimate came from the progress at open; the download has since outgrown it.
    ASSERT_EQ(Open(100, 1.0f), AudioKit::kOK);
    const std::vector<uint8_t> more = Pattern(50);
    m_Download->AppendPartialData(more.data(), more.size());
    EXPECT_EQ(DownloadFileSeek(m_Handle, 100, m_UserData), AudioKit::kOK);
    EXPECT_EQ(DownloadFileSeek(m_Handle, 120, m_UserData), AudioKit::kErrFileCouldNotSeek);
}

TEST(DownloadFileCallbacks, MissingHandleIsAnInvalidParameter)
{
    unsigned size = 0, got = 0;
    void* handle = nullptr;
    void* userData = nullptr;
    uint8_t buffer[4];
    EXPECT_EQ(DownloadFileOpen(nullptr, 0, &size, &handle, &userData), AudioKit::kErrInvalidParam);
    EXPECT_EQ(DownloadFileClose(nullptr, nullptr), AudioKit::kErrInvalidParam);
    EXPECT_EQ(DownloadFileRead(nullptr, buffer, 4, &got, nullptr), AudioKit::kErrInvalidParam);
    EXPECT_EQ(DownloadFileSeek(nullptr, 0, nullptr), AudioKit::kErrInvalidParam);
}

// The kit reads on its own thread while the transfer appends on another: every byte comes out once, in order.
TEST(DownloadFileCallbacks, ReaderFollowsAppendsFromAnotherThread)
{
    const std::vector<uint8_t> bytes = Pattern(256 * 1024);
    WWWMemory* download = new WWWMemory("http://localhost/long.ogg");
    std::thread transfer([&] {
        size_t sent = 0, chunk = 1;
        while (sent < bytes.size()) {
            const size_t count = std::min(chunk, bytes.size() - sent);
            download->AppendPartialData(bytes.data() + sent, count);
            sent += count;
            download->SetProgress(static_cast<float>(sent) / static_cast<float>(bytes.size()));
            chunk = chunk * 3 % 4093 + 1;
            if (sent % 7 == 0)
                std::this_thread::yield();
        }
    });

    unsigned fileSize = 0;
    void* handle = nullptr;
    void* userData = nullptr;
    int opened;
    while ((opened = DownloadFileOpen(AsName(download), 0, &fileSize, &handle, &userData)) == AudioKit::kErrNotReady)
        std::this_thread::yield();
    ASSERT_EQ(opened, AudioKit::kOK);

    std::vector<uint8_t> read;
    std::vector<uint8_t> buffer(1500);
    while (read.size() < bytes.size()) {
        unsigned got = 0;
        const int result = DownloadFileRead(handle, buffer.data(), 1500, &got, userData);
        ASSERT_TRUE(result == AudioKit::kOK || result == AudioKit::kErrFileEOF) << result;
        read.insert(read.end(), buffer.begin(), buffer.begin() + got);
        if (got == 0)
            std::this_thread::yield();
    }
    transfer.join();
    EXPECT_EQ(DownloadFileClose(handle, userData), AudioKit::kOK);
    EXPECT_EQ(read, bytes);
    download->Release();
}

} // namespace
