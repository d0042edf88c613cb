// Scripts record command buffers through their managed members and attach them to cameras: the handle rule, the
// argument conversions the recording calls make, and the managed handles a camera gives back.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Camera/Scripting/CameraScriptBindings.h"
#include "Runtime/Camera/Scripting/CommandBufferScriptBindings.h"
#include "Runtime/CommandBuffer/CommandRecords.h"
#include "Runtime/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptWrappedTransfer.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Objects/GameObjectCreation.h"

#include <cstring>
#include <string>
#include <vector>

namespace command_buffer_script_binding_tests {

class CommandBufferScriptBindingTest : public ScriptBehaviourTest
{
protected:
    void RegisterExtraClasses() override { RegisterCameraClassCallbacks(); }

    bool StartScripts()
    {
        AddInternalCallRegistration(&RegisterCommandBufferBindings);
        AddInternalCallRegistration(&RegisterCameraScriptBindings);
        Start(ORBEL_GRAPHICS_SCRIPTS, "GraphicsScripts.dll");
        return !HasFatalFailure();
    }

    ManagedCall Prepare(const char* method)
    {
        ManagedCall call(GetScriptingMethod("GraphicsScripts.dll", "GraphicsTests", "BufferCalls", method));
        EXPECT_TRUE(call.HasMethod()) << method;
        return call;
    }

    static std::string Text(MonoObject* result)
    {
        return result ? ScriptingStringToStdString(reinterpret_cast<MonoString*>(result)).c_str() : "<null>";
    }

    MonoObject* Make() { return Prepare("Make").Invoke(nullptr); }

    std::string Record(MonoObject* buffer, const char* what, int value)
    {
        ManagedCall call = Prepare("Record");
        call.AddObject(buffer);
        call.AddString(what);
        call.AddInt(value);
        return Text(call.Invoke(nullptr));
    }

    std::string Name(MonoObject* buffer)
    {
        ManagedCall call = Prepare("Name");
        call.AddObject(buffer);
        return Text(call.Invoke(nullptr));
    }

    void Release(MonoObject* buffer)
    {
        ManagedCall call = Prepare("Release");
        call.AddObject(buffer);
        call.Invoke(nullptr);
    }

    Camera* MakeCamera()
    {
        GameObject* gameObject = CreateGameObjectWithComponents("Eye", "Transform", "Camera", nullptr);
        return gameObject ? static_cast<Camera*>(gameObject->FindComponentExactClass(Camera::kClassID)) : nullptr;
    }

    template <typename Record> static Record LastRecord(const RenderingCommandBuffer& buffer)
    {
        Record record;
        std::memcpy(&record, buffer.GetStreamData() + buffer.GetSizeInBytes() - sizeof(Record), sizeof(Record));
        return record;
    }
};

TEST_F(CommandBufferScriptBindingTest, RecordingCallsConvertTheirArguments)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartScripts());
    MonoObject* managed = Make();
    ASSERT_NE(managed, nullptr);
    RenderingCommandBuffer* buffer = GetWrappedNative<RenderingCommandBuffer>(managed);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(Name(managed), "Unnamed command buffer");

    // Depth bits become a depth format.
    const struct
    {
        int bits;
        int depthKind;
    } depths[] = {{24, 2}, {17, 2}, {16, 1}, {1, 1}, {0, 0}, {-8, 0}};
    for (const auto& entry : depths) {
        EXPECT_EQ(Record(managed, "temporary", entry.bits).rfind("ok ", 0), 0u) << entry.bits;
        EXPECT_EQ(LastRecord<GetTemporaryRTRecord>(*buffer).depthKind, entry.depthKind) << entry.bits;
    }

    // Bit 1 of the script's value asks for depth, bit 0 for colour; depth clears stencil too.
    const struct
    {
        int ask;
        uint32_t flags;
    } clears[] = {{2, 6}, {1, 1}, {3, 7}, {0, 0}};
    for (const auto& entry : clears) {
        Record(managed, "clear", entry.ask);
        EXPECT_EQ(LastRecord<ClearRecord>(*buffer).flags, entry.flags) << entry.ask;
    }
}

TEST_F(CommandBufferScriptBindingTest, AColourTargetCountOutsideOneToEightRecordsNothing)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartScripts());
    MonoObject* managed = Make();
    ASSERT_NE(managed, nullptr);
    const RenderingCommandBuffer* buffer = GetWrappedNative<RenderingCommandBuffer>(managed);
    ASSERT_NE(buffer, nullptr);
    struct Case
    {
        const char* what;
        int count;
        bool recorded;
    };
    const Case cases[] = {{"targets", 9, false},
                          {"targets", 0, false},
                          {"nulltargets", 0, false},
                          {"targets", 1, true},
                          {"targets", 8, true}};
    for (const Case& entry : cases) {
        const size_t before = buffer->GetSizeInBytes();
        ReportCapture capture;
        Record(managed, entry.what, entry.count);
        const bool logged = capture.Contains("Invalid color buffer count for SetRenderTarget");
        EXPECT_EQ(logged, !entry.recorded) << entry.what << " " << entry.count << capture.Finish();
        EXPECT_EQ(buffer->GetSizeInBytes() != before, entry.recorded) << entry.what << " " << entry.count;
    }
}

TEST_F(CommandBufferScriptBindingTest, AReleasedBufferRaisesGetRefAndASecondReleaseDoesNothing)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartScripts());
    MonoObject* managed = Make();
    ASSERT_NE(managed, nullptr);
    Release(managed);
    Release(managed);
    EXPECT_EQ(GetWrappedNative<RenderingCommandBuffer>(managed), nullptr);
    for (const char* what : {"temporary", "clear", "float", "name"})
        EXPECT_EQ(Record(managed, what, 1), "NullReferenceException: GetRef") << what;
    EXPECT_EQ(Name(managed), "NullReferenceException: GetRef");
    // The colour-count check comes before the handle's.
    ReportCapture capture;
    Record(managed, "targets", 9);
    EXPECT_TRUE(capture.Contains("Invalid color buffer count for SetRenderTarget")) << capture.Finish();
}

TEST_F(CommandBufferScriptBindingTest, GetCommandBuffersGivesNewHandlesEachHoldingAReference)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartScripts());
    Camera* camera = MakeCamera();
    ASSERT_NE(camera, nullptr);
    MonoObject* managed = Make();
    ASSERT_NE(managed, nullptr);
    RenderingCommandBuffer* buffer = GetWrappedNative<RenderingCommandBuffer>(managed);
    ASSERT_NE(buffer, nullptr);
    constexpr int kAfterForwardOpaque = 11;
    ManagedCall add = Prepare("Add");
    add.AddObject(ScriptingWrapperFor(camera));
    add.AddInt(kAfterForwardOpaque);
    add.AddObject(managed);
    add.Invoke(nullptr);
    EXPECT_EQ(buffer->GetRefCount(), 2);

    std::vector<MonoObject*> handles;
    for (int round = 0; round < 2; ++round) {
        ManagedCall get = Prepare("Get");
        get.AddObject(ScriptingWrapperFor(camera));
        get.AddInt(kAfterForwardOpaque);
        auto* array = reinterpret_cast<MonoArray*>(get.Invoke(nullptr));
        ASSERT_NE(array, nullptr);
        ASSERT_EQ(ScriptingArrayLength(array), 1u);
        MonoObject* handle = LoadScriptingReference(ScriptingArrayElements(array));
        EXPECT_EQ(GetWrappedNative<RenderingCommandBuffer>(handle), buffer);
        handles.push_back(handle);
    }
    EXPECT_NE(handles[0], handles[1]);
    EXPECT_NE(handles[0], managed);
    EXPECT_EQ(buffer->GetRefCount(), 4);
    // An event without buffers gives an empty array, not null.
    ManagedCall other = Prepare("Get");
    other.AddObject(ScriptingWrapperFor(camera));
    other.AddInt(0);
    auto* empty = reinterpret_cast<MonoArray*>(other.Invoke(nullptr));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(ScriptingArrayLength(empty), 0u);
    for (MonoObject* handle : handles)
        Release(handle);
    EXPECT_EQ(buffer->GetRefCount(), 2);

    MonoObject* wrapper = ScriptingWrapperFor(camera);
    DestroyObjectWithChecks(camera);
    ManagedCall count = Prepare("CountOrFault");
    count.AddObject(wrapper);
    EXPECT_EQ(Text(count.Invoke(nullptr)), "NullReferenceException: ");
    EXPECT_EQ(buffer->GetRefCount(), 1);
}

TEST_F(CommandBufferScriptBindingTest, GetAllCamerasRefusesANullOrShortArray)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartScripts());
    ASSERT_NE(MakeCamera(), nullptr);
    const struct
    {
        int length;
        const char* answer;
    } cases[] = {
        {-1, "NullReferenceException: (null)"},
        {0, "ArgumentException: Passed in array to fill with cameras is to small to hold the number of cameras. Use "
            "Camera.allCamerasCount to get the needed size."},
        {1, "1 of 1 Eye 1"},
        {3, "1 of 1 Eye 1"},
    };
    for (const auto& entry : cases) {
        ManagedCall call = Prepare("FillCameras");
        call.AddInt(entry.length);
        EXPECT_EQ(Text(call.Invoke(nullptr)), entry.answer) << entry.length;
    }
}

} // namespace command_buffer_script_binding_tests
