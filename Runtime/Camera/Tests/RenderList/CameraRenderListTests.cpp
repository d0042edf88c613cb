#include "Platform/Win32/Window.h"
#include "Platform/Win32/WindowClass.h"
#include "Runtime/Camera/Tests/Support/CameraFixture.h"
#include "Runtime/Player/MessageLoop.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <string>
#include <vector>

namespace {
std::vector<std::string> g_HookCalls;

class NamedHook : public RenderQueueHook
{
public:
    explicit NamedHook(const char* name) : m_Name(name) {}
    void Render(const CullResults&, ShaderPassContext&) override { g_HookCalls.push_back(m_Name); }

private:
    std::string m_Name;
};

std::vector<Camera*> Resolved(const std::vector<PPtr<Camera>>& cameras)
{
    std::vector<Camera*> resolved;
    for (const PPtr<Camera>& camera : cameras)
        resolved.push_back(camera);
    return resolved;
}

std::vector<std::string> WalkHooks(int first, int last)
{
    g_HookCalls.clear();
    ShaderPassContext context;
    // The culling results do not exist yet; the hooks here never read them.
    GetCameraRenderList().RenderHooksInQueueRange(first, last, *reinterpret_cast<const CullResults*>(&context),
                                                  context);
    return g_HookCalls;
}
} // namespace

TEST_F(CameraTest, RenderQueueHooksRunInQueueOrderAfterEqualOnesAndLeaveWhole)
{
    NamedHook a("a"), b("b"), c("c");
    CameraRenderList& list = GetCameraRenderList();
    list.AddRenderQueueHook(a, 2000);
    list.AddRenderQueueHook(b, 1000);
    list.AddRenderQueueHook(c, 2000);
    list.AddRenderQueueHook(a, 3000);
    EXPECT_EQ(WalkHooks(0, 5000), (std::vector<std::string>{"b", "a", "c", "a"}));
    EXPECT_EQ(WalkHooks(1001, 2000), (std::vector<std::string>{"a", "c"}));
    list.RemoveRenderQueueHook(a);
    EXPECT_EQ(WalkHooks(0, 5000), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(list.GetRenderQueueHooks().size(), 2u);
}

TEST_F(CameraTest, EnabledCamerasJoinTheirListByDepthAndDisabledOnesLeave)
{
    Camera* front = MakeCamera("Front", false);
    Camera* back = MakeCamera("Back", false);
    Camera* texture = MakeCamera("Texture");
    CameraRenderList& list = GetCameraRenderList();
    EXPECT_EQ(Resolved(list.GetOnscreenCameras()), (std::vector<Camera*>{front, back})) << "equal depths: added order";
    EXPECT_EQ(Resolved(list.GetOffscreenCameras()), (std::vector<Camera*>{texture}));

    front->SetDepth(5.0f);
    EXPECT_EQ(Resolved(list.GetOnscreenCameras()), (std::vector<Camera*>{back, front}));

    back->SetEnabled(false);
    EXPECT_EQ(Resolved(list.GetOnscreenCameras()), (std::vector<Camera*>{front}));
    back->SetDepth(-1.0f);
    EXPECT_EQ(Resolved(list.GetOnscreenCameras()), (std::vector<Camera*>{front})) << "a disabled camera stays out";
    back->SetEnabled(true);
    EXPECT_EQ(Resolved(list.GetOnscreenCameras()), (std::vector<Camera*>{back, front}));

    texture->SetTargetTexture(nullptr);
    EXPECT_TRUE(list.GetOffscreenCameras().empty());
    EXPECT_EQ(Resolved(list.GetOnscreenCameras()), (std::vector<Camera*>{back, texture, front}));

    texture->GetGameObject().SetActive(false);
    EXPECT_EQ(Resolved(list.GetOnscreenCameras()), (std::vector<Camera*>{back, front}));
}

TEST_F(CameraTest, SeamsAnswerForTheCurrentCamera)
{
    InstallCameraSeams();
    int width = 0;
    int height = 0;
    EXPECT_FALSE(GetCameraRenderListAccess().getCurrentCameraPixelSize(width, height)) << "no current camera";
    Camera* camera = MakeCamera();
    camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 0.5f));
    GetCameraRenderList().SetCurrentCamera(camera);
    ASSERT_TRUE(GetCameraRenderListAccess().getCurrentCameraPixelSize(width, height));
    EXPECT_EQ(width, 100);
    EXPECT_EQ(height, 50);

    RenderSurface color{}, depth{};
    RenderSurface* colors[] = {&color};
    ASSERT_TRUE(camera->SetTargetBuffers(1, colors, &depth));
    GetCameraRenderListAccess().onRenderSurfaceDestroyed(&depth, nullptr);
    EXPECT_EQ(camera->GetTargetDepthBuffer(), nullptr);
    RemoveCameraSeams();
    EXPECT_EQ(GetCameraRenderListAccess().getCurrentCameraPixelSize, nullptr);
}

namespace {
intptr_t QuietWindowProcedure(WindowHandle, uint32_t, uintptr_t, intptr_t)
{
    return 0;
}
} // namespace

TEST_F(CameraTest, ImplicitAspectsFollowTheScreenWhenTheListUpdates)
{
    RegisterWindowClass(u"CameraTestWindow", &QuietWindowProcedure, 0);
    WindowHandle wide = CreateWindowExW(0, u"CameraTestWindow", u"", 0, 0, 0, 320, 160, nullptr, nullptr);
    WindowHandle square = CreateWindowExW(0, u"CameraTestWindow", u"", 0, 0, 0, 100, 100, nullptr, nullptr);
    ASSERT_TRUE(wide && square);
    SetScreenManagerWindow(wide);
    Camera* fixed = MakeCamera("Fixed", false);
    Camera* implicit = MakeCamera("Implicit", false);
    fixed->SetAspect(4.0f);
    EXPECT_FLOAT_EQ(implicit->GetAspect(), 2.0f);
    EXPECT_EQ(implicit->GetPixelRect(), Rectf(0.0f, 0.0f, 320.0f, 160.0f));
    implicit->SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    EXPECT_EQ(GetCameraOrScreenPixelRect(implicit), Rectf(160.0f, 0.0f, 160.0f, 160.0f));
    EXPECT_EQ(GetCameraOrScreenPixelRect(nullptr), Rectf(0.0f, 0.0f, 320.0f, 160.0f));
    implicit->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));

    SetScreenManagerWindow(square);
    GetCameraRenderList().UpdateImplicitAspects();
    EXPECT_FLOAT_EQ(fixed->GetAspect(), 4.0f);
    EXPECT_FLOAT_EQ(implicit->GetAspect(), 1.0f);

    SetScreenManagerWindow(nullptr);
    EXPECT_FALSE(implicit->IsViewUsable()) << "no window: a 0 x 0 screen shows nothing";
    DestroyWindow(wide);
    DestroyWindow(square);
    UnregisterWindowClass(u"CameraTestWindow");
}
