#include "Runtime/Files/PEMachineType.h"
#include "Runtime/Files/Tests/Support/TestFileSystemHandler.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {
void PutU32(std::string& bytes, size_t position, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[position + i] = static_cast<char>(value >> (8 * i));
}

// A DOS header whose word at 60 points at the PE signature, then the start of the file header.
std::string MinimalImage(uint16_t machine, uint32_t headerOffset = 64)
{
    std::string bytes(64, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    PutU32(bytes, 60, headerOffset);
    bytes += std::string("PE\0\0", 4);
    bytes += static_cast<char>(machine & 0xFF);
    bytes += static_cast<char>(machine >> 8);
    bytes += std::string(18, '\0');
    return bytes;
}

class PEMachineTypeTest : public testing::Test
{
protected:
    TestFileSystemScope m_Scope;
};

TEST_F(PEMachineTypeTest, ReadsTheMachineOfAnImage)
{
    m_Scope.local->AddFile("Plugins/x86.dll", MinimalImage(kPEMachineI386));
    m_Scope.local->AddFile("Plugins/x64.dll", MinimalImage(0x8664));
    ReportCapture capture;
    EXPECT_EQ(GetPEMachineType("Plugins/x86.dll"), kPEMachineI386);
    EXPECT_EQ(GetPEMachineType("Plugins/x64.dll"), 0x8664);
    EXPECT_EQ(capture.Finish(), "");
    EXPECT_EQ(m_Scope.local->Calls("Close").size(), 2u);
}

TEST_F(PEMachineTypeTest, AFileWithoutAHeaderGivesZeroWithoutReadingPastItsEnd)
{
    std::string pointsPastEnd = MinimalImage(kPEMachineI386, 0xFFFFFFF0u);
    std::string signatureCutShort = MinimalImage(kPEMachineI386);
    PutU32(signatureCutShort, 60, static_cast<uint32_t>(signatureCutShort.size() - 5));
    std::string wrongSignature = MinimalImage(kPEMachineI386);
    wrongSignature[65] = 'X';
    const std::pair<const char*, std::string> files[] = {
        {"notes.txt", "just some text, not an executable at all, but long enough to have an offset at 60"},
        {"short.txt", "hi"},
        {"past.dll", pointsPastEnd},
        {"cut.dll", signatureCutShort},
        {"wrong.dll", wrongSignature},
    };
    for (const auto& [path, bytes] : files) {
        m_Scope.local->AddFile(path, bytes);
        ReportCapture capture;
        EXPECT_EQ(GetPEMachineType(path), 0) << path;
        EXPECT_TRUE(capture.Contains(std::string("Can't find PE header for ") + path)) << capture.Finish();
    }
    EXPECT_EQ(m_Scope.local->readsPastEnd, 0);
}

TEST_F(PEMachineTypeTest, AFileThatDoesNotOpenGivesZeroQuietly)
{
    ReportCapture capture;
    EXPECT_EQ(GetPEMachineType("missing.dll"), 0);
    EXPECT_EQ(capture.Finish(), "");
}
} // namespace
