// The video memory through the screen manager's graphics-interface query: the stand-in adapter whose output shows
// the monitor gives the figure; a monitor no output shows goes on to the kernel's card records.
#include "Platform/D3D11/D3D11StandIn.h"
#include "Platform/Win32/Display.h"
#include "Platform/Win32/Tests/Support/CardRecords.h"
#include "Runtime/Player/Tests/Screen/ScreenFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {
namespace fs = std::filesystem;

class ScreenVideoMemory : public ScreenTest
{
protected:
    static constexpr size_t kMB = size_t(1) << 20;

    void SetUp() override
    {
        ScreenTest::SetUp();
        ResetD3D11StandIn();
        CreateScreenManager();
    }
    void TearDown() override
    {
        DestroyScreenManager();
        ResetD3D11StandIn();
        ScreenTest::TearDown();
    }
    void WriteCard(int card, const char* text)
    {
        m_Cards.Write("class/drm/card" + std::to_string(card) + "/device/mem_info_vram_total", text);
    }
    std::string Source() { return CardRecords::Source(m_MB); }

    CardRecords m_Cards;
    float m_MB = 0.0f;
};

TEST_F(ScreenVideoMemory, TheAdapterShowingTheMonitorComesFirstThenTheCards)
{
    WriteCard(0, "0\n");
    WriteCard(1, "3221225472\n");
    D3D11AdapterConfig& adapter = GetD3D11StandInConfig().adapters[0];
    const struct
    {
        size_t dedicated, shared;
        float expected;
    } cases[] = {{256 * kMB, 2048 * kMB, 1280.0f}, {512 * kMB, 2048 * kMB, 512.0f}};
    for (const auto& figures : cases) {
        adapter.dedicatedVideoMemory = figures.dedicated;
        adapter.sharedSystemMemory = figures.shared;
        EXPECT_EQ(Source(), "DXGI") << figures.expected;
        EXPECT_EQ(m_MB, figures.expected);
    }

    // The only output shows no monitor of the window layer's: card 1's record, card 0 reporting nothing.
    GetD3D11StandInConfig().outputSource = [](int index, D3D11OutputConfig& output) {
        output = D3D11OutputConfig();
        return index == 0;
    };
    EXPECT_EQ(Source(), "registry");
    EXPECT_EQ(m_MB, 3072.0f);
    // Neither the interface nor a card: the fallback.
    GetD3D11StandInConfig().hasDxgiLibrary = false;
    fs::remove_all(m_Cards.Root() / "class");
    EXPECT_EQ(Source(), "fallback");
    EXPECT_EQ(m_MB, 64.0f);
}
} // namespace
