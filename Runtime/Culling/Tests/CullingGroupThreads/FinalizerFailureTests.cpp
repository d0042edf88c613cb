// The finaliser's path for a group never disposed, taken on another thread while the main thread culls with workers:
// the error and the destroy wait for the main thread, and nothing the culling jobs read changes meanwhile.
#include "Runtime/Culling/CullingGroupRegistry.h"
#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Threads/MainThreadCallQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {
constexpr int kCamera = 3;
int g_Sends = 0;

void CountSends(CullingGroup&, const CullingGroupEvent*, int)
{
    ++g_Sends;
}
} // namespace

TEST(CullingGroupFinalizer, AFinalizedGroupIsReportedAndFreedOnTheMainThreadWhileCamerasCull)
{
    CreateProcessCullingGroupRegistry();
    CullingGroupRegistry& registry = *GetCullingGroupRegistry();
    registry.SetEventSender(&CountSends);
    CreateJobSystem(3);
    std::vector<Sphere> spheres(2000);
    for (size_t i = 0; i < spheres.size(); ++i)
        spheres[i] = Sphere(Vector3f(static_cast<float>(i % 50), 0.0f, static_cast<float>(i / 50)), 0.5f);
    std::vector<CullingGroup*> groups;
    for (int g = 0; g < 4; ++g) {
        CullingGroup* group = registry.CreateGroup();
        ASSERT_NE(group, nullptr);
        group->SetBoundingSpheres(spheres.data() + g * 500, 500, nullptr);
        group->SetTargetCamera(kCamera);
        const float distances[] = {10.0f, 30.0f};
        group->SetBoundingDistances(distances, 2);
        groups.push_back(group);
    }
    CameraCullingInput input;
    CameraCullingOutput output;
    const Plane plane(Vector3f(0, 0, 1), -10.0f);
    ASSERT_TRUE(SetCullingPlanes(input, &plane, 1));

    ReportCapture capture;
    std::atomic<bool> posted{false};
    // The finaliser thread: it only queues; it never touches the registry the jobs read.
    std::thread finalizer([&] {
        FinalizeCullingGroupFromAnyThread(groups[1]);
        posted.store(true, std::memory_order_release);
    });
    int culls = 0;
    while (!posted.load(std::memory_order_acquire) || culls < 3) {
        registry.CullForCamera(input, kCamera, output, JobTicket());
        ++culls;
        EXPECT_EQ(registry.GetLiveCount(), 4);
    }
    finalizer.join();
    // Still there until the main thread drains its queue, as the player does once a frame.
    EXPECT_EQ(registry.GetLiveCount(), 4);
    MainThreadCallQueue::Process();
    registry.CullForCamera(input, kCamera, output, JobTicket());
    const std::string log = capture.Finish();
    EXPECT_NE(log.find("Culling group was not disposed. You have to call Dispose explicitly from the main thread. "
                       "This will likely result in a crash."),
              std::string::npos)
        << log;
    EXPECT_EQ(registry.GetLiveCount(), 3);
    EXPECT_EQ(registry.GetEnabledCount(), 3);
    EXPECT_EQ(registry.GetLastSendCount(), 6);
    EXPECT_TRUE(registry.Validate());
    DestroyJobSystem();

    // A call queued for a group the registry no longer holds (freed with it at shutdown) touches nothing.
    FinalizeCullingGroupFromAnyThread(groups[0]);
    DestroyProcessCullingGroupRegistry();
    MainThreadCallQueue::Process();
    EXPECT_EQ(GetCullingGroupRegistry(), nullptr);
    EXPECT_GT(g_Sends, 0);
}
