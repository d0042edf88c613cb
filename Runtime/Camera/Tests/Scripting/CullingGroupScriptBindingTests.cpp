// Culling groups driven by a script compiled with mcs on the real runtime: the index calls' exception order and
// refusals, the handle rule after Dispose, the events of the target camera's culling through the managed "SendEvents",
// the distances from a reference transform, and the finaliser's path from a thread of the script's own.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Scripting/CullingGroupScriptBindings.h"
#include "Runtime/Culling/CullingGroupRegistry.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Threads/MainThreadCallQueue.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/Transform.h"

#include <string>

namespace culling_group_script_binding_tests {

class CullingGroupScriptBindingTest : public ScriptBehaviourTest
{
protected:
    void RegisterExtraClasses() override { RegisterCameraClassCallbacks(); }
    void SetUp() override
    {
        CreateProcessCullingGroupRegistry();
        ScriptBehaviourTest::SetUp();
    }
    void TearDown() override
    {
        DestroyProcessCullingGroupRegistry();
        ScriptBehaviourTest::TearDown();
    }

    bool StartScripts()
    {
        AddInternalCallRegistration(&RegisterCullingGroupBindings);
        Start(ORBEL_GRAPHICS_SCRIPTS, "GraphicsScripts.dll");
        return !HasFatalFailure();
    }

    static ManagedCall Prepare(const char* method)
    {
        ManagedCall call(GetScriptingMethod("GraphicsScripts.dll", "GraphicsTests", "CullingGroupCalls", method));
        EXPECT_TRUE(call.HasMethod()) << method;
        return call;
    }
    static std::string Text(MonoObject* result)
    {
        return result ? ScriptingStringToStdString(reinterpret_cast<MonoString*>(result)).c_str() : "<null>";
    }
    static std::string Call(const char* method, Object* argument = nullptr)
    {
        ManagedCall call = Prepare(method);
        if (argument)
            call.AddObject(ScriptingWrapperFor(argument));
        return Text(call.Invoke(nullptr));
    }

    // The camera's culling step for the groups, with no planes: every sphere is inside.
    static void CullGroups(int cameraInstanceID)
    {
        CameraCullingInput input;
        CameraCullingOutput output;
        GetCullingGroupRegistry()->CullForCamera(input, cameraInstanceID, output, JobTicket());
    }
};

TEST_F(CullingGroupScriptBindingTest, IndexCallsRaiseInOrderAndADisposedGroupRaisesGetRef)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartScripts());
    ReportCapture capture;
    const std::string result = Call("IndexCalls");
    const std::string log = capture.Finish();
    EXPECT_EQ(result, "query 4: 10 to 13; all 20"
                      "; negative first IndexOutOfRangeException firstIndex must not be negative."
                      "; visible at the count IndexOutOfRangeException Sphere index is out of range."
                      "; distance below 0 IndexOutOfRangeException Sphere index is out of range."
                      "; erased at the count 20, at 0 19 (19); count -1 19"
                      "; disposed: IndexOutOfRangeException firstIndex must not be negative., "
                      "IndexOutOfRangeException Sphere index is out of range."
                      "; GetRef 13 of 13; disposed again none");
    EXPECT_NE(log.find("CullingGroup index is out of bounds"), std::string::npos) << log;
    EXPECT_NE(log.find("Bounding sphere count must be less or equal to the bounding sphere array."), std::string::npos)
        << log;
    EXPECT_EQ(GetCullingGroupRegistry()->GetLiveCount(), 0);
}

TEST_F(CullingGroupScriptBindingTest, TheTargetCamerasCullingReachesOnStateChanged)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartScripts());
    GameObject* eye = CreateGameObjectWithComponents("Eye", "Transform", "Camera", nullptr);
    ASSERT_NE(eye, nullptr);
    Camera* camera = static_cast<Camera*>(eye->FindComponentExactClass(Camera::kClassID));
    Transform* transform = static_cast<Transform*>(eye->FindComponentExactClass(Transform::kClassID));
    ASSERT_TRUE(camera && transform);
    {
        ManagedCall watch = Prepare("Watch");
        watch.AddObject(ScriptingWrapperFor(camera));
        watch.AddObject(ScriptingWrapperFor(transform));
        EXPECT_EQ(Text(watch.Invoke(nullptr)), "none");
    }
    EXPECT_EQ(Call("Target", camera), "True False");
    ASSERT_EQ(GetCullingGroupRegistry()->GetLiveCount(), 1);

    // From the origin: 5 in band 0, 15 in band 1, 30 beyond the last distance (invisible, heard in the second pass).
    CullGroups(camera->GetInstanceID());
    EXPECT_EQ(Call("Heard"), "0v0+ 1v1+ 2h2 | True 2");
    // The reference transform moved to 20: the bands follow it.
    transform->SetPosition(Vector3f(0.0f, 0.0f, 20.0f));
    CullGroups(camera->GetInstanceID());
    EXPECT_EQ(Call("Heard"), "0v1 1v0 2v0+ | True 0");
    // Another camera clears the visibility, which the script does not hear; nor the target's culling that restores it.
    CullGroups(camera->GetInstanceID() + 2);
    EXPECT_EQ(Call("Heard"), "| False 0");
    CullGroups(camera->GetInstanceID());
    EXPECT_EQ(Call("Heard"), "| True 0");

    // The finaliser's path on the script's own thread: the handle goes at once, the group on the main thread.
    ReportCapture capture;
    EXPECT_EQ(Call("FinalizeFromAnotherThread"), "NullReferenceException GetRef");
    EXPECT_EQ(GetCullingGroupRegistry()->GetLiveCount(), 1);
    MainThreadCallQueue::Process();
    EXPECT_TRUE(capture.Contains("Culling group was not disposed. You have to call Dispose explicitly from the main "
                                 "thread. This will likely result in a crash."))
        << capture.Finish();
    EXPECT_EQ(GetCullingGroupRegistry()->GetLiveCount(), 0);
}

} // namespace culling_group_script_binding_tests
