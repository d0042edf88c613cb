#include "Runtime/GfxDevice/OpenGL/Tests/Context/ContextFixture.h"

#include "Runtime/Foundation/Utilities/SystemErrorText.h"

#include <cerrno>

namespace {
using Attempts = std::vector<std::string>;

const char kWithoutES[] = "WGL_ARB_create_context WGL_ARB_create_context_profile WGL_EXT_swap_control";

TEST_F(ScriptedContextTest, ESLevelWithoutESProfileTriesDesktopDownward)
{
    backend.extensions = kWithoutES;
    backend.acceptContext = [](const WGLContextRequest& request) { return request.major == 3; };
    EXPECT_EQ(CreateMasterGraphicsContext(kGfxLevelES3), kGfxLevelCore33);
    EXPECT_EQ(GetGLContextLevel(), kGfxLevelCore33);
    EXPECT_EQ(AttemptTexts(), (Attempts{"4.5/1/2", "4.4/1/2", "4.3/1/2", "4.2/1/2", "4.1/1/2", "4.0/1/2", "3.3/1/2"}));
    // The classic context made first is gone; the attribute context is current.
    EXPECT_EQ(backend.liveContexts, 1);
    EXPECT_EQ(wglGetCurrentContext(), GetMasterGraphicsContext().data->renderContext);
}

TEST_F(ScriptedContextTest, DesktopLevelWithoutProfileExtensionFailsWithLevelZeroAndCanBeRetried)
{
    struct Case
    {
        const char* extensions;
        int level;
    };
    const Case cases[] = {{"WGL_ARB_create_context", kGfxLevelES2}, {"", kGfxLevelCore32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        backend.extensions = c.extensions;
        EXPECT_EQ(CreateMasterGraphicsContext(c.level), kGfxLevelNone);
        EXPECT_TRUE(AttemptTexts().empty());
        EXPECT_TRUE(DetailsContain("GLContext: failed to create context: "));
        EXPECT_FALSE(HasMasterGraphicsContext());
        EXPECT_EQ(GetLiveWindowCount(), 0);
        EXPECT_EQ(GetLiveDeviceContextCount(), 0);
        EXPECT_EQ(backend.liveContexts, 0);
        // Nothing of the failed attempt is in the way of the next one.
        backend.extensions = kWithoutES;
        EXPECT_EQ(CreateMasterGraphicsContext(kGfxLevelCore45), kGfxLevelCore45);
        DestroyMasterGraphicsContext();
        backend.attempts.clear();
        ClearErrorDetails();
    }
}

TEST_F(ScriptedContextTest, ForcedDesktopAsksForCompatibility45EveryTime)
{
    struct Case
    {
        int level;
        int accepted; // attempt number that succeeds
        int reached;
        size_t attemptCount;
    };
    const Case cases[] = {{kGfxLevelCore45, 3, kGfxLevelCore43, 3}, {kGfxLevelES31, 2, kGfxLevelES3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        ResetGLContextVersionTable();
        UseOptions({"-force-desktop-glcontext"});
        int attempt = 0;
        backend.acceptContext = [&](const WGLContextRequest&) { return ++attempt == c.accepted; };
        EXPECT_EQ(CreateMasterGraphicsContext(c.level), c.reached);
        EXPECT_EQ(AttemptTexts(), Attempts(c.attemptCount, "4.5/2/0"));
        DestroyMasterGraphicsContext();
        backend.attempts.clear();
    }
}

TEST_F(ScriptedContextTest, EveryAttemptFailingLeavesTheClassicContextAtTheRequestedLevel)
{
    backend.acceptContext = [](const WGLContextRequest&) { return false; };
    EXPECT_EQ(CreateMasterGraphicsContext(kGfxLevelCore41), kGfxLevelCore41);
    EXPECT_EQ(AttemptTexts(), (Attempts{"4.1/1/2", "4.0/1/2", "3.3/1/2", "3.2/1/2"}));
    ASSERT_EQ(backend.attempts.size(), 5u);
    EXPECT_TRUE(backend.attempts[0].request.classic);
    EXPECT_EQ(backend.liveContexts, 1);
    EXPECT_NE(wglGetCurrentContext(), nullptr);

    // ES levels go down to ES 2.0.
    DestroyMasterGraphicsContext();
    backend.attempts.clear();
    EXPECT_EQ(CreateMasterGraphicsContext(kGfxLevelES31AEP), kGfxLevelES31AEP);
    EXPECT_EQ(AttemptTexts(), (Attempts{"3.1/4/0", "3.1/4/0", "3.0/4/0", "2.0/4/0"}));
}

TEST_F(ScriptedContextTest, MissingAttributeEntryPointKeepsTheClassicContext)
{
    backend.missingEntryPoints = {"wglCreateContextAttribsARB", "wglSwapIntervalEXT"};
    EXPECT_EQ(CreateMasterGraphicsContext(kGfxLevelCore45), kGfxLevelCore45);
    EXPECT_TRUE(AttemptTexts().empty());
    EXPECT_TRUE(backend.swapIntervals.empty());

    // Without the string query no extension counts: desktop levels fail.
    DestroyMasterGraphicsContext();
    backend.missingEntryPoints = {"wglGetExtensionsStringEXT"};
    EXPECT_EQ(CreateMasterGraphicsContext(kGfxLevelCore45), kGfxLevelNone);
}

TEST_F(ScriptedContextTest, LegacyLevelKeepsTheClassicContextAndSetsTheSwapInterval)
{
    EXPECT_EQ(CreateMasterGraphicsContext(kGfxLevelLegacy), kGfxLevelLegacy);
    EXPECT_TRUE(AttemptTexts().empty());
    EXPECT_EQ(backend.swapIntervals, std::vector<int>{0}); // no quality settings: vSyncCount 0
    EXPECT_EQ(backend.shares, 0);
}

TEST_F(ScriptedContextTest, FailingClassicContextIsReported)
{
    backend.failClassicContext = true;
    EXPECT_EQ(CreateMasterGraphicsContext(kGfxLevelCore45), kGfxLevelNone);
    EXPECT_TRUE(DetailsContain("GLContext: failed to create context: " +
                               std::string(FormatWindowsError(GetLastError()).c_str())));

    // Levels without a context version make none.
    backend.failClassicContext = false;
    ClearErrorDetails();
    for (int level : {0, 14, -1}) {
        EXPECT_EQ(CreateMasterGraphicsContext(level), kGfxLevelNone) << level;
        EXPECT_FALSE(HasMasterGraphicsContext()) << level;
    }
    EXPECT_TRUE(DetailsContain("GLContext: failed to create context: "));
}

TEST_F(ScriptedContextTest, ClassNameInUseFailsTheMaster)
{
    ASSERT_NE(RegisterWindowClass(u"WindowGLClassName", &PlainProc, 0), 0);
    EXPECT_EQ(CreateMasterGraphicsContext(kGfxLevelCore45), kGfxLevelNone);
    EXPECT_TRUE(DetailsContain("GLContext: failed to register master context class: " +
                               std::string(FormatWindowsError(EEXIST).c_str())));
    EXPECT_TRUE(UnregisterWindowClass(u"WindowGLClassName"));
}

TEST_F(ScriptedContextTest, WindowContextsShareWithTheMaster)
{
    ASSERT_EQ(CreateMasterGraphicsContext(kGfxLevelCore45), kGfxLevelCore45);
    backend.attempts.clear();
    GraphicsContextHandle handle = CreateGraphicsContext(NewWindow(), 64, 64, 0, nullptr);
    ASSERT_TRUE(handle.IsValid());
    EXPECT_EQ(AttemptTexts(), Attempts{"4.5/1/2"});
    EXPECT_TRUE(backend.attempts.back().shared);
    // Current on the thread, but not the module's current context.
    EXPECT_EQ(wglGetCurrentContext(), handle.data->renderContext);
    EXPECT_NE(GetCurrentGraphicsContext(), handle);
    DestroyGraphicsContext(handle);
    DestroyMasterGraphicsContext();

    // The legacy level shares afterwards; a failed share keeps the unshared context.
    ASSERT_EQ(CreateMasterGraphicsContext(kGfxLevelLegacy), kGfxLevelLegacy);
    backend.failShareLists = true;
    handle = CreateGraphicsContext(NewWindow(), 64, 64, 0, nullptr);
    ASSERT_TRUE(handle.IsValid());
    EXPECT_EQ(backend.shares, 1);
    EXPECT_TRUE(DetailsContain("OPENGL ERROR: failed to share context "));
    DestroyGraphicsContext(handle);

    // A failing context for a window gives null and leaves the thread's context alone.
    backend.failClassicContext = true;
    GLRenderContextHandle before = wglGetCurrentContext();
    EXPECT_FALSE(CreateGraphicsContext(NewWindow(), 64, 64, 0, nullptr).IsValid());
    EXPECT_TRUE(DetailsContain("GLContext: failed to create context for "));
    EXPECT_EQ(wglGetCurrentContext(), before);
    EXPECT_EQ(GetLiveDeviceContextCount(), 1);
    backend.failClassicContext = false;
}
} // namespace
