// Scripts make, fill and release compute buffers and bind them to compute shaders through the managed members: the
// byte counts the transfers reach the device with, the managed constructor's refusals and the handle rule.
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/Scripting/ComputeScriptBindings.h"

#include <string>

namespace compute_script_binding_tests {

class ComputeScriptBindingTest : public ScriptBehaviourTest
{
protected:
    void RegisterExtraClasses() override { RegisterComputeShaderClassCallbacks(); }

    bool StartScripts()
    {
        InitializeFastPropertyNames();
        SetGfxDevice(&m_Device);
        AddInternalCallRegistration(&RegisterComputeBindings);
        Start(ORBEL_GRAPHICS_SCRIPTS, "GraphicsScripts.dll");
        return !HasFatalFailure();
    }
    void TearDown() override
    {
        SetGfxDevice(nullptr);
        ScriptBehaviourTest::TearDown();
    }

    ManagedCall Prepare(const char* method)
    {
        ManagedCall call(GetScriptingMethod("GraphicsScripts.dll", "GraphicsTests", "ComputeCalls", method));
        EXPECT_TRUE(call.HasMethod()) << method;
        return call;
    }
    static std::string Text(MonoObject* result)
    {
        return result ? ScriptingStringToStdString(reinterpret_cast<MonoString*>(result)).c_str() : "<null>";
    }
    MonoObject* Make(int count, int stride)
    {
        ManagedCall call = Prepare("Make");
        call.AddInt(count);
        call.AddInt(stride);
        return call.Invoke(nullptr);
    }
    std::string MakeOrFault(int count, int stride)
    {
        ManagedCall call = Prepare("MakeOrFault");
        call.AddInt(count);
        call.AddInt(stride);
        return Text(call.Invoke(nullptr));
    }
    std::string Call(MonoObject* buffer, MonoObject* shader, const char* what)
    {
        ManagedCall call = Prepare("Call");
        call.AddObject(buffer);
        call.AddObject(shader);
        call.AddString(what);
        return Text(call.Invoke(nullptr));
    }

    RecordingGfxDevice m_Device;
};

TEST_F(ComputeScriptBindingTest, TransfersAreCutToTheBufferAndAReleasedBufferRaisesGetRef)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartScripts());
    ComputeShader* shader = static_cast<ComputeShader*>(
        ProduceObject(ComputeShader::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    ASSERT_NE(shader, nullptr);
    MonoObject* managedShader = ScriptingWrapperFor(shader);
    ASSERT_NE(managedShader, nullptr);

    for (const auto& [count, stride] : {std::pair{0, 4}, std::pair{4, 0}, std::pair{-1, 4}})
        EXPECT_EQ(MakeOrFault(count, stride).rfind("ArgumentException: ", 0), 0u) << count << " " << stride;
    EXPECT_EQ(m_Device.CountCalls("CreateComputeBuffer"), 0);

    MonoObject* buffer = Make(10, 16);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(Call(buffer, managedShader, "count"), "count 10");
    EXPECT_EQ(Call(buffer, managedShader, "stride"), "stride 16");
    m_Device.ClearCalls();
    EXPECT_EQ(Call(buffer, managedShader, "set"), "ok");
    EXPECT_EQ(Call(buffer, managedShader, "get"), "ok");
    ASSERT_EQ(m_Device.GetCalls().size(), 2u);
    EXPECT_EQ(m_Device.GetCalls()[0].find("SetComputeBufferData "), 0u);
    EXPECT_NE(m_Device.GetCalls()[0].find(",160"), std::string::npos) << m_Device.GetCalls()[0];
    EXPECT_NE(m_Device.GetCalls()[1].find(",160"), std::string::npos) << m_Device.GetCalls()[1];
    // 100 bools are marshalled as 4 bytes each but hold 1: 100 bytes, 96 of them whole elements.
    EXPECT_EQ(Call(buffer, managedShader, "bools"), "ok");
    EXPECT_NE(m_Device.GetCalls().back().find(",96"), std::string::npos) << m_Device.GetCalls().back();
    EXPECT_EQ(Call(buffer, managedShader, "find"), "kernel -1");

    EXPECT_EQ(Call(buffer, managedShader, "release"), "ok");
    EXPECT_EQ(m_Device.CountCalls("DestroyComputeBuffer"), 1);
    for (const char* what : {"count", "stride", "set", "get", "shader", "global"})
        EXPECT_EQ(Call(buffer, managedShader, what), "NullReferenceException: GetRef") << what;
    for (const char* what : {"copy", "release"})
        EXPECT_EQ(Call(buffer, managedShader, what), "ok") << what;

    // A destroyed shader: the buffer's rule comes first.
    shader->PrepareForDeletion();
    DeleteObject(shader);
    EXPECT_EQ(Call(buffer, managedShader, "shader"), "NullReferenceException: GetRef");
}
} // namespace compute_script_binding_tests
