#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// Declarations are opaque to the cache; the test hands out addresses of its own slots.
struct DeclarationLog
{
    char slots[8] = {};
    int created = 0;
    bool fail = false;
    std::vector<VertexDeclaration*> destroyed;
};

VertexDeclaration* Create(void* owner, const VertexChannelsLayout&)
{
    DeclarationLog* log = static_cast<DeclarationLog*>(owner);
    if (log->fail)
        return nullptr;
    return reinterpret_cast<VertexDeclaration*>(&log->slots[log->created++]);
}

void Destroy(void* owner, VertexDeclaration* declaration)
{
    static_cast<DeclarationLog*>(owner)->destroyed.push_back(declaration);
}

VertexChannelsLayout Layout(uint8_t normalOffset)
{
    VertexChannelsLayout layout;
    layout.channels[kShaderChannelVertex] = {0, 0, 0, 3};
    layout.channels[kShaderChannelNormal] = {0, normalOffset, 0, 3};
    return layout;
}

class ThreadableDevice : public RecordingGfxDevice
{
public:
    using RecordingGfxDevice::ReportSetShadersMainThreadOnThreadableDevice;
};
} // namespace

TEST(VertexDeclarationCache, MakesOneDeclarationPerLayoutAndDestroysThemAll)
{
    DeclarationLog log;
    {
        VertexDeclarationCache cache(&log, &Create, &Destroy);
        VertexDeclaration* first = cache.GetVertexDecl(Layout(12));
        EXPECT_EQ(cache.GetVertexDecl(Layout(12)), first);
        VertexDeclaration* second = cache.GetVertexDecl(Layout(16));
        EXPECT_NE(second, first);
        EXPECT_EQ(log.created, 2);

        log.fail = true;
        EXPECT_EQ(cache.GetVertexDecl(Layout(20)), nullptr);
        EXPECT_EQ(cache.Count(), 2u) << "a failed creation is not cached";
        log.fail = false;
        EXPECT_NE(cache.GetVertexDecl(Layout(20)), nullptr);

        cache.Clear();
        EXPECT_EQ(log.destroyed.size(), 3u);
        EXPECT_EQ(cache.Count(), 0u);
        cache.GetVertexDecl(Layout(12));
    }
    EXPECT_EQ(log.destroyed.size(), 4u) << "destroying the cache destroys what is left";
}

TEST(ThreadableDevice, RefusesMainThreadShaderBinding)
{
    ReportCapture capture;
    ThreadableDevice::ReportSetShadersMainThreadOnThreadableDevice();
    EXPECT_TRUE(capture.Contains("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead"));
}
