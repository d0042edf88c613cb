#include "Platform/Win32/Display.h"
#include "Platform/Win32/Tests/Support/CardRecords.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {
struct AdapterFigures
{
    bool found = true;
    size_t dedicatedVideo = 0, dedicatedSystem = 0, shared = 0;
};
AdapterFigures g_Adapter;

bool ScriptedAdapter(MonitorHandle, size_t& dedicatedVideo, size_t& dedicatedSystem, size_t& shared)
{
    dedicatedVideo = g_Adapter.dedicatedVideo;
    dedicatedSystem = g_Adapter.dedicatedSystem;
    shared = g_Adapter.shared;
    return g_Adapter.found;
}

constexpr size_t kMB = size_t(1) << 20;

class VideoMemoryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_Adapter = AdapterFigures();
        SetDxgiAdapterMemoryQuery(&ScriptedAdapter);
    }
    void TearDown() override { SetDxgiAdapterMemoryQuery(nullptr); }
    void Write(const std::string& relative, const std::string& text) { m_Cards.Write(relative, text); }
    std::string Source() { return CardRecords::Source(m_MB); }

    CardRecords m_Cards;
    float m_MB = 0.0f;
};

TEST_F(VideoMemoryTest, TheAdapterFiguresComeFirst)
{
    const struct
    {
        size_t dedicatedVideo, dedicatedSystem, shared;
        float expected;
    } cases[] = {
        {256 * kMB, 0, 2048 * kMB, 1280.0f}, // half the shared memory is added below 512 MB
        {512 * kMB, 0, 2048 * kMB, 512.0f},  {0, 128 * kMB, 2048 * kMB, 128.0f},
        {0, 0, 2048 * kMB, 2048.0f},         {size_t(8192) * kMB, 0, 0, 8192.0f}, // wider than 32 bits
    };
    for (const auto& figures : cases) {
        g_Adapter = {true, figures.dedicatedVideo, figures.dedicatedSystem, figures.shared};
        EXPECT_EQ(Source(), "DXGI") << figures.expected;
        EXPECT_EQ(m_MB, figures.expected);
    }
}

TEST_F(VideoMemoryTest, WithoutAnAdapterTheCardsRecordsThenTheFallback)
{
    g_Adapter.found = false;
    EXPECT_EQ(Source(), "fallback");
    EXPECT_EQ(m_MB, 64.0f);

    // Card 0 reports nothing usable; card 1's figure is taken.
    Write("class/drm/card0/device/mem_info_vram_total", "0\n");
    Write("class/drm/card1/device/mem_info_vram_total", "4294967296\n");
    EXPECT_EQ(Source(), "registry");
    EXPECT_EQ(m_MB, 4096.0f);
    // An adapter reporting all zeroes goes on to the cards too.
    g_Adapter = {true, 0, 0, 0};
    EXPECT_EQ(Source(), "registry");

    // Damaged or oversized records are skipped.
    for (const char* bad : {"12x", "-1", "", "99999999999999999999999"}) {
        Write("class/drm/card1/device/mem_info_vram_total", bad);
        EXPECT_EQ(Source(), "fallback") << bad;
    }
    Write("class/drm/card1/device/mem_info_vram_total", std::string(100, '1'));
    EXPECT_EQ(Source(), "fallback");

    // The test figure wins while set.
    SetDisplayVideoMemory(512.0f, "registry");
    EXPECT_EQ(Source(), "registry");
    EXPECT_EQ(m_MB, 512.0f);
    ResetDisplayVideoMemory();
    EXPECT_EQ(Source(), "fallback");
}

TEST_F(VideoMemoryTest, TheDriverVersionNeedsFourNumbersWithTwoLeadingNonZero)
{
    fs::create_directories(m_Cards.Root() / "bus/pci/drivers/amdgpu");
    fs::create_directories(m_Cards.Root() / "class/drm/card0/device");
    fs::create_symlink(m_Cards.Root() / "bus/pci/drivers/amdgpu", m_Cards.Root() / "class/drm/card0/device/driver");
    EngineString name;
    uint64_t version = 0;
    EXPECT_FALSE(GetDisplayDriverInfo(name, version)) << "no module version";
    const struct
    {
        const char* text;
        bool accepted;
    } versions[] = {{"5.11.32.21\n", true}, {"0.11.32.21", false},    {"5.0.1.2", false},
                    {"5.11.32", false},     {"5.11.32.70000", false}, {"5.11.x.2", false}};
    for (const auto& entry : versions) {
        Write("module/amdgpu/version", entry.text);
        EXPECT_EQ(GetDisplayDriverInfo(name, version), entry.accepted) << entry.text;
    }
    Write("module/amdgpu/version", "5.11.32.21");
    ASSERT_TRUE(GetDisplayDriverInfo(name, version));
    EXPECT_EQ(name, "amdgpu");
    EXPECT_EQ(version, (uint64_t(5) << 48) | (uint64_t(11) << 32) | (uint64_t(32) << 16) | 21u);
}
} // namespace
