// Real-time GI through the real program: the sample's scene lists one GI system and one probe set in its GI folder;
// the run sets up the workers, solves every frame (the surveyor turns synchronous mode on) and the surveyor logs
// the probe at the mural on frame 5. A radiosity core cut short is reported twice and the run goes on.
#include "Runtime/GI/Enlighten/EnlightenThreadGroup.h"
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <thread>

namespace realtime_gi_program {
namespace fs = std::filesystem;

class PlayerRealtimeGITest : public PlayerSceneTest
{
protected:
    // The one file of the sample's GI folder with that tag.
    fs::path FindGIFile(const std::string& tag)
    {
        const fs::path folder = m_Folder / "orbel-player_Data" / "Assets" / "Scenes" / "GI" / "Courtyard";
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.path().filename().string().size() > 33 && entry.path().filename().string().substr(33) == tag)
                return entry.path();
        ADD_FAILURE() << "no " << tag << " file in " << folder;
        return {};
    }
};

TEST_F(PlayerRealtimeGITest, TheSampleSetsUpItsWorkersAndLogsTheMuralProbe)
{
    CopySampleData();
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    ExpectCleanRun(result);
    const int workers = ComputeEnlightenWorkerCount(int(std::thread::hardware_concurrency()), 25);
    EXPECT_NE(result.output.find("Setting up " + std::to_string(workers) + " worker threads for Enlighten.\n"),
              std::string::npos)
        << result.output;
    const std::regex worker("  Thread -> id: [0-9a-f]+ -> priority: 1 \n");
    EXPECT_EQ(
        std::distance(std::sregex_iterator(result.output.begin(), result.output.end(), worker), std::sregex_iterator()),
        workers)
        << result.output;
    EXPECT_TRUE(std::regex_search(result.output, std::regex("GI at the mural: probe \\(-?[0-9]+\\.[0-9]{2}, "
                                                            "-?[0-9]+\\.[0-9]{2}, -?[0-9]+\\.[0-9]{2}\\)")))
        << result.output;
    EXPECT_EQ(result.output.find("Enlighten system"), std::string::npos) << "every system added\n" << result.output;
}

TEST_F(PlayerRealtimeGITest, ACoreCutShortIsReportedTwiceAndTheRunGoesOn)
{
    CopySampleData();
    const fs::path core = FindGIFile("rsc.sse");
    ASSERT_FALSE(core.empty());
    fs::resize_file(core, 40);
    const std::string digits = core.filename().string().substr(0, 32);
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    ExpectCleanRun(result);
    const size_t load = result.output.find("Failed loading Enlighten system data for hash: 0x" + digits);
    const size_t add =
        result.output.find("Error adding Enlighten system data: " + digits + ". RadiosityData is missing.");
    EXPECT_NE(load, std::string::npos) << result.output;
    EXPECT_NE(add, std::string::npos) << result.output;
    EXPECT_LT(load, add);
    EXPECT_NE(result.output.find("GI at the mural: probe ("), std::string::npos) << result.output;
}
} // namespace realtime_gi_program
