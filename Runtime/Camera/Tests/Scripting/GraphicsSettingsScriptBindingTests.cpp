// Scripts read and pick the built-in shaders of the deferred paths through Rendering.GraphicsSettings.
#include "Runtime/Camera/Scripting/GraphicsSettingsScriptBindings.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Shaders/Shader.h"

#include <string>

namespace graphics_settings_script_binding_tests {

class GraphicsSettingsScriptBindingTest : public ScriptBehaviourTest
{
protected:
    void RegisterExtraClasses() override
    {
        RegisterClassCallbacks(GraphicsSettings::kClassID, &GraphicsSettings::RegisterClass, nullptr, nullptr, nullptr);
        RegisterShaderClassCallbacks();
    }

    std::string Call(const char* method, int type, int mode = 0, Object* shader = nullptr)
    {
        ManagedCall call(GetScriptingMethod("GraphicsScripts.dll", "GraphicsTests", "SettingsCalls", method));
        EXPECT_TRUE(call.HasMethod()) << method;
        call.AddInt(type);
        if (std::string(method) == "SetAndRead") {
            call.AddInt(mode);
            call.AddObject(ScriptingWrapperFor(shader));
        }
        MonoObject* result = call.Invoke(nullptr);
        return result ? ScriptingStringToStdString(reinterpret_cast<MonoString*>(result)).c_str() : "<null>";
    }
};

TEST_F(GraphicsSettingsScriptBindingTest, ModesAndShadersGoToTheRecordTheTypeSelects)
{
    REQUIRE_FRESH_RUNTIME();
    AddInternalCallRegistration(&RegisterGraphicsSettingsBindings);
    Start(ORBEL_GRAPHICS_SCRIPTS, "GraphicsScripts.dll");
    ASSERT_FALSE(HasFatalFailure());

    // Without settings the records read as disabled and empty.
    EXPECT_EQ(Call("SetAndRead", 0, 1, nullptr), "0 null");

    GraphicsSettings* settings = Produce<GraphicsSettings>();
    ManagerContext::Get().SetManager(ManagerContext::kGraphicsSettings, settings);
    Shader* shader = Produce<Shader>();
    const std::string id = std::to_string(shader->GetInstanceID());

    EXPECT_EQ(Call("SetAndRead", 1, 2, shader), "2 " + id);
    EXPECT_EQ(settings->m_DeferredReflections.m_Mode, 2);
    EXPECT_EQ(settings->m_DeferredReflections.m_Shader.instanceID, shader->GetInstanceID());
    EXPECT_EQ(Call("Read", 0), "0 null");
    EXPECT_EQ(Call("SetAndRead", 2, 1, nullptr), "1 null");
    // Any other number is the deferred shading record.
    EXPECT_EQ(Call("SetAndRead", 7, 1, shader), "1 " + id);
    EXPECT_EQ(Call("Read", 0), "1 " + id);

    // A destroyed shader is stored as none.
    MonoObject* wrapper = ScriptingWrapperFor(shader);
    DeleteObject(shader);
    ManagedCall call(GetScriptingMethod("GraphicsScripts.dll", "GraphicsTests", "SettingsCalls", "SetAndRead"));
    call.AddInt(0);
    call.AddInt(1);
    call.AddObject(wrapper);
    call.Invoke(nullptr);
    EXPECT_EQ(settings->m_Deferred.m_Shader.instanceID, 0);
    ManagerContext::Get().SetManager(ManagerContext::kGraphicsSettings, nullptr);
}
} // namespace graphics_settings_script_binding_tests
