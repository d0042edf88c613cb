// The sample game run from its packed data folder: "data.orbel3d" answers every data path, "Managed" stays on disk.
#include "Runtime/Player/Tests/Program/PlayerProgramFixture.h"
#include "Tools/DataWriter/ArchivePacker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace player_packed_data_tests {
// Every distinct line the run prints, with every number masked (timings differ between runs), in sorted order
// (threads may interleave their lines). Distinct, because how often a line comes may follow the clock: the gate
// reports its bar every tenth frame it moves, and a loaded machine runs fewer frames while it rises.
std::vector<std::string> MaskedLines(const std::string& output)
{
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        // The Signal Post probes ports from 47600, and runs beside it on this machine may hold some of them.
        if (line.find("Cannot open socket on ip {") != std::string::npos ||
            line.rfind("Socket: bind failed, error: ", 0) == 0)
            continue;
        // A GI worker's line names its thread in hexadecimal.
        const bool hex = line.rfind("  Thread -> id: ", 0) == 0;
        std::string masked;
        for (char c : line) {
            if (!std::isdigit(static_cast<unsigned char>(c)) &&
                !(hex && std::isxdigit(static_cast<unsigned char>(c)) && std::islower(static_cast<unsigned char>(c))))
                masked += c;
            else if (masked.empty() || masked.back() != '#')
                masked += '#';
        }
        lines.push_back(masked);
    }
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
}

// The lines one sorted list has and the other lacks, each marked with the side that has it.
std::string Difference(const std::vector<std::string>& expected, const std::vector<std::string>& actual)
{
    std::vector<std::string> missing, extra;
    std::set_difference(expected.begin(), expected.end(), actual.begin(), actual.end(), std::back_inserter(missing));
    std::set_difference(actual.begin(), actual.end(), expected.begin(), expected.end(), std::back_inserter(extra));
    std::string text;
    for (const std::string& line : missing)
        text += "- " + line + "\n";
    for (const std::string& line : extra)
        text += "+ " + line + "\n";
    return text;
}

// The lines of the sample's scripts among them.
size_t CountScriptLines(const std::vector<std::string>& lines)
{
    static const char* const kScripts[] = {"Mover ", "Courier ", "Crate ", "Gate ",    "Keeper ",
                                           "Label ", "Puck ",    "Spray ", "Surveyor "};
    return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return std::any_of(std::begin(kScripts), std::end(kScripts),
                           [&](const char* script) { return line.rfind(script, 0) == 0; });
    });
}

std::vector<uint8_t> ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class PlayerPackedDataTest : public PlayerProgramTest
{
protected:
    fs::path Data() const { return m_Folder / "orbel-player_Data"; }
    fs::path Archive() const { return Data() / "data.orbel3d"; }
    void CopyPackedSampleData() { fs::copy(ORBEL_PACKED_SAMPLE_DATA, Data(), fs::copy_options::recursive); }
};

TEST_F(PlayerPackedDataTest, ThePackedSampleRunsAsTheLooseOneDoes)
{
    CopySampleData();
    const RunResult loose = RunToItsEnd("-batchmode -nolog");
    ASSERT_EQ(loose.exitCode, 0) << loose.output;
    fs::remove_all(Data());

    CopyPackedSampleData();
    ASSERT_TRUE(fs::exists(Archive()));
    for (const char* file : {"globalgamemanagers", "level0", "sharedassets0.assets", "Resources"})
        ASSERT_FALSE(fs::exists(Data() / file)) << file;
    const RunResult packed = RunToItsEnd("-batchmode -nolog");
    EXPECT_EQ(packed.exitCode, 0) << packed.output;
    EXPECT_EQ(packed.output.find("Failed to install"), std::string::npos) << packed.output;
    EXPECT_NE(packed.output.find("Mover quits after 90 frames\n"), std::string::npos) << packed.output;
    // The same run, line for line: the scripts' lines and every other (a file the archive lacked would show).
    const std::vector<std::string> expected = MaskedLines(loose.output);
    ASSERT_GE(CountScriptLines(expected), 5u) << loose.output;
    const std::vector<std::string> actual = MaskedLines(packed.output);
    EXPECT_TRUE(actual == expected) << Difference(expected, actual) << "loose run:\n"
                                    << loose.output << "packed run:\n"
                                    << packed.output;
}

// A damaged archive is refused as a whole: nothing of the game is on disk, so start-up ends on the missing global
// managers with its fatal message.
TEST_F(PlayerPackedDataTest, ADamagedArchiveIsRefusedAndStartUpEndsOnTheMissingManagers)
{
    struct Row
    {
        const char* name;
        void (*spoil)(const fs::path& archive);
    };
    const Row rows[] = {
        {"cut in half", [](const fs::path& archive) { fs::resize_file(archive, fs::file_size(archive) / 2); }},
        {"header of version 7",
         [](const fs::path& archive) {
             std::vector<uint8_t> bytes = ReadAll(archive);
             const size_t version = std::string("OrbelFS").size() + 1; // after the signature's NUL, big-endian
             ASSERT_GT(bytes.size(), version + 4);
             bytes[version] = bytes[version + 1] = bytes[version + 2] = 0;
             bytes[version + 3] = 7;
             WriteAll(archive, bytes);
         }},
        {"node path ../level0",
         [](const fs::path& archive) {
             std::vector<PackedArchiveNode> nodes;
             for (const char* file : {"globalgamemanagers", "globalgamemanagers.assets", "level0"}) {
                 PackedArchiveNode node{file, ReadAll(fs::path(ORBEL_SAMPLE_DATA) / file), 4};
                 if (node.path == "level0")
                     node.path = "../level0";
                 nodes.push_back(std::move(node));
             }
             std::string error;
             ASSERT_TRUE(PackArchive(nodes, ArchivePackOptions(), archive.string(), error)) << error;
         }},
    };
    CopyPackedSampleData();
    const std::vector<uint8_t> good = ReadAll(Archive());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WriteAll(Archive(), good);
        row.spoil(Archive());
        const RunResult result = RunToItsEnd("-batchmode -nolog");
        EXPECT_EQ(result.exitCode, 1) << result.output;
        EXPECT_NE(result.output.find("Failed to install Player data archive: " + Archive().string() + "!\n"),
                  std::string::npos)
            << result.output;
        EXPECT_NE(result.output.find("No GlobalGameManagers file was found, quitting player!"), std::string::npos)
            << result.output;
        EXPECT_NE(result.output.find("Failed to initialize player"), std::string::npos) << result.output;
        for (const char* report : {"ERROR: AddressSanitizer", "runtime error:", "LeakSanitizer", "Crash!!!"})
            EXPECT_EQ(result.output.find(report), std::string::npos) << result.output;
    }
}
} // namespace player_packed_data_tests
