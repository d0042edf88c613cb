// Scripts record command buffers through their managed members and attach them to cameras: the handle rule, the
// argument conversions the recording calls make, and the managed handles a camera gives back.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Scripting/CameraScriptBindings.h"
#include "Runtime/Camera/Scripting/CommandBufferScriptBindings.h"
#include "Runtime/CommandBuffer/CommandRecords.h"
#include "Runtime/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptWrappedTransfer.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Shaders/ImmediateModeState.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/Scripting/ComputeScriptBindings.h"
#include "Runtime/Shaders/Scripting/ShaderScriptBindings.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywordMap.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Scripting/ScriptingRenderBuffer.h"
#include "Runtime/Textures/Texture.h"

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
        AddInternalCallRegistration(&RegisterShaderBindings);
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

// The indirect draw takes its arguments from a compute buffer: without one it is reported and records nothing.
TEST_F(CommandBufferScriptBindingTest, AnIndirectDrawWithoutItsArgumentBufferRecordsNothing)
{
    REQUIRE_FRESH_RUNTIME();
    AddInternalCallRegistration(&RegisterComputeBindings);
    ASSERT_TRUE(StartScripts());
    MonoObject* managed = Make();
    ASSERT_NE(managed, nullptr);
    const RenderingCommandBuffer* buffer = GetWrappedNative<RenderingCommandBuffer>(managed);
    ASSERT_NE(buffer, nullptr);
    {
        ReportCapture capture;
        EXPECT_EQ(Record(managed, "indirect", -1), "ok 0");
        EXPECT_TRUE(capture.Contains("CommandBuffer.DrawProceduralIndirect with null buffer")) << capture.Finish();
    }
    const std::string recorded = Record(managed, "indirect", 8);
    ASSERT_EQ(recorded.rfind("ok ", 0), 0u) << recorded;
    EXPECT_GT(buffer->GetSizeInBytes(), 0u);
    int32_t code = -1;
    std::memcpy(&code, buffer->GetStreamData(), sizeof(code));
    EXPECT_EQ(code, kRenderCommandDrawProceduralIndirect);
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

// The camera members beyond the buffers': argument checks in their order, renders on demand and the matrices.
class CameraScriptBindingTest : public CommandBufferScriptBindingTest
{
protected:
    void RegisterExtraClasses() override
    {
        CommandBufferScriptBindingTest::RegisterExtraClasses();
        RegisterShaderClassCallbacks();
        RegisterTextureClassCallbacks();
    }
    void TearDown() override
    {
        SetCameraRenderLoop(nullptr);
        CommandBufferScriptBindingTest::TearDown();
    }

    ManagedCall PrepareCamera(const char* method)
    {
        ManagedCall call(GetScriptingMethod("GraphicsScripts.dll", "GraphicsTests", "CameraCalls", method));
        EXPECT_TRUE(call.HasMethod()) << method;
        return call;
    }

    std::string CallWithCamera(const char* method, Camera* camera, int value)
    {
        ManagedCall call = PrepareCamera(method);
        call.AddObject(m_Wrapper ? m_Wrapper : ScriptingWrapperFor(camera));
        call.AddInt(value);
        return Text(call.Invoke(nullptr));
    }

    // A destroyed camera's managed object, kept for the calls.
    MonoObject* DestroyedCamera()
    {
        Camera* camera = MakeCamera();
        MonoObject* wrapper = ScriptingWrapperFor(camera);
        DestroyObjectWithChecks(camera);
        return wrapper;
    }

    MonoObject* m_Wrapper = nullptr;
    static inline std::vector<int> s_Flags;
    static inline std::vector<const Shader*> s_Replacements;
    static void RecordFlags(Camera& camera, CullResults& results)
    {
        s_Flags.push_back(camera.GetRenderFlags());
        s_Replacements.push_back(results.replacementShader);
    }
};

TEST_F(CameraScriptBindingTest, CullDistancesCheckNullThenCountThenTheReceiver)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartScripts());
    Camera* camera = MakeCamera();
    ASSERT_NE(camera, nullptr);
    const char* const kWrongCount = "OrbelException:  Array needs to contain exactly 32 floats for layerCullDistances.";
    EXPECT_EQ(CallWithCamera("CullDistances", camera, 32), "ok 5 of 32");
    EXPECT_FLOAT_EQ(camera->GetLayerCullDistances()[31], 31.0f);
    EXPECT_EQ(CallWithCamera("CullDistances", camera, 31), kWrongCount);
    EXPECT_EQ(CallWithCamera("CullDistances", camera, 33), kWrongCount);
    EXPECT_EQ(CallWithCamera("CullDistances", camera, -1), "NullReferenceException: (null)");
    EXPECT_FLOAT_EQ(camera->GetLayerCullDistances()[31], 31.0f) << "a refused array changes nothing";

    m_Wrapper = DestroyedCamera();
    EXPECT_EQ(CallWithCamera("CullDistances", nullptr, 31), kWrongCount) << "the count comes before the receiver";
    EXPECT_EQ(CallWithCamera("CullDistances", nullptr, -1), "NullReferenceException: (null)");
    EXPECT_EQ(CallWithCamera("CullDistances", nullptr, 32), "NullReferenceException: ");
}

TEST_F(CameraScriptBindingTest, NullCubemapOrSourceIsLoggedBeforeTheReceiverAndRaisesNothing)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartScripts());
    m_Wrapper = DestroyedCamera();
    for (int texture : {0, 1}) {
        ReportCapture capture;
        EXPECT_EQ(CallWithCamera("Cubemap", nullptr, texture), "False") << texture;
        EXPECT_TRUE(capture.Contains("Cubemap must not be null")) << capture.Finish();
    }
    ManagedCall copy = PrepareCamera("CopyFromNull");
    copy.AddObject(m_Wrapper);
    ReportCapture capture;
    EXPECT_EQ(Text(copy.Invoke(nullptr)), "ok");
    EXPECT_TRUE(capture.Contains("Camera to copy from must not be null")) << capture.Finish();
}

// The array's count is checked before the receiver (logged, nothing raised); then a dead camera raises, and a
// live one takes the surfaces unless the camera's own checks refuse them.
TEST_F(CameraScriptBindingTest, TargetBuffersCheckTheCountFirstThenTheReceiverThenTheBuffers)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartScripts());
    RenderSurface color{}, depth{}, small{};
    color.width = depth.width = 64;
    color.height = depth.height = 32;
    small.width = small.height = 16;
    ScriptingRenderBuffer colorBuffer{1, &color}, depthBuffer{1, &depth}, smallBuffer{2, &small};
    Camera* camera = MakeCamera();
    ASSERT_NE(camera, nullptr);
    MonoObject* live = ScriptingWrapperFor(camera);
    MonoObject* dead = DestroyedCamera();
    const char* const kCountError = "Invalid color buffer count for SetTargetBuffers";
    const struct
    {
        MonoObject* camera;
        int count;
        ScriptingRenderBuffer* depth;
        const char* answer;
        const char* logged;
        int colorCount; // the camera's colour buffers afterwards, 0 for none set
    } cases[] = {
        {dead, 9, &depthBuffer, "ok", kCountError, 0},
        {dead, -1, &depthBuffer, "ok", kCountError, 0},
        {live, 0, &smallBuffer, "ok", "Camera.SetTargetBuffers can only accept RenderBuffers with same size.", 0},
        {dead, 0, &depthBuffer, "NullReferenceException: ", "", 0},
        {dead, 2, &depthBuffer, "NullReferenceException: ", "", 0},
        {live, 9, &depthBuffer, "ok", kCountError, 0},
        {live, 0, &depthBuffer, "ok", "", 1},
        {live, 8, &depthBuffer, "ok", "", 8},
    };
    for (const auto& test : cases) {
        ManagedCall call = PrepareCamera("TargetBuffers");
        call.AddObject(test.camera);
        call.AddInt(test.count);
        call.AddStruct(&colorBuffer);
        call.AddStruct(test.depth);
        ReportCapture capture;
        EXPECT_EQ(Text(call.Invoke(nullptr)), test.answer) << test.count;
        const std::string log = capture.Finish();
        if (*test.logged)
            EXPECT_NE(log.find(test.logged), std::string::npos) << test.count << log;
        else
            EXPECT_EQ(log, "") << test.count;
        if (test.colorCount == 0) {
            EXPECT_EQ(camera->GetTargetDepthBuffer(), nullptr) << test.count;
            continue;
        }
        EXPECT_EQ(camera->GetTargetColorBufferCount(), test.colorCount);
        EXPECT_EQ(camera->GetTargetColorBuffer(test.colorCount - 1), &color);
        EXPECT_EQ(camera->GetTargetDepthBuffer(), &depth);
    }
}

TEST_F(CameraScriptBindingTest, RenderPassesFlagsThreeAndWithAShaderThirtyFive)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartScripts());
    Camera* camera = MakeCamera();
    ASSERT_NE(camera, nullptr);
    auto* shader =
        static_cast<Shader*>(ProduceObject(Shader::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    ASSERT_NE(shader, nullptr);
    s_Flags.clear();
    s_Replacements.clear();
    SetCameraRenderLoop(&RecordFlags);

    ManagedCall render = PrepareCamera("Render");
    render.AddObject(ScriptingWrapperFor(camera));
    render.Invoke(nullptr);
    ManagedCall withShader = PrepareCamera("RenderWithShader");
    withShader.AddObject(ScriptingWrapperFor(camera));
    withShader.AddObject(ScriptingWrapperFor(shader));
    withShader.AddString("RenderType");
    withShader.Invoke(nullptr);
    EXPECT_EQ(s_Flags, (std::vector<int>{3, 35}));
    EXPECT_EQ(s_Replacements, (std::vector<const Shader*>{nullptr, shader}));

    ManagedCall replace = PrepareCamera("SetReplacement");
    replace.AddObject(ScriptingWrapperFor(camera));
    replace.AddObject(ScriptingWrapperFor(shader));
    replace.AddString("Queue");
    replace.Invoke(nullptr);
    EXPECT_EQ(camera->GetReplacementShader(), shader);
    EXPECT_EQ(camera->GetReplacementTag(), "Queue");
}

TEST_F(CameraScriptBindingTest, AllCamerasListsThoseWithoutATargetTextureFirst)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartScripts());
    auto* texture = static_cast<RenderTexture*>(
        ProduceObject(RenderTexture::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    ASSERT_NE(texture, nullptr);
    Camera* first = MakeCamera();
    ASSERT_NE(first, nullptr);
    first->GetGameObject().SetName("Offscreen");
    first->SetTargetTexture(texture);
    Camera* second = MakeCamera();
    ASSERT_NE(second, nullptr);
    second->GetGameObject().SetName("Screen");
    EXPECT_EQ(Text(PrepareCamera("Names").Invoke(nullptr)), "Screen Offscreen 2");
}

TEST_F(CameraScriptBindingTest, ObliqueMatrixFollowsTheCornerStepsAndClipsAtThePlane)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartScripts());
    Camera* camera = MakeCamera();
    ASSERT_NE(camera, nullptr);
    camera->SetAspect(1.5f);
    // A camera-space plane tilted towards +x and -y, 2 units in front: n . p + w = 0.
    const Vector4f plane(0.3f, -0.2f, -0.9f, -2.0f);
    ManagedCall call = PrepareCamera("Oblique");
    call.AddObject(ScriptingWrapperFor(camera));
    for (float value : {plane.x, plane.y, plane.z, plane.w})
        call.AddFloat(value);
    auto* array = reinterpret_cast<MonoArray*>(call.Invoke(nullptr));
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(ScriptingArrayLength(array), 16u);
    Matrix4x4f oblique;
    std::memcpy(oblique.GetPtr(), ScriptingArrayElements(array), sizeof(float) * 16);

    // The steps, written out: the corner q = P^-1 (sgn x, sgn y, 1, 1), c = 2 / (plane . q).
    const Matrix4x4f& projection = camera->GetProjectionMatrix();
    Matrix4x4f inverse;
    ASSERT_TRUE(InvertMatrix4x4Full(projection, inverse));
    const float corner[4] = {1.0f, -1.0f, 1.0f, 1.0f};
    float q[4] = {};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            q[row] += inverse.Get(row, column) * corner[column];
    const float c = 2.0f / (plane.x * q[0] + plane.y * q[1] + plane.z * q[2] + plane.w * q[3]);
    const float planeValues[4] = {plane.x, plane.y, plane.z, plane.w};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            const float expected =
                row == 2 ? c * planeValues[column] - projection.Get(3, column) : projection.Get(row, column);
            EXPECT_NEAR(oblique.Get(row, column), expected, 1e-5f) << row << "," << column;
        }
    // A point on the plane lands on the near plane: z = -w in clip space.
    const Vector4f onPlane(1.0f, 1.0f, (0.3f - 0.2f - 2.0f) / 0.9f, 1.0f);
    const Vector4f clip = oblique.MultiplyVector4(onPlane);
    EXPECT_NEAR(clip.z, -clip.w, 1e-4f);
    // A plane that gives no finite scale, or a projection without an inverse, leaves the projection as it was.
    const Matrix4x4f unchanged = CalculateObliqueMatrix(projection, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(std::memcmp(unchanged.GetPtr(), projection.GetPtr(), sizeof(float) * 16), 0);
    Matrix4x4f flat;
    flat.SetScale(Vector3f(1.0f, 1.0f, 0.0f));
    const Matrix4x4f kept = CalculateObliqueMatrix(flat, plane);
    EXPECT_EQ(std::memcmp(kept.GetPtr(), flat.GetPtr(), sizeof(float) * 16), 0);
}

TEST_F(CameraScriptBindingTest, MouseRayCastsAnswerNullWithoutPhysicsOrDistance)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartScripts());
    Camera* camera = MakeCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(CallWithCamera("Ray", camera, 100), "none");
    EXPECT_EQ(CallWithCamera("Ray", camera, 0), "none");
}

TEST_F(CameraScriptBindingTest, SettingsAreStoredAsGivenAndConversionsUseThem)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartScripts());
    Camera* camera = MakeCamera();
    ASSERT_NE(camera, nullptr);
    ManagedCall call = PrepareCamera("Settings");
    call.AddObject(ScriptingWrapperFor(camera));
    camera->SetHDR(true);
    // Near -2.5, clear flags 3, green 0.5, depth mode 1, no occlusion culling (in tenths where fractional), and
    // HDR off without a device, with the format warning only.
    EXPECT_EQ(Text(call.Invoke(nullptr)), "-25 3 5 1 0 1 0");
    EXPECT_FLOAT_EQ(camera->GetNear(), -2.5f);
    EXPECT_EQ(camera->GetClearFlags(), kCameraClearDepthOnly);
    EXPECT_FALSE(camera->GetOcclusionCulling());
    EXPECT_EQ(camera->GetDepthTextureMode(), kDepthTextureModeDepth);
}

// Materials and shaders as scripts drive them, on a two-pass test shader that the material resolver hands out.
class MaterialScriptBindingTest : public CameraScriptBindingTest
{
protected:
    void SetUp() override
    {
        CameraScriptBindingTest::SetUp();
        if (HasFatalFailure())
            return;
        Material::InitializeClass();
        auto* subShader = new SubShader();
        subShader->AddPass(new ShaderPass(ShaderPass::kNormal));
        subShader->AddPass(new ShaderPass(ShaderPass::kNormal));
        subShader->UpdateFlags();
        m_Parsed.AddSubShader(subShader);
        m_Parsed.UpdateActiveSubShader();
        m_Shader =
            static_cast<Shader*>(ProduceObject(Shader::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        ASSERT_NE(m_Shader, nullptr);
        s_Parsed = &m_Parsed;
        s_ShaderID = m_Shader->GetInstanceID();
        SetMaterialShaderResolver(&Resolve);
        s_ErrorShader =
            static_cast<Shader*>(ProduceObject(Shader::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        SetBuiltinShaderSource(&ErrorShaderSource);
    }
    void TearDown() override
    {
        SetBuiltinShaderSource(nullptr);
        SetMaterialShaderResolver(nullptr);
        CameraScriptBindingTest::TearDown();
    }
    void RegisterExtraClasses() override
    {
        CameraScriptBindingTest::RegisterExtraClasses();
        RegisterMaterialClassCallbacks();
    }

    static bool Resolve(int instanceID, ResolvedMaterialShader& out)
    {
        if (instanceID != s_ShaderID)
            return false;
        out.parsed = s_Parsed;
        out.instanceID = instanceID;
        out.shader = static_cast<Shader*>(PPtr<Shader>(instanceID).Resolve());
        return true;
    }
    static Shader* ErrorShaderSource(const char*) { return s_ErrorShader; }

    Material* MakeMaterial(const char* name, bool withShader = true)
    {
        Material* material = Material::CreateMaterial(withShader ? s_ShaderID : 0, 0);
        if (material)
            material->SetName(name);
        return material;
    }

    ManagedCall PrepareMaterial(const char* method)
    {
        ManagedCall call(GetScriptingMethod("GraphicsScripts.dll", "GraphicsTests", "MaterialCalls", method));
        EXPECT_TRUE(call.HasMethod()) << method;
        return call;
    }

    ParsedShader m_Parsed;
    Shader* m_Shader = nullptr;
    static inline ParsedShader* s_Parsed = nullptr;
    static inline int s_ShaderID = 0;
    static inline Shader* s_ErrorShader = nullptr;
};

TEST_F(MaterialScriptBindingTest, PassOutsideTheMaterialIsReportedAndKeepsTheImmediatePassState)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartScripts());
    Material* material = MakeMaterial("M");
    ASSERT_NE(material, nullptr);
    ASSERT_EQ(material->GetPassCount(), 2);
    ImmediateModeState& state = GetImmediateModeState();
    static const ShaderChannelMap* const kEarlier = reinterpret_cast<const ShaderChannelMap*>(&state);
    state.shaderInstanceID = 4242;
    state.channels = kEarlier;
    for (int pass : {-1, 2}) {
        ManagedCall call = PrepareMaterial("SetPass");
        call.AddObject(ScriptingWrapperFor(material));
        call.AddInt(pass);
        ReportCapture capture;
        EXPECT_EQ(Text(call.Invoke(nullptr)), "False") << pass;
        const std::string expected = "Trying to access pass " + std::to_string(pass) +
                                     ", but material 'M' subshader (0) has only 2 valid passes.";
        EXPECT_TRUE(capture.Contains(expected.c_str())) << capture.Finish();
        EXPECT_EQ(state.shaderInstanceID, 4242);
        EXPECT_EQ(state.channels, kEarlier);
    }
    state = ImmediateModeState();
}

TEST_F(MaterialScriptBindingTest, NewGlobalKeywordReadsFalseAndIsRegistered)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartScripts());
    const auto known = [] {
        for (int index = 0; index < 128; ++index)
            if (ShaderKeywordMap::GetName(index) == "NEW")
                return true;
        return false;
    };
    ASSERT_FALSE(known());
    ManagedCall call = PrepareMaterial("KeywordNew");
    MonoObject* answer = call.Invoke(nullptr);
    ASSERT_NE(answer, nullptr);
    EXPECT_FALSE(*static_cast<bool*>(Mono().mono_object_unbox(answer)));
    EXPECT_TRUE(known());
}

TEST_F(MaterialScriptBindingTest, LerpClampsTAndTakesZeroForWhatTheEndLacks)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartScripts());
    Material* target = MakeMaterial("Target");
    Material* start = MakeMaterial("Start");
    Material* end = MakeMaterial("End");
    Material* empty = MakeMaterial("Empty");
    ASSERT_TRUE(target && start && end && empty);
    FastPropertyName value;
    value.SetIndex(GetFastPropertyIndex("_Value"));
    start->SetFloat(value, 1.0f);
    end->SetFloat(value, 3.0f);
    const struct
    {
        Material* end;
        float t;
        const char* answer;
    } cases[] = {{end, 0.5f, "200"}, {end, 3.0f, "300"}, {end, -2.0f, "100"}, {empty, 0.25f, "75"}};
    for (const auto& entry : cases) {
        ManagedCall call = PrepareMaterial("Lerp");
        for (Material* material : {target, start, entry.end})
            call.AddObject(ScriptingWrapperFor(material));
        call.AddFloat(entry.t);
        EXPECT_EQ(Text(call.Invoke(nullptr)), entry.answer) << entry.t;
    }
    ManagedCall dead = PrepareMaterial("Lerp");
    dead.AddObject(ScriptingWrapperFor(target));
    dead.AddObject(ScriptingWrapperFor(start));
    dead.AddObject(nullptr);
    dead.AddFloat(0.5f);
    EXPECT_EQ(Text(dead.Invoke(nullptr)), "NullReferenceException: ");
}

TEST_F(MaterialScriptBindingTest, NullCopySourceIsLoggedAndAShaderlessMaterialShowsTheErrorShader)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartScripts());
    Material* material = MakeMaterial("M");
    Material* shaderless = MakeMaterial("Bare", false);
    ASSERT_TRUE(material && shaderless);
    ManagedCall copy = PrepareMaterial("CopyNull");
    copy.AddObject(ScriptingWrapperFor(material));
    ReportCapture capture;
    EXPECT_EQ(Text(copy.Invoke(nullptr)), "ok");
    EXPECT_TRUE(capture.Contains("Trying to copy properties from null material.")) << capture.Finish();

    ManagedCall shader = PrepareMaterial("ShaderOf");
    shader.AddObject(ScriptingWrapperFor(shaderless));
    MonoObject* answer = shader.Invoke(nullptr);
    ASSERT_NE(answer, nullptr) << "never null";
    EXPECT_EQ(ScriptingObjectGetCachedPtr(answer), s_ErrorShader);
}

} // namespace command_buffer_script_binding_tests
