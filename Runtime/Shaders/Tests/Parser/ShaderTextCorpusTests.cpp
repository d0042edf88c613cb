#include "Runtime/Shaders/Tests/Parser/ShaderTextTestSupport.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {
using ShaderTextCorpus = ShaderTextTest;

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Seeds (".shader") are valid shaders; kept fuzz findings ("regression-") only have to end with a result or a
// reported error.
TEST_F(ShaderTextCorpus, SeedsParseAndFindingsFailCleanly)
{
    int seeds = 0;
    int findings = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ORBEL_SHADER_TEXT_CORPUS)) {
        const std::string name = entry.path().filename().string();
        errors.Clear();
        auto form = Parse(ReadFile(entry.path()));
        if (entry.path().extension() == ".shader") {
            ++seeds;
            EXPECT_NE(form, nullptr) << name << " " << testing::PrintToString(Messages());
            EXPECT_FALSE(errors.HasErrors()) << name;
        } else if (name.rfind("regression-", 0) == 0) {
            ++findings;
            EXPECT_TRUE(form != nullptr || errors.HasErrors()) << name;
        }
    }
    EXPECT_GT(seeds, 0);
    EXPECT_GT(findings, 0);
}

TEST_F(ShaderTextCorpus, LineCounterStopsAtTheLargestLine)
{
    errors.Clear();
    EXPECT_EQ(Parse("#line 2147483647\n\n\r\n\"a\nb\" /*\n*/ ."), nullptr);
    EXPECT_EQ(Messages(), std::vector<std::string>{"E 2147483647: Parse error: syntax error"});
}
} // namespace
