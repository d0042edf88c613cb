#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/BlendShapes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Scripting/MeshScriptBindings.h"
#include "Runtime/Meshes/Tests/Support/MeshFixture.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Objects/TransferUtility.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// Scripts build meshes through the managed Mesh; the native mesh shows what they set and what was refused.
namespace {
class MeshScriptTest : public ScriptBehaviourTest
{
protected:
    void RegisterExtraClasses() override { RegisterMeshClassCallbacks(); }

    void StartMeshScripts()
    {
        static const bool registered = (AddInternalCallRegistration(&RegisterMeshScriptBindings), true);
        (void)registered;
        Start(ORBEL_MESH_SCRIPTS, "MeshScripts.dll");
    }

    // The scripts started and their quad made; null (with the failure recorded) when either fails.
    Mesh* StartWithQuad()
    {
        StartMeshScripts();
        if (HasFatalFailure())
            return nullptr;
        Mesh* mesh = dynamic_cast<Mesh*>(ScriptingObjectGetCachedPtr(Call("Quad")));
        EXPECT_NE(mesh, nullptr);
        return mesh;
    }

    MonoObject* Call(const char* method, Mesh* argument = nullptr)
    {
        ManagedCall call(GetScriptingMethod("MeshScripts.dll", "MeshTests", "MeshCalls", method));
        EXPECT_TRUE(call.HasMethod()) << method;
        if (argument)
            call.AddObject(ScriptingWrapperFor(argument));
        return call.Invoke(nullptr);
    }
};
} // namespace

TEST_F(MeshScriptTest, ScriptsBuildMeshesAndRefusalsChangeNothing)
{
    REQUIRE_FRESH_RUNTIME();
    Mesh* mesh = StartWithQuad();
    if (!mesh)
        return;
    EXPECT_NE(mesh->GetInstanceID(), 0);
    ASSERT_EQ(mesh->GetVertexCount(), 4u);
    std::vector<Vector3f> positions(4);
    mesh->GetVertices(positions.data());
    EXPECT_EQ(positions[2], Vector3f(2, 1, 0));
    EXPECT_EQ(mesh->GetBounds().GetMax(), Vector3f(2, 1, 0));
    std::vector<PackedColor32> colors(4);
    mesh->GetColors32(colors.data());
    EXPECT_EQ(colors[3].r, 1);
    EXPECT_EQ(colors[3].a, 4);
    std::vector<float> uv(8), wide(16);
    mesh->GetUVs(0, uv.data(), 2);
    EXPECT_EQ(uv, (std::vector<float>{0, 0, 1, 0, 1, 1, 0, 1}));
    EXPECT_EQ(mesh->GetVertexData().GetChannel(kShaderChannelTexCoord1).dimension, 4);
    mesh->GetUVs(1, wide.data(), 4);
    EXPECT_EQ(wide[12], 3.0f);
    EXPECT_EQ(wide[15], -3.0f);
    EXPECT_EQ(IndexBufferValues(*mesh), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));

    {
        ReportCapture capture;
        Call("Refusals", mesh);
        const std::string& text = capture.Finish();
        EXPECT_NE(text.find("Mesh.uv is out of bounds. The supplied array needs to be the same size as the "
                            "Mesh.vertices array."),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("Failed setting triangles. Some indices are referencing out of bounds vertices. "
                            "IndexCount: 3, VertexCount: 4"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("Failed setting triangles. The number of supplied triangle indices must be a multiple "
                            "of 3."),
                  std::string::npos)
            << text;
    }
    mesh->GetUVs(0, uv.data(), 2);
    EXPECT_EQ(uv, (std::vector<float>{0, 0, 1, 0, 1, 1, 0, 1}));
    EXPECT_EQ(IndexBufferValues(*mesh), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));

    // A damaged list is refused before its storage is read.
    EXPECT_STREQ(ScriptingStringToStdString(reinterpret_cast<MonoString*>(Call("DamagedList", mesh))).c_str(),
                 "ArgumentException:The list's count (1048576) does not fit its storage");
    EXPECT_EQ(IndexBufferValues(*mesh), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));

    Call("RemoveColorsThenClear", mesh);
    EXPECT_FALSE(mesh->GetVertexData().HasChannel(kShaderChannelColor));
    EXPECT_FALSE(mesh->GetVertexData().HasChannel(kShaderChannelTexCoord1));
    EXPECT_TRUE(mesh->GetVertexData().HasChannel(kShaderChannelTexCoord0)); // Clear keeps the layout
    EXPECT_EQ(mesh->GetVertexCount(), 0u);
    EXPECT_TRUE(IndexBufferValues(*mesh).empty());

    // A mesh that is not readable refuses each call by name.
    Mesh* locked = Produce<Mesh>();
    locked->SetName("Locked");
    locked->SetIsReadable(false);
    const std::pair<const char*, const char*> refusals[] = {
        {"SetVertices", "Not allowed to access vertices on mesh 'Locked'"},
        {"SetColors", "Not allowed to access colors on mesh 'Locked'"},
        {"SetUVs", "Not allowed to access uv on mesh 'Locked'"},
        {"SetTriangles", "Not allowed to call SetTriangles() on mesh 'Locked'"},
    };
    for (const auto& [method, message] : refusals) {
        ReportCapture capture;
        Call(method, locked);
        EXPECT_NE(capture.Finish().find(message), std::string::npos) << method << "\n" << capture.Finish();
    }
    EXPECT_EQ(locked->GetVertexCount(), 0u);
    EXPECT_EQ(locked->GetVertexData().GetChannelMask(), 0u);
    EXPECT_TRUE(IndexBufferValues(*locked).empty());
}

TEST_F(MeshScriptTest, OnlyListsOfTheCallsElementTypeAreRead)
{
    REQUIRE_FRESH_RUNTIME();
    Mesh* mesh = StartWithQuad();
    if (!mesh)
        return;
    const std::pair<const char*, const char*> cases[] = {
        // Its string would be read as an array of a thousand vectors.
        {"FakeListVertices", "ArgumentException:The argument is not a List"},
        // References are as wide as two floats, so only the element type tells them apart.
        {"StringListUVs", "ArgumentException:The list's elements are not of type Vector2"},
        {"NarrowUVsAsWide", "ArgumentException:The list's elements are not of type Vector4"},
        {"VectorsAsTriangles", "ArgumentException:The list's elements are not of type Int32"},
    };
    for (const auto& [method, expected] : cases) {
        EXPECT_EQ(ScriptingStringToStdString(reinterpret_cast<MonoString*>(Call(method, mesh))), expected) << method;
        std::vector<float> uv(8);
        mesh->GetUVs(0, uv.data(), 2);
        EXPECT_EQ(uv, (std::vector<float>{0, 0, 1, 0, 1, 1, 0, 1})) << method;
        EXPECT_EQ(IndexBufferValues(*mesh), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3})) << method;
        EXPECT_EQ(mesh->GetVertexCount(), 4u) << method;
    }
}

namespace {
std::string AsText(MonoObject* string)
{
    return ScriptingStringToStdString(reinterpret_cast<MonoString*>(string)).c_str();
}
} // namespace

TEST_F(MeshScriptTest, ScriptsReadVerticesNormalsTrianglesAndBlendShapeNames)
{
    REQUIRE_FRESH_RUNTIME();
    Mesh* mesh = StartWithQuad();
    if (!mesh)
        return;
    BlendShapeData& shapes = mesh->GetBlendShapeData();
    shapes.channels.resize(2);
    InitBlendShapeChannel("Open", 0, 0, shapes.channels[0]);
    InitBlendShapeChannel("Shut", 0, 0, shapes.channels[1]);
    // The quad lies in the xy plane, wound about +z.
    EXPECT_EQ(AsText(Call("ReadBack", mesh)),
              "4 vertices, 0 normals, 6 triangle indices; first normal 0 0 100; shapes Open Shut");
    ASSERT_TRUE(mesh->GetVertexData().HasChannel(kShaderChannelNormal));

    const auto name = [](MonoObject* wrapper, int index) {
        ManagedCall call(GetScriptingMethod("MeshScripts.dll", "MeshTests", "MeshCalls", "BlendShapeName"));
        call.AddObject(wrapper);
        call.AddInt(index);
        return AsText(call.Invoke(nullptr));
    };
    MonoObject* wrapper = ScriptingWrapperFor(mesh);
    EXPECT_EQ(name(wrapper, 1), "Shut");
    EXPECT_EQ(name(wrapper, 2), "ArgumentException:Blend shape index out of range.");
    EXPECT_EQ(name(wrapper, -1), "ArgumentException:Blend shape index out of range.");
    // A negative index is refused before the mesh is looked at.
    DeleteObject(mesh);
    EXPECT_EQ(name(wrapper, -1), "ArgumentException:Blend shape index out of range.");
    EXPECT_EQ(name(wrapper, 0).rfind("NullReferenceException:", 0), 0u);

    // A mesh that is not readable gives empty arrays and says why for each call.
    Mesh* locked = Produce<Mesh>();
    locked->SetName("Locked");
    const std::vector<Vector3f> points(3, Vector3f(1, 2, 3));
    locked->SetVertices(points.data(), points.size());
    locked->SetIsReadable(false);
    ReportCapture capture;
    EXPECT_EQ(AsText(Call("ReadLengths", locked)), "0 0 0");
    for (const char* message :
         {"Not allowed to access vertices on mesh 'Locked'", "Not allowed to access normals on mesh 'Locked'",
          "Not allowed to access triangles on mesh 'Locked'",
          "Not allowed to call RecalculateNormals() on mesh 'Locked'"})
        EXPECT_TRUE(capture.Contains(message)) << message << "\n" << capture.Finish();
    EXPECT_FALSE(locked->GetVertexData().HasChannel(kShaderChannelNormal));
}

// A stored block shorter than its layout holds none of the vertices its count claims: the getters give empty
// arrays, as for a mesh that is not readable, rather than arrays sized by the count alone.
TEST_F(MeshScriptTest, StoredVerticesShortOfTheirCountReadAsEmptyArrays)
{
    REQUIRE_FRESH_RUNTIME();
    StartMeshScripts();
    if (HasFatalFailure())
        return;
    Mesh* source = Produce<Mesh>();
    source->SetName("Short");
    const std::vector<Vector3f> points(4, Vector3f(1, 2, 3));
    source->SetVertices(points.data(), points.size());
    source->SetNormals(points.data(), points.size());
    const uint32_t channels = source->GetVertexData().GetChannelMask();
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(*source, stored));
    // The stored count follows the channel mask: it claims a million vertices over the four the block holds.
    const uint32_t written[] = {channels, 4};
    uint8_t* at = std::search(stored.begin(), stored.end(), reinterpret_cast<const uint8_t*>(written),
                              reinterpret_cast<const uint8_t*>(written) + sizeof(written));
    ASSERT_NE(at, stored.end());
    const uint32_t claimed = 1u << 20;
    std::memcpy(at + sizeof(uint32_t), &claimed, sizeof(claimed));
    Mesh* mesh = Produce<Mesh>();
    ASSERT_TRUE(ReadObjectFromBuffer(*mesh, stored));
    ASSERT_EQ(mesh->GetVertexCount(), 1u << 20);
    ASSERT_EQ(mesh->GetVertexData().GetChannelMask(), channels);
    ASSERT_FALSE(mesh->GetVertexData().IsDataReadable());
    ASSERT_TRUE(mesh->IsReadable());

    ReportCapture capture;
    const std::string lengths = AsText(Call("ReadLengths", mesh));
    capture.Finish();
    EXPECT_EQ(lengths, "0 0 0");
    EXPECT_TRUE(capture.Contains("Mesh 'Short' has no vertex positions in memory to recalculate normals from"))
        << capture.Finish();
}

// The array forms, sub-meshes, bounds and blend-shape frames as scripts use them on the quad.
TEST_F(MeshScriptTest, ScriptsEditChannelsSubMeshesAndBlendShapeFrames)
{
    REQUIRE_FRESH_RUNTIME();
    Mesh* mesh = StartWithQuad();
    if (!mesh)
        return;
    {
        ReportCapture capture;
        // uv2 is the quad's four-component set, read by the list form with its w; uv3 is missing and reads empty
        // without a word; the list of a missing set comes back empty; null removes uv.
        EXPECT_EQ(AsText(Call("ArrayChannels", mesh)), "100 -100 50 4 100 uv2 4 4 -300 uv3 0 0 uv 0 bounds 100");
        EXPECT_EQ(capture.Finish(), "");
    }
    EXPECT_FALSE(mesh->GetVertexData().HasChannel(kShaderChannelTexCoord0));
    EXPECT_TRUE(mesh->GetVertexData().HasChannel(kShaderChannelTangent));
    {
        ReportCapture capture;
        // Three sub-meshes, then triangles: one; lines by SetIndices read as indices, not as triangles.
        EXPECT_EQ(AsText(Call("SubMeshes", mesh)), "3 1 3 4 0 0 0");
        for (const char* message : {"Failed getting triangles. Submesh topology is lines or points.",
                                    "Failed getting topology. Submesh index is out of bounds.",
                                    "Failed getting indices. Submesh index is out of bounds."})
            EXPECT_TRUE(capture.Contains(message)) << message << "\n" << capture.Finish();
    }
    EXPECT_EQ(mesh->GetSubMeshCount(), 1);

    EXPECT_EQ(AsText(Call("BlendShapeFrames", mesh)),
              "ok|"
              "ArgumentException:Blend shape frame weight must be greather than previous frame weight|"
              "ArgumentException:Blend shape frame weight must be greather than previous frame weight|"
              "ok|ok|"
              "ArgumentException:Blend shape name already exists|"
              "ArgumentException:AddBlendShape() input arrays size must match mesh vertex count|"
              "2 1 -1 2 2000|"
              "ArgumentException:Blend shape frame index out of range.|"
              // Normals were not given, so the frame has none: the output is zeroed.
              "100 200 0 300|"
              "ArgumentException:GetBlendShapeFrameVertices() output arrays size must match mesh vertex count|0");

    // A negative count is refused before the mesh is looked at, so even a destroyed one reports it.
    MonoObject* wrapper = ScriptingWrapperFor(mesh);
    DeleteObject(mesh);
    ReportCapture capture;
    ManagedCall call(GetScriptingMethod("MeshScripts.dll", "MeshTests", "MeshCalls", "NegativeSubMeshCount"));
    call.AddObject(wrapper);
    EXPECT_EQ(AsText(call.Invoke(nullptr)), "ok");
    EXPECT_TRUE(capture.Contains("subMeshCount can't be set to negative value")) << capture.Finish();
}

// The frames stored by the blend-shape rules: only vertices that move, the weights, the shapes' runs of frames.
TEST_F(MeshScriptTest, AddedFramesKeepOnlyMovingVerticesInTheLastShapesRun)
{
    BlendShapeData data;
    const Vector3f deltas[] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 0.000001f}};
    ASSERT_EQ(AddBlendShapeFrame(data, "A", 1, deltas, nullptr, nullptr, 3), BlendShapeFrameResult::kAdded);
    ASSERT_EQ(AddBlendShapeFrame(data, "A", 2, deltas, deltas, nullptr, 3), BlendShapeFrameResult::kAdded);
    ASSERT_EQ(AddBlendShapeFrame(data, "B", 1, deltas, nullptr, nullptr, 3), BlendShapeFrameResult::kAdded);
    ASSERT_EQ(data.channels.size(), 2u);
    EXPECT_EQ(data.channels[1].frameIndex, 2);
    EXPECT_EQ(data.channels[1].frameCount, 1);
    EXPECT_EQ(data.fullWeights.size(), 3u);
    ASSERT_EQ(data.shapes.size(), 3u);
    EXPECT_EQ(data.shapes[1].firstVertex, 1u);
    EXPECT_EQ(data.shapes[1].vertexCount, 1u);
    EXPECT_TRUE(data.shapes[1].hasNormals);
    EXPECT_EQ(data.vertices.size(), 3u);
    // Stored channels whose frames run past the lists leave no end to append at: nothing changes.
    data.channels[1].frameCount = 40;
    EXPECT_EQ(AddBlendShapeFrame(data, "C", 1, deltas, nullptr, nullptr, 3),
              BlendShapeFrameResult::kFramesInconsistent);
    EXPECT_EQ(data.channels.size(), 2u);
    EXPECT_EQ(data.vertices.size(), 3u);
}

// A mesh that may not be read: every getter gives an empty array and one message per call; marking it dynamic or
// uploading it does nothing and says nothing.
TEST_F(MeshScriptTest, AnUnreadableMeshRefusesEveryGetterOnceAndUploadsSilently)
{
    REQUIRE_FRESH_RUNTIME();
    StartMeshScripts();
    if (HasFatalFailure())
        return;
    Mesh* locked = Produce<Mesh>();
    locked->SetName("X");
    const std::vector<Vector3f> points(3, Vector3f(1, 2, 3));
    locked->SetVertices(points.data(), points.size());
    locked->SetIsReadable(false);
    {
        ReportCapture capture;
        EXPECT_EQ(AsText(Call("LockedGetters", locked)), "0 0 0 0 0 0 0 0 0 0");
        const std::string& text = capture.Finish();
        const std::pair<const char*, size_t> messages[] = {
            {"Not allowed to access vertices on mesh 'X'", 1}, {"Not allowed to access normals on mesh 'X'", 1},
            {"Not allowed to access tangents on mesh 'X'", 1}, {"Not allowed to access uv on mesh 'X'", 2},
            {"Not allowed to access colors on mesh 'X'", 2},   {"Not allowed to access triangles on mesh 'X'", 1},
            {"Not allowed to call GetTriangles() on mesh 'X'", 1},
            {"Not allowed to call GetIndices() on mesh 'X'", 1},
        };
        for (const auto& [message, times] : messages) {
            size_t count = 0;
            for (size_t at = text.find(message); at != std::string::npos; at = text.find(message, at + 1))
                ++count;
            EXPECT_EQ(count, times) << message << "\n" << text;
        }
    }
    ReportCapture capture;
    Call("LockedUpload", locked);
    EXPECT_EQ(capture.Finish(), "");
    EXPECT_EQ(locked->GetChangeFlags() & kMeshDynamic, 0u);
}

// Static batching: one combined vertex set, one sub-mesh per input rebased by its offset; the result may no longer
// be read by scripts and keeps only its indices in memory.
TEST_F(MeshScriptTest, StaticBatchingCombinesIntoAnUnreadableMesh)
{
    REQUIRE_FRESH_RUNTIME();
    Mesh* quad = StartWithQuad();
    if (!quad)
        return;
    Mesh* batch = dynamic_cast<Mesh*>(ScriptingObjectGetCachedPtr(Call("StaticBatch", quad)));
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->GetName(), std::string("Batch"));
    EXPECT_EQ(batch->GetVertexCount(), 8u);
    ASSERT_EQ(batch->GetSubMeshCount(), 2);
    EXPECT_FALSE(batch->IsReadable());
    EXPECT_TRUE(batch->GetKeepIndices());
    // Its vertices now live on the device only; the bounds show where the second quad went.
    EXPECT_FALSE(batch->GetVertexData().IsDataReadable());
    dynamic_array<int32_t> second(kMemTempAlloc);
    batch->GetSubMeshTriangles(second, 1);
    EXPECT_EQ(std::vector<int32_t>(second.begin(), second.end()), (std::vector<int32_t>{4, 5, 6, 4, 6, 7}));
    EXPECT_EQ(batch->GetBounds().GetMax(), Vector3f(12, 1, 0));
}

// Frustum planes and box tests; 32 planes are each tested, the last one included.
TEST_F(MeshScriptTest, GeometryUtilityExtractsAndTestsPlanes)
{
    REQUIRE_FRESH_RUNTIME();
    StartMeshScripts();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(AsText(Call("Planes")), "6 True False False");
}
