#include "Platform/Win32/Window.h"
#include "Platform/Win32/WindowClass.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Objects/AddRemoveComponent.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/Tests/Support/PlacedGameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/MessageLoop.h"
#include "Runtime/Player/Tests/Support/PlayerObjectFixture.h"
#include "Runtime/Renderers/GUI/GUIElement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace gui_layer_tests {

std::vector<std::string>& DrawLog()
{
    static std::vector<std::string> log;
    return log;
}

// An element of a fixed pixel rectangle that logs its draws by name.
class FixedGUIElement : public GUIElement
{
public:
    static constexpr int kClassID = 323; // unused by the engine

    FixedGUIElement(int label, ObjectCreationMode mode) : GUIElement(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    static void RegisterClass() { RegisterDerivedClass<FixedGUIElement, GUIElement>("FixedGUIElement", false); }

    void RenderGUIElement(const Rectf&) override { DrawLog().push_back(GetGameObject().GetName()); }
    Rectf GetScreenRect(const Rectf&) override { return rect; }

    Rectf rect;
};

intptr_t QuietWindowProcedure(WindowHandle, uint32_t, uintptr_t, intptr_t)
{
    return 0;
}

// A 200 x 100 screen, a camera over it with a GUI layer, and elements of fixed rectangles.
class GUILayerTest : public PlayerObjectTest
{
protected:
    void RegisterMoreClassCallbacks() override
    {
        RegisterTextureClassCallbacks();
        RegisterCameraClassCallbacks();
        RegisterGUIElementClassCallbacks();
        RegisterClassCallbacks(FixedGUIElement::kClassID, &FixedGUIElement::RegisterClass, nullptr, nullptr, nullptr);
    }

    void SetUp() override
    {
        PlayerObjectTest::SetUp();
        InitializeAllClasses();
        RegisterWindowClass(u"GUILayerTestWindow", &QuietWindowProcedure, 0);
        m_Window = CreateWindowExW(0, u"GUILayerTestWindow", u"", 0, 0, 0, 200, 100, nullptr, nullptr);
        ASSERT_NE(m_Window, nullptr);
        SetScreenManagerWindow(m_Window);
        GameObject* gameObject = CreateGameObjectWithComponents("Camera", "Transform", "Camera", nullptr);
        m_Camera = FindComponentOf<Camera>(*gameObject);
        m_Layer = static_cast<GUILayer*>(AddComponentByName(*gameObject, "GUILayer"));
        DrawLog().clear();
    }

    void TearDown() override
    {
        SetScreenManagerWindow(nullptr);
        DestroyWindow(m_Window);
        PlayerObjectTest::TearDown();
    }

    FixedGUIElement* NewElement(const char* name, const Rectf& rect, float z = 0.0f, int layer = 0)
    {
        GameObject& gameObject = MakePlacedGameObject(name, Vector3f(0, 0, z), "FixedGUIElement");
        gameObject.SetLayer(layer);
        auto* element = FindComponentOf<FixedGUIElement>(gameObject);
        element->rect = rect;
        return element;
    }

    GUIElement* Hit(float x, float y) { return m_Layer->HitTest(Vector2f(x, y)); }

    WindowHandle m_Window = nullptr;
    Camera* m_Camera = nullptr;
    GUILayer* m_Layer = nullptr;
};

TEST_F(GUILayerTest, LeftAndBottomEdgesHitRightAndTopDoNot)
{
    FixedGUIElement* element = NewElement("A", Rectf(10, 20, 30, 40));
    m_Layer->Render();
    struct Case
    {
        float x, y;
        bool hit;
    };
    const Case cases[] = {{10, 20, true}, {39.9f, 59.9f, true}, {40, 30, false}, {20, 60, false}, {9.9f, 30, false}};
    for (const Case& c : cases)
        EXPECT_EQ(Hit(c.x, c.y), c.hit ? element : nullptr) << c.x << ", " << c.y;
    // Outside the camera's viewport nothing is looked at.
    EXPECT_EQ(Hit(-1, 30), nullptr);
}

TEST_F(GUILayerTest, TheGreaterZWinsEqualZGoesToTheLowerInstanceIDAndLayerTwoIsDrawnButNeverHit)
{
    FixedGUIElement* back = NewElement("Back", Rectf(0, 0, 100, 100), 0.0f);
    FixedGUIElement* front = NewElement("Front", Rectf(0, 0, 100, 100), 1.0f);
    FixedGUIElement* twin = NewElement("Twin", Rectf(0, 0, 100, 100), 1.0f);
    NewElement("Ignored", Rectf(0, 0, 100, 100), 5.0f, 2);
    m_Layer->Render();
    ASSERT_EQ(DrawLog().size(), 4u);
    EXPECT_EQ(DrawLog().front(), "Back");
    EXPECT_EQ(DrawLog().back(), "Ignored");
    GUIElement* lower = front->GetInstanceID() < twin->GetInstanceID() ? front : twin;
    EXPECT_EQ(Hit(50, 50), lower);
    (void)back;
    // A camera that does not render layer 2 does not draw it either.
    m_Camera->SetCullingMask(~(1u << 2));
    DrawLog().clear();
    m_Layer->Render();
    EXPECT_EQ(DrawLog().size(), 3u);
}

TEST_F(GUILayerTest, AnElementEnabledBeforeAnyDrawIsNotFoundAndAPartialViewportScalesThePointByTheWholeScreen)
{
    FixedGUIElement* element = NewElement("A", Rectf(0, 0, 50, 100));
    EXPECT_EQ(Hit(10, 10), nullptr);
    m_Layer->Render();
    EXPECT_EQ(Hit(10, 10), element);
    // The right half of the screen: screen x 110 is viewport 0.1, the test point 0.1 x 200 = 20.
    m_Camera->SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    EXPECT_EQ(Hit(110, 10), element);
    EXPECT_EQ(Hit(150, 10), nullptr) << "viewport 0.5: point 100, outside the 50 pixels";
    element->GetGameObject().Deactivate(kDeactivateNormal);
    EXPECT_EQ(Hit(110, 10), element) << "removals wait for the next draw";
    m_Layer->Render();
    EXPECT_EQ(Hit(110, 10), nullptr);
}

TEST_F(GUILayerTest, TheOrderKeptBetweenDrawsFollowsMovedDepthsDisabledAndDestroyedElements)
{
    const Rectf r(0, 0, 10, 10);
    FixedGUIElement* a = NewElement("A", r, 0.0f);
    FixedGUIElement* b = NewElement("B", r, 1.0f);
    FixedGUIElement* c = NewElement("C", r, 2.0f);
    auto draw = [&] {
        DrawLog().clear();
        m_Layer->Render();
        std::string order;
        for (const std::string& name : DrawLog())
            order += name;
        return order;
    };
    EXPECT_EQ(draw(), "ABC");
    EXPECT_EQ(draw(), "ABC");
    a->GetGameObject().QueryTransform()->SetLocalPosition(Vector3f(0, 0, 3));
    EXPECT_EQ(draw(), "BCA") << "a moved depth sorts again";
    c->GetGameObject().QueryTransform()->SetLocalPosition(Vector3f(0, 0, std::nanf("")));
    EXPECT_EQ(draw(), "CBA") << "NaN sorts first";
    EXPECT_EQ(draw(), "CBA");
    b->SetEnabled(false);
    EXPECT_EQ(draw(), "CA");
    DestroyGameObjectHierarchy(a->GetGameObject());
    EXPECT_EQ(draw(), "C");
    NewElement("D", r, -1.0f);
    b->SetEnabled(true);
    EXPECT_EQ(draw(), "CDB");
}

} // namespace gui_layer_tests
