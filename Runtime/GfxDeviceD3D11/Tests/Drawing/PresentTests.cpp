#include "Platform/Win32/Window.h"
#include "Platform/Win32/WindowClass.h"
#include "Runtime/GfxDeviceD3D11/Tests/Drawing/DrawingFixture.h"

#include <map>

namespace {

int g_Sleeps = 0;
void CountSleep(int)
{
    ++g_Sleeps;
}

int g_MaterialApplications = 0;
void CountMaterial(void*)
{
    ++g_MaterialApplications;
}

class Presenting : public DrawingTest
{
protected:
    void SetUp() override
    {
        DrawingTest::SetUp();
        g_Sleeps = 0;
        g_MaterialApplications = 0;
        SetD3D11FrameWaitSleep(&CountSleep);
        GfxDeviceD3D11::SetPresentMaterialApplier(&CountMaterial);
    }
    void TearDown() override
    {
        SetD3D11FrameWaitSleep(nullptr);
        GfxDeviceD3D11::SetPresentMaterialApplier(nullptr);
        SetGfxDisplayOutputQuery(nullptr);
        DrawingTest::TearDown();
    }

    // The frames whose queries each of `frames` presents polled, as "#frame" lists (frames count from 1).
    std::vector<std::string> PolledPerPresent(int frames)
    {
        auto serialOf = [](const std::string& call) {
            const size_t hash = call.find('#');
            return call.substr(hash, call.find(' ', hash) - hash);
        };
        std::map<std::string, int> frameOfQuery;
        std::vector<std::string> polled;
        for (int frame = 1; frame <= frames; ++frame) {
            ClearD3D11CallLog();
            m_Device->PresentFrame();
            for (const std::string& call : FindD3D11Calls("ID3D11DeviceContext::End "))
                frameOfQuery[call.substr(call.find('#'))] = frame;
            std::string line;
            for (const std::string& call : FindD3D11Calls("ID3D11DeviceContext::GetData "))
                line += "#" + std::to_string(frameOfQuery[serialOf(call)]);
            polled.push_back(line);
        }
        return polled;
    }
};

TEST_F(Presenting, BufferedFramesLimitHowFarTheCpuRunsAhead)
{
    const struct
    {
        int maxFrames;
        std::vector<std::string> polled;
        size_t queriesLeft;
    } cases[] = {
        {2, {"", "", "#1", "#2"}, 2},
        {0, {"#1", "#2", "#3", "#4"}, 0},
        {-1, {"", "", "", ""}, 0},
    };
    for (const auto& c : cases) {
        // A fresh machine per case, so that the queries are numbered from 1.
        DestroyDevice();
        ResetD3D11StandIn();
        ForgetD3D11Libraries();
        Device();
        m_Device->SetMaxBufferedFrames(c.maxFrames);
        EXPECT_EQ(PolledPerPresent(4), c.polled) << c.maxFrames;
        EXPECT_EQ(m_Device->GetFrameQueryCount(), c.queriesLeft) << c.maxFrames;
        if (c.maxFrames < 0) {
            EXPECT_EQ(CountD3D11Calls("ID3D11Device::CreateQuery"), 0u);
        }
    }
    EXPECT_EQ(g_Sleeps, 0);
}

TEST_F(Presenting, AQueryThatNeverAnswersIsDroppedAfterAThousandPolls)
{
    Device();
    GetD3D11StandInConfig().eventQueryPendingPolls = -1;
    m_Device->SetMaxBufferedFrames(0);
    ClearD3D11CallLog();
    m_Device->PresentFrame();
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::GetData #"), 1000u);
    EXPECT_EQ(g_Sleeps, 1000);
    EXPECT_EQ(m_Device->GetFrameQueryCount(), 0u);

    // A query that answers after three polls sleeps three times.
    GetD3D11StandInConfig().eventQueryPendingPolls = 3;
    g_Sleeps = 0;
    m_Device->PresentFrame();
    EXPECT_EQ(g_Sleeps, 3);
}

TEST_F(Presenting, FailedQueriesDoNotLimitTheFrame)
{
    Device();
    FailD3D11Call("ID3D11Device::CreateQuery", E_OUTOFMEMORY, -1);
    m_Device->PresentFrame();
    m_Device->PresentFrame();
    EXPECT_EQ(m_Device->GetFrameQueryCount(), 0u);
    EXPECT_EQ(CountD3D11Calls("IDXGISwapChain::Present 1 flags=0"), 2u);
}

TEST_F(Presenting, MultisampledScaledOutputResolvesIntoTheSharedSurfaceThenDrawsIt)
{
    ASSERT_NE(CreateDevice(), nullptr);
    int samples = 4;
    int outputs[4];
    ASSERT_TRUE(m_Device->SetBackBufferSize(&m_Window, 1920, 1080, 1280, 720, 60, false, false, 0, &samples, outputs));
    ASSERT_EQ(samples, 4);
    int material = 0;
    m_Device->SetPresentMaterial(&material);
    ClearD3D11CallLog();
    m_Device->PresentFrameToDisplays(1);
    const auto resolves = FindD3D11Calls("ID3D11DeviceContext::ResolveSubresource");
    ASSERT_EQ(resolves.size(), 1u);
    EXPECT_EQ(resolves[0], "ID3D11DeviceContext::ResolveSubresource 'RenderTexture-2D-1280x720'[0] <- "
                           "'RenderTexture-2D-1280x720'[0] fmt=28");
    EXPECT_EQ(g_MaterialApplications, 1);
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::DrawIndexed 6 "), 1u);
    // The quad goes into the window's buffer over the window's size; the shared surface is its texture.
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::OMSetRenderTargets count=1 'SwapChain-BackBuffer-RTV"), 1u);
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::RSSetViewports count=1 (0,0,1920,1080 0-1)"), 1u);
    EXPECT_EQ(CountD3D11Calls("IDXGISwapChain::Present 0"), 1u);
    EXPECT_EQ(CountRefusals(), 0u) << ::testing::PrintToString(GetD3D11CallLog());
    // Without a material nothing is copied.
    m_Device->SetPresentMaterial(nullptr);
    ClearD3D11CallLog();
    m_Device->PresentFrameToDisplays(1);
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::ResolveSubresource"), 0u);
}

TEST_F(Presenting, MultisampledStereoResolvesEachViewIntoItsSlice)
{
    GetD3D11StandInConfig().windowedStereo = true;
    ASSERT_NE(CreateDevice(), nullptr);
    int samples = 4;
    int outputs[4];
    ASSERT_TRUE(m_Device->SetBackBufferSize(&m_Window, 640, 480, 640, 480, 60, false, true, 1, &samples, outputs));
    ASSERT_TRUE(m_Device->HasIntermediateTargets());
    int material = 0;
    m_Device->SetPresentMaterial(&material);
    ClearD3D11CallLog();
    m_Device->PresentFrameToDisplays(1);
    const auto resolves = FindD3D11Calls("ID3D11DeviceContext::ResolveSubresource");
    ASSERT_EQ(resolves.size(), 2u);
    EXPECT_NE(resolves[0].find("[0] <- "), std::string::npos);
    EXPECT_NE(resolves[1].find("[1] <- "), std::string::npos);
    EXPECT_EQ(g_MaterialApplications, 0);
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::Draw"), 0u);
    EXPECT_EQ(CountRefusals(), 0u) << ::testing::PrintToString(GetD3D11CallLog());
}

TEST_F(Presenting, ForcedMultiGpuAlternatesTheGpuIndex)
{
    SetCommandLine({"-force-multigpu", "2"});
    Device();
    std::vector<int> indices;
    for (int frame = 0; frame < 4; ++frame) {
        indices.push_back(m_Device->GetActiveGPUIndex());
        m_Device->PresentFrame();
    }
    EXPECT_EQ(m_Device->GetActiveGPUCount(), 2);
    EXPECT_EQ(indices, std::vector<int>({0, 1, 0, 1}));
}

bool OneDisplay(int index, GfxDisplayOutputInfo& info)
{
    if (index > 1)
        return false;
    info.attached = index == 0;
    info.left = 1920;
    info.width = 320;
    info.height = 200;
    return true;
}

TEST_F(Presenting, AdditionalDisplaysOpenOnceAndPresentWithTheFrame)
{
    static const char16_t kClass[] = u"OrbelWndClass";
    ASSERT_NE(RegisterWindowClass(kClass, nullptr, 0), 0);
    Device();
    EXPECT_FALSE(m_Device->ActivateDisplay(0)); // no screen setup yet
    SetGfxDisplayOutputQuery(&OneDisplay);
    const int windowsBefore = GetLiveWindowCount();
    EXPECT_TRUE(m_Device->ActivateDisplay(0));
    EXPECT_FALSE(m_Device->ActivateDisplay(0));
    EXPECT_FALSE(m_Device->ActivateDisplay(1)); // not attached
    EXPECT_FALSE(m_Device->ActivateDisplay(-1));
    EXPECT_FALSE(m_Device->ActivateDisplay(1 << 30));
    EXPECT_EQ(GetLiveWindowCount(), windowsBefore + 1);

    EXPECT_FALSE(m_Device->SetDisplayTarget(1));
    ClearD3D11CallLog();
    EXPECT_TRUE(m_Device->SetDisplayTarget(0));
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::OMSetRenderTargets count=1 'Display0-RTV' depth"), 1u);
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::RSSetViewports count=1 (0,0,320,200 0-1)"), 1u);
    ClearD3D11CallLog();
    m_Device->PresentFrame();
    EXPECT_EQ(FindD3D11Calls("IDXGISwapChain::Present"),
              std::vector<std::string>({"IDXGISwapChain::Present 0 flags=0", "IDXGISwapChain::Present 1 flags=0"}));
    DestroyDevice();
    EXPECT_EQ(GetLiveWindowCount(), windowsBefore);
    EXPECT_TRUE(UnregisterWindowClass(kClass));
}

TEST_F(Presenting, DisplayWindowsNeedTheirClass)
{
    Device();
    SetGfxDisplayOutputQuery(&OneDisplay);
    EXPECT_FALSE(m_Device->ActivateDisplay(0));
    EXPECT_EQ(CountD3D11Calls("IDXGIFactory::CreateSwapChain"), 0u);
}

} // namespace
