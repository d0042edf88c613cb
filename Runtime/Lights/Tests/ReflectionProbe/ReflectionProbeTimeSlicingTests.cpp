#include "Runtime/Lights/RenderSettings.h"
#include "Runtime/Lights/Tests/ReflectionProbe/ReflectionProbeFixture.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Tests/Support/TestClock.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Textures/RenderTexture.h"

#include <string>
#include <vector>

namespace {
// Every capture call the registry makes, as text.
std::vector<std::string> g_Calls;
bool g_CanCapture = true;

std::string Name(const ReflectionProbe& probe)
{
    return probe.GetGameObjectPtr() ? probe.GetGameObjectPtr()->GetName() : "?";
}

ReflectionProbeCaptureFunctions CountingCapture()
{
    ReflectionProbeCaptureFunctions f;
    f.canCapture = [] { return g_CanCapture; };
    f.createTexture = [](ReflectionProbe& probe) {
        g_Calls.push_back("create " + Name(probe));
        return static_cast<RenderTexture*>(
            ProduceObject(RenderTexture::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    };
    f.destroyTexture = [](RenderTexture* texture) {
        g_Calls.push_back("destroy");
        DestroyObjectWithChecks(texture);
    };
    f.renderFaces = [](ReflectionProbe& probe, RenderTexture&, int mask) {
        // What the capture would see of the probe itself: the black cube or an earlier result.
        const bool sawResult = probe.GetTexture() != GetBlackCubeTexture();
        g_Calls.push_back("faces " + Name(probe) + " " + std::to_string(mask) + (sawResult ? " sees result" : ""));
    };
    f.convolveMips = [](RenderTexture&, RenderTexture&, int first, int last, bool) {
        g_Calls.push_back("convolve " + std::to_string(first) + " " + std::to_string(last));
    };
    f.copyCube = [](RenderTexture&, Texture&) { g_Calls.push_back("copy"); };
    return f;
}

class ReflectionProbeTimeSlicing : public ReflectionProbeTest
{
protected:
    void SetUp() override
    {
        ReflectionProbeTest::SetUp();
        g_Calls.clear();
        g_CanCapture = true;
        SetReflectionProbeCaptureFunctions(CountingCapture());
        SetTimeManagerView(&m_Clock);
        m_Quality = Produce<QualitySettings>();
        m_Quality->Reset();
        m_Quality->CheckConsistency();
        m_Quality->SetRealtimeReflectionProbes(true);
        ManagerContext::Get().SetManager(ManagerContext::kQualitySettings, m_Quality);
        m_Settings = Produce<RenderSettings>();
        m_Settings->Reset();
        ManagerContext::Get().SetManager(ManagerContext::kRenderSettings, m_Settings);
    }
    void TearDown() override
    {
        ManagerContext::Get().SetManager(ManagerContext::kRenderSettings, nullptr);
        ManagerContext::Get().SetManager(ManagerContext::kQualitySettings, nullptr);
        SetTimeManagerView(nullptr);
        ReflectionProbeTest::TearDown();
    }
    void RegisterExtraClasses() override
    {
        ReflectionProbeTest::RegisterExtraClasses();
        RegisterClassCallbacks(QualitySettings::kClassID, &QualitySettings::RegisterClass, nullptr, nullptr, nullptr);
        RegisterRenderSettingsClassCallbacks();
    }

    ReflectionProbe* MakeRealtimeProbe(const char* name, int refreshMode, int slicing = 0)
    {
        ReflectionProbe* probe = MakeProbe(Vector3f(), name);
        probe->m_RefreshMode = refreshMode;
        probe->m_TimeSlicingMode = slicing;
        probe->SetMode(kReflectionProbeRealtime);
        return probe;
    }
    void Frame()
    {
        ++m_Clock.frameCount;
        Registry().Update();
    }
    // The frames in which each probe completed, over the given number of frames.
    std::vector<std::vector<int>> CompletionFrames(const std::vector<ReflectionProbe*>& probes, int frames)
    {
        std::vector<std::vector<int>> completed(probes.size());
        for (int i = 0; i < frames; ++i) {
            Frame();
            for (size_t p = 0; p < probes.size(); ++p)
                if (probes[p]->m_LastFinishedFrame == m_Clock.frameCount)
                    completed[p].push_back(m_Clock.frameCount);
        }
        return completed;
    }
    size_t Count(const std::string& prefix) const
    {
        size_t count = 0;
        for (const std::string& call : g_Calls)
            count += call.compare(0, prefix.size(), prefix) == 0;
        return count;
    }

    TestClock m_Clock;
    QualitySettings* m_Quality = nullptr;
    RenderSettings* m_Settings = nullptr;
};

TEST_F(ReflectionProbeTimeSlicing, EveryFrameProbesShareOneStepPerFrame)
{
    // Entering renders at once (frame 1); then three steps a render, one queued step per frame for all probes.
    ReflectionProbe* a = MakeRealtimeProbe("A", kRefreshEveryFrame);
    EXPECT_EQ(CompletionFrames({a}, 13), (std::vector<std::vector<int>>{{1, 4, 7, 10, 13}}));
    ReflectionProbe* b = MakeRealtimeProbe("B", kRefreshEveryFrame);
    const auto twins = CompletionFrames({a, b}, 18);
    // B's own entering render comes first; then the two alternate, each every sixth frame.
    ASSERT_GE(twins[0].size(), 3u);
    ASSERT_GE(twins[1].size(), 3u);
    for (const auto& frames : twins)
        for (size_t i = 2; i < frames.size(); ++i)
            EXPECT_EQ(frames[i] - frames[i - 1], 6);
}

TEST_F(ReflectionProbeTimeSlicing, RenderProbeSchedulesOnceAndFinishesInItsFrame)
{
    ReflectionProbe* probe = MakeRealtimeProbe("P", kRefreshViaScripting, 1);
    Frame();
    ASSERT_FALSE(probe->m_RenderInProgress);
    // A script asks during frame 2, before that frame's update.
    ++m_Clock.frameCount;
    const int id = probe->RenderProbe(1, 0);
    EXPECT_EQ(id, 2);
    const size_t queued = Registry().GetQueuedJobCount();
    EXPECT_EQ(queued, 8u);
    EXPECT_EQ(probe->RenderProbe(1, 0), id);
    EXPECT_EQ(Registry().GetQueuedJobCount(), queued);
    Registry().Update();
    EXPECT_FALSE(probe->IsFinishedRendering(id));
    for (int i = 0; i < 6; ++i) {
        Frame();
        EXPECT_FALSE(probe->IsFinishedRendering(id)) << i;
    }
    Frame();
    EXPECT_TRUE(probe->IsFinishedRendering(id));
    EXPECT_EQ(probe->m_LastFinishedFrame, m_Clock.frameCount);
    EXPECT_EQ(Count("faces P "), 1u + 6u);
}

TEST_F(ReflectionProbeTimeSlicing, BouncesCaptureAgainSeeingTheLastResult)
{
    struct Case
    {
        int bounces;
        std::vector<std::string> faces;
        bool inProgressAfter;
    };
    const Case cases[] = {
        {1, {"faces P 63"}, false},
        {2, {"faces P 63", "faces P 63 sees result"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bounces);
        g_Calls.clear();
        m_Settings->SetReflectionBounces(c.bounces);
        ReflectionProbe* probe = MakeRealtimeProbe("P", kRefreshViaScripting);
        Frame();
        std::vector<std::string> faces;
        for (const std::string& call : g_Calls)
            if (call.rfind("faces", 0) == 0)
                faces.push_back(call);
        EXPECT_EQ(faces, c.faces);
        EXPECT_EQ(probe->m_RenderInProgress, c.inProgressAfter);
        DestroyGameObjectHierarchy(*probe->GetGameObjectPtr());
    }
}

TEST_F(ReflectionProbeTimeSlicing, DisabledHalfwayDropsItsJobsEntryAndTexture)
{
    ReflectionProbe* probe = MakeRealtimeProbe("P", kRefreshViaScripting);
    Frame();
    ASSERT_NE(probe->m_RealtimeTexture, nullptr);
    probe->RenderProbe(0, 0);
    Frame();
    ASSERT_NE(probe->m_InFlight, nullptr);
    ReflectionProbeRenderTextures* entry = probe->m_InFlight;
    const size_t destroyed = Count("destroy");
    probe->SetEnabled(false);
    EXPECT_EQ(Registry().GetQueuedJobCount(), 0u);
    EXPECT_TRUE(entry->free);
    EXPECT_EQ(probe->m_InFlight, nullptr);
    EXPECT_EQ(probe->m_RealtimeTexture, nullptr);
    EXPECT_EQ(Count("destroy"), destroyed + 1);
}

TEST_F(ReflectionProbeTimeSlicing, EqualKeysSharePoolEntries)
{
    MakeRealtimeProbe("A", kRefreshViaScripting);
    MakeRealtimeProbe("B", kRefreshViaScripting);
    ReflectionProbe* other = MakeRealtimeProbe("C", kRefreshViaScripting);
    other->m_Resolution = 64;
    Frame();
    EXPECT_EQ(Registry().GetTexturePool().size(), 2u);
    EXPECT_EQ(Count("create A"), 1u + 2u);
    EXPECT_EQ(Count("create B"), 1u);
}

TEST_F(ReflectionProbeTimeSlicing, JobsWaitWithoutRealtimeProbesOrCubeTargets)
{
    for (int off = 0; off < 2; ++off) {
        SCOPED_TRACE(off);
        m_Quality->SetRealtimeReflectionProbes(off != 0);
        g_CanCapture = off == 0;
        g_Calls.clear();
        ReflectionProbe* probe = MakeRealtimeProbe("P", kRefreshViaScripting);
        probe->RenderProbe(0, 0);
        Frame();
        Frame();
        EXPECT_TRUE(g_Calls.empty());
        EXPECT_EQ(Registry().GetImmediateJobCount(), 1u);
        EXPECT_EQ(Registry().GetQueuedJobCount(), 0u) << "a render in progress schedules no more";
        m_Quality->SetRealtimeReflectionProbes(true);
        g_CanCapture = true;
        Frame();
        EXPECT_FALSE(probe->m_RenderInProgress);
        DestroyGameObjectHierarchy(*probe->GetGameObjectPtr());
    }
}

TEST_F(ReflectionProbeTimeSlicing, ReleasingThePoolMidRenderDropsTheStepsThatWouldUseIt)
{
    ReflectionProbe* probe = MakeRealtimeProbe("P", kRefreshViaScripting);
    Frame();
    probe->RenderProbe(0, 0);
    Frame();
    ASSERT_NE(probe->m_InFlight, nullptr);
    Registry().ReleaseTexturePool(true);
    EXPECT_EQ(probe->m_InFlight, nullptr);
    EXPECT_FALSE(probe->m_RenderInProgress);
    EXPECT_EQ(Registry().GetQueuedJobCount(), 0u);
    EXPECT_TRUE(Registry().GetTexturePool().empty());
    // A new request renders from a fresh entry.
    g_Calls.clear();
    probe->RenderProbe(2, 0);
    Frame();
    EXPECT_EQ(Count("faces P 63"), 1u);
    EXPECT_EQ(Registry().GetTexturePool().size(), 1u);
}
} // namespace
