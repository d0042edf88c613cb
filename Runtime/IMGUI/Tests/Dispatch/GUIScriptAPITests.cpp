#include "Platform/Win32/Clipboard.h"
#include "Platform/Win32/SystemQueries.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/IMGUI/Style/GUIStyle.h"
#include "Runtime/IMGUI/Tests/Support/GUIScriptTest.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptWrappedTransfer.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Player/Input/GUIEventManager.h"
#include "Runtime/Textures/Texture2D.h"

#include <map>
#include <string>
#include <vector>

// The GUI's script members, family by family, called from scripts outside OnGUI on display 0's state.
namespace {
std::vector<std::string> g_Registered;

void RecordInternalCall(const char* name, const void*)
{
    g_Registered.push_back(name);
}

TEST(IMGUIInternalCalls, FamiliesRegisterInTheirOrderEachNameOnce)
{
    g_Registered.clear();
    const auto add = g_MonoEntryPoints.mono_add_internal_call;
    g_MonoEntryPoints.mono_add_internal_call = &RecordInternalCall;
    RegisterIMGUIBindings();
    g_MonoEntryPoints.mono_add_internal_call = add;
    std::vector<std::string> order;
    std::map<std::string, size_t> perClass, perName;
    for (const std::string& name : g_Registered) {
        ASSERT_EQ(name.rfind("OrbelEngine.", 0), 0u) << name;
        const std::string klass = name.substr(12, name.find("::") - 12);
        if (order.empty() || order.back() != klass)
            order.push_back(klass);
        ++perClass[klass];
        EXPECT_EQ(++perName[name], 1u) << name;
    }
    const std::vector<std::string> expectedOrder = {"Event",         "GUI",      "GUILayoutUtility", "GUISettings",
                                                    "GUIStyleState", "GUIStyle", "GUIUtility",       "GUIClip"};
    EXPECT_EQ(order, expectedOrder);
    const std::map<std::string, size_t> expectedCounts = {
        {"Event", 32},        {"GUI", 35},      {"GUILayoutUtility", 3}, {"GUISettings", 1},
        {"GUIStyleState", 7}, {"GUIStyle", 53}, {"GUIUtility", 21},      {"GUIClip", 14}};
    EXPECT_EQ(perClass, expectedCounts);
}

class GUIScriptAPITest : public GUIScriptTest
{
protected:
    std::string Call(const char* method) { return CallStaticString("GUITests", "ScriptCalls", method); }

    void TearDown() override
    {
        SetCaretBlinkTime(530);
        SetClipboardText("");
        GUIScriptTest::TearDown();
    }
};
} // namespace

TEST_F(GUIScriptAPITest, EventsKeepTheirFieldsAndPopFromTheQueue)
{
    REQUIRE_FRESH_RUNTIME();
    StartGUI();
    if (HasFatalFailure())
        return;
    // Disabled, a press is ignored by controls and by Event.type; used, it reads 12 either way.
    EXPECT_EQ(Call("UseWhileDisabled"), "False 11 11 12 True");
    EXPECT_EQ(Call("EventFields"), "3,4 -1,2 2 5 True True 3 z 9 [] Copy");
    EXPECT_EQ(Call("Pop"), "0 False 4 9");
    InputEvent queued(0);
    queued.type = InputEvent::kMouseDown;
    queued.mousePosition = Vector2f(17.0f, 2.0f);
    GetGUIEventManager().QueueEvent(queued);
    EXPECT_EQ(Call("PopQueued"), "1 True 0 17 0");
}

TEST_F(GUIScriptAPITest, GUIStateSettingsAndClipboard)
{
    REQUIRE_FRESH_RUNTIME();
    StartGUI();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(Call("GUIState"), "100/0/0/100 0/100/0/100 0/0/100/50 True [] hint 0 [] False True");
    // Flashes a second from the caret's blink time; a caret that does not blink does not flash.
    const std::vector<std::pair<uint32_t, std::string>> flashes = {{500, "200"}, {530, "189"}, {0, "0"}};
    for (const auto& [time, speed] : flashes) {
        SetCaretBlinkTime(time);
        EXPECT_EQ(Call("FlashSpeed"), speed) << time;
    }
    EXPECT_EQ(Call("Clipboard"), "caf\xc3\xa9 \xe2\x9c\x93");
    EXPECT_EQ(GetClipboardText(), "caf\xc3\xa9 \xe2\x9c\x93");
    EXPECT_EQ(Call("Skins"), "True True True") << "no built-in resources here: no skin at any index";
}

TEST_F(GUIScriptAPITest, StylesTakeOnlyTheirOwnRecordsAndIndices)
{
    REQUIRE_FRESH_RUNTIME();
    StartGUI();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(Call("AssignByIndex"), "1,2,3,4 1,2,3,4 0,0,0,0 ArgumentException 1,2,3,4 ArgumentException "
                                     "0/50/100/100 0/0/0/100 ArgumentException");
    EXPECT_EQ(Call("NullRecord"), "NullReferenceException GetRef NullReferenceException GetRef "
                                  "NullReferenceException GetRef");
    EXPECT_EQ(Call("StyleFields"),
              "button TextOnly MiddleCenter True Clip 200,-300 4000 1200 False True 14 Italic False "
              "True True");
    EXPECT_EQ(Call("DrawWithForgedStyle"), "ArgumentException ArgumentException");
}

// Stored styles may name any object as a background or font: only a texture or a font answers, else null.
TEST_F(GUIScriptAPITest, StyleReferencesAnswerOnlyObjectsOfTheirClass)
{
    REQUIRE_FRESH_RUNTIME();
    StartGUI();
    if (HasFatalFailure())
        return;
    MonoObject* managed =
        ManagedCall(GetScriptingMethod("GUIScripts.dll", "GUITests", "ScriptCalls", "NewStyle")).Invoke(nullptr);
    ASSERT_NE(managed, nullptr);
    GUIStyle* style = GetWrappedNative<GUIStyle>(managed);
    ASSERT_NE(style, nullptr);
    GameObject* other = MakeGameObject("Not a texture");
    Texture2D* texture = Produce<Texture2D>();
    texture->Reset();
    texture->AwakeAfterLoad(kAwakeCreatedByCode);
    const auto references = [&]() {
        ManagedCall call(GetScriptingMethod("GUIScripts.dll", "GUITests", "ScriptCalls", "References"));
        call.AddObject(managed);
        MonoObject* result = call.Invoke(nullptr);
        return result ? std::string(ScriptingStringToStdString(reinterpret_cast<MonoString*>(result)).c_str())
                      : std::string("<null>");
    };
    style->m_Normal.m_Background.instanceID = other->GetInstanceID();
    style->m_Font.instanceID = texture->GetInstanceID();
    EXPECT_EQ(references(), "none none");
    style->m_Normal.m_Background.instanceID = texture->GetInstanceID();
    EXPECT_EQ(references(), "Texture2D none");
}
