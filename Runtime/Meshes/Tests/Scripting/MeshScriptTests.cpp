#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Scripting/MeshScriptBindings.h"
#include "Runtime/Meshes/Tests/Support/MeshFixture.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"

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

    const auto name = [this](MonoObject* wrapper, int index) {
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
    EXPECT_EQ(AsText(Call("ReadLocked", locked)), "0 0 0");
    for (const char* message :
         {"Not allowed to access vertices on mesh 'Locked'", "Not allowed to access normals on mesh 'Locked'",
          "Not allowed to access triangles on mesh 'Locked'",
          "Not allowed to call RecalculateNormals() on mesh 'Locked'"})
        EXPECT_TRUE(capture.Contains(message)) << message << "\n" << capture.Finish();
    EXPECT_FALSE(locked->GetVertexData().HasChannel(kShaderChannelNormal));
}
