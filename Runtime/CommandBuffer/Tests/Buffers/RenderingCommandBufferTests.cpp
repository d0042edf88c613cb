#include "Runtime/Camera/Tests/Support/ForwardLoopFixture.h"
#include "Runtime/CommandBuffer/CommandBufferLists.h"
#include "Runtime/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Lights/LightState.h"
#include "Runtime/Meshes/Mesh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {
// Releases a buffer made in a test however the test ends.
struct BufferRef
{
    RenderingCommandBuffer* buffer = new RenderingCommandBuffer();
    BufferRef() = default;
    BufferRef(const BufferRef&) = delete;
    BufferRef& operator=(const BufferRef&) = delete;
    ~BufferRef() { buffer->Release(); }
    RenderingCommandBuffer* operator->() const { return buffer; }
};

uint32_t WordAt(const RenderingCommandBuffer& buffer, size_t offset)
{
    uint32_t word = 0;
    std::memcpy(&word, buffer.GetStreamData() + offset, sizeof(word));
    return word;
}

void NotAPlugin(int)
{
}
} // namespace

// The device calls the recorded address: an address outside every loaded plug-in is refused.
TEST(RenderingCommandBufferStream, APluginEventOutsideALoadedPluginIsRefused)
{
    BufferRef buffer;
    ReportCapture capture;
    buffer->IssuePluginEvent(&NotAPlugin, 1);
    EXPECT_TRUE(capture.Contains("CommandBuffer.IssuePluginEvent: the callback is not in a loaded native plug-in"));
    EXPECT_EQ(buffer->GetSizeInBytes(), 0u);
}

TEST(RenderingCommandBufferStream, EachCommandWritesItsCodeAndFixedRecord)
{
    const RenderTargetIdentifier target;
    const RenderTargetIdentifier colors[2];
    const float color[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    Matrix4x4f matrix;
    matrix.SetIdentity();
    using Record = std::function<void(RenderingCommandBuffer&)>;
    const struct
    {
        uint32_t code;
        size_t recordBytes;
        Record record;
    } rows[] = {
        {0, 12, [](RenderingCommandBuffer& b) { b.DrawRenderer(1, 2, 0, -1); }},
        {1, 80, [&](RenderingCommandBuffer& b) { b.DrawMesh(matrix, 1, 2, 0, -1, nullptr); }},
        {2, 88, [&](RenderingCommandBuffer& b) { b.DrawProcedural(matrix, 2, 0, 0, 3, 1, nullptr); }},
        {3, 88, [&](RenderingCommandBuffer& b) { b.DrawProceduralIndirect(matrix, 2, 0, 0, 7, 0, nullptr); }},
        {4, 20, [&](RenderingCommandBuffer& b) { b.SetRenderTarget(target, 0, -1); }},
        {5, 120, [&](RenderingCommandBuffer& b) { b.SetRenderTargets(2, colors, target, 0, -1); }},
        {6, 32, [&](RenderingCommandBuffer& b) { b.Blit(target, target, 0, 0); }},
        {7, 28, [&](RenderingCommandBuffer& b) { b.ClearRenderTarget(1, color, 1.0f, 0); }},
        {8, 32, [](RenderingCommandBuffer& b) { b.GetTemporaryRT(5, 64, 64, 0, 2, 1, 0, 1); }},
        {9, 4, [](RenderingCommandBuffer& b) { b.ReleaseTemporaryRT(5); }},
        {10, 8, [](RenderingCommandBuffer& b) { b.SetGlobalFloat(5, 2.0f); }},
        {11, 20, [](RenderingCommandBuffer& b) { b.SetGlobalVector(5, Vector4f(1, 2, 3, 4)); }},
        {12, 68, [&](RenderingCommandBuffer& b) { b.SetGlobalMatrix(5, matrix); }},
        {13, 16, [&](RenderingCommandBuffer& b) { b.SetGlobalTexture(5, target); }},
        {14, 16, [&](RenderingCommandBuffer& b) { b.SetShadowSamplingMode(target, 1); }},
        {15, 12,
         [](RenderingCommandBuffer& b) {
             const uint32_t record[3] = {0, 0, 3};
             b.AppendRaw(kRenderCommandIssuePluginEvent, record, sizeof(record));
         }},
    };
    for (const auto& row : rows) {
        BufferRef buffer;
        row.record(*buffer.buffer);
        EXPECT_EQ(buffer->GetSizeInBytes(), 4 + row.recordBytes) << "code " << row.code;
        EXPECT_EQ(WordAt(*buffer.buffer, 0), row.code);
        EXPECT_EQ(RenderingCommandBuffer::GetRecordSize(row.code), row.recordBytes);
        // The next command follows at once: every record is a whole number of words.
        row.record(*buffer.buffer);
        EXPECT_EQ(WordAt(*buffer.buffer, 4 + row.recordBytes), row.code);
    }
}

// A block grows by the larger of the step and the append's rounded length, and always holds the append.
TEST(RenderingCommandBufferStream, GrowthTakesTheLargerOfTheStepAndTheAppend)
{
    constexpr size_t kFirst = RenderingCommandBuffer::kInitialCapacity;
    constexpr size_t kStep = RenderingCommandBuffer::kGrowthStep;
    const struct
    {
        size_t recordBytes; // the code word adds 4
        size_t capacity;
    } rows[] = {
        {kFirst - 4, kFirst},                     // fills the first block exactly
        {kFirst, kFirst + kStep},                 // 260 bytes: one step
        {kFirst + kStep, 2 * kFirst + kStep + 4}, // past a step: grows by the append itself
    };
    for (const auto& row : rows) {
        BufferRef buffer;
        std::vector<uint8_t> record(row.recordBytes, 0xAB);
        buffer->AppendRaw(kRenderCommandSetGlobalFloat, record.data(), record.size());
        EXPECT_EQ(buffer->GetSizeInBytes(), 4 + row.recordBytes) << row.recordBytes;
        EXPECT_EQ(buffer->GetCapacity(), row.capacity) << row.recordBytes;
    }
}

TEST(RenderingCommandBufferStream, SheetsFollowTheirRecordAndTheStreamGrowsPastItsFirstBlock)
{
    BufferRef buffer;
    EXPECT_EQ(buffer->GetName(), "Unnamed command buffer");
    ShaderPropertySheet sheet(kMemShader);
    sheet.SetFloat(FastPropertyName::FromIndex(3), 1.5f);
    const size_t sheetBytes = sheet.GetFlattenedSize();
    Matrix4x4f matrix;
    matrix.SetIdentity();
    buffer->DrawMesh(matrix, 1, 2, 0, 0, &sheet);
    const size_t first = 4 + 80 + ((sheetBytes + 3) & ~size_t(3));
    EXPECT_EQ(buffer->GetSizeInBytes(), first);
    buffer->SetGlobalFloat(1, 1.0f);
    EXPECT_EQ(WordAt(*buffer.buffer, first), 10u);
    // Well past the first 256 bytes: the block grows by whole steps and keeps what it held.
    for (int i = 0; i < 200; ++i)
        buffer->SetGlobalFloat(1, float(i));
    EXPECT_GE(buffer->GetCapacity(), RenderingCommandBuffer::kInitialCapacity + RenderingCommandBuffer::kGrowthStep);
    EXPECT_EQ(WordAt(*buffer.buffer, 0), 1u);
    buffer->Clear();
    EXPECT_EQ(buffer->GetSizeInBytes(), 0u);
}

// A camera fixture with a material of three passes, one of two, and a one-triangle mesh.
class CommandBufferExecutionTest : public ForwardSceneTest
{
protected:
    void SetUp() override
    {
        ForwardSceneTest::SetUp();
        m_ThreePasses = MakeMaterial(MakeLitShader({{"ALWAYS", "ALWAYS", "ALWAYS"}}));
        m_TwoPasses = MakeMaterial(MakeLitShader({{"ALWAYS", "ALWAYS"}}));
        m_Mesh = Produce<Mesh>();
        const Vector3f vertices[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
        m_Mesh->SetVertices(vertices, 3);
        const int32_t triangle[3] = {0, 1, 2};
        m_Mesh->SetIndices(triangle, 3, 0, 0);
        m_Identity.SetIdentity();
        ClearReportedMessagesOnce();
        m_Device.ClearCalls();
    }
    void RegisterExtraClasses() override
    {
        ForwardSceneTest::RegisterExtraClasses();
        RegisterMeshClassCallbacks();
    }

    int Draws() const { return m_Device.CountCalls("DrawBufferRanges"); }
    void Run(RenderingCommandBuffer& buffer) { buffer.Execute(*GetShaderPassContext()); }

    Material* m_ThreePasses = nullptr;
    Material* m_TwoPasses = nullptr;
    Mesh* m_Mesh = nullptr;
    Matrix4x4f m_Identity;
};

TEST_F(CommandBufferExecutionTest, AnEmptyBufferTouchesNothing)
{
    BufferRef buffer;
    Run(*buffer.buffer);
    EXPECT_TRUE(m_Device.GetCalls().empty());
}

TEST_F(CommandBufferExecutionTest, DrawsLeaveTheTargetAndASetTargetIsUndone)
{
    RenderTexture::SetActive(m_Target);
    m_Device.ClearCalls();
    BufferRef draws;
    draws->DrawMesh(m_Identity, m_Mesh->GetInstanceID(), m_ThreePasses->GetInstanceID(), 0, 0, nullptr);
    Run(*draws.buffer);
    EXPECT_EQ(Draws(), 1);
    EXPECT_EQ(m_Device.CountCalls("SetRenderTargets"), 0);

    RenderTexture* other = MakeRenderTexture(32, 32);
    BufferRef target;
    target->SetRenderTarget({other->GetInstanceID(), kRenderTargetByName, -1}, 0, -1);
    Run(*target.buffer);
    EXPECT_EQ(m_Device.CountCalls("SetRenderTargets"), 2);
    EXPECT_EQ(RenderTexture::GetActive(), m_Target);
}

TEST_F(CommandBufferExecutionTest, PassIndicesDrawEveryPassOneOrNoneReportedOnce)
{
    const struct
    {
        Material* material;
        int pass;
        int draws;
        bool reported;
    } rows[] = {
        {m_ThreePasses, -1, 3, false},
        {m_ThreePasses, 2, 1, false},
        {m_TwoPasses, 5, 0, true},
        {m_TwoPasses, -2, 0, true},
    };
    for (const auto& row : rows) {
        ClearReportedMessagesOnce();
        BufferRef buffer;
        buffer->DrawMesh(m_Identity, m_Mesh->GetInstanceID(), row.material->GetInstanceID(), 0, row.pass, nullptr);
        m_Device.ClearCalls();
        ReportCapture capture;
        for (int run = 0; run < 3; ++run)
            Run(*buffer.buffer);
        const std::string message =
            "RenderingCommandBuffer: invalid pass index " + std::to_string(row.pass) + " in DrawMesh";
        const std::string& text = capture.Finish();
        EXPECT_EQ(Draws(), row.draws * 3) << "pass " << row.pass;
        // The per-draw sheet goes to the device before each draw.
        EXPECT_EQ(m_Device.CountCalls("SetPerDrawProperties"), row.draws * 3);
        const size_t first = text.find(message);
        EXPECT_EQ(first != std::string::npos, row.reported) << text;
        if (first != std::string::npos) {
            EXPECT_EQ(text.find(message, first + 1), std::string::npos) << "reported once over all runs";
        }
    }
}

// Each draw hands the device the values recorded with it before every pass it draws (later changes to the source
// sheet stay out); a draw recorded without values hands an empty sheet, so nothing carries over from the one before.
TEST_F(CommandBufferExecutionTest, EachDrawGetsTheValuesRecordedWithIt)
{
    const FastPropertyName glow("_Glow");
    ShaderPropertySheet sheet(kMemShader);
    sheet.SetFloat(glow, 2.0f);
    BufferRef buffer;
    buffer->DrawMesh(m_Identity, m_Mesh->GetInstanceID(), m_TwoPasses->GetInstanceID(), 0, -1, &sheet);
    sheet.SetFloat(glow, 5.0f);
    buffer->DrawMesh(m_Identity, m_Mesh->GetInstanceID(), m_TwoPasses->GetInstanceID(), 0, 0, nullptr);
    buffer->DrawProcedural(m_Identity, m_TwoPasses->GetInstanceID(), 1, 0, 3, 1, &sheet);
    buffer->DrawProceduralIndirect(m_Identity, m_TwoPasses->GetInstanceID(), 0, 0, 0, 0, nullptr);

    m_Device.onPerDrawProperties = [this, glow](const ShaderPropertySheet& values) {
        const int index = values.FindProperty(glow, kShaderPropFloat);
        m_Device.Note(index < 0 ? "values none" : "values " + std::to_string(int(values.GetFloatAt(index))));
    };
    struct HookReset
    {
        RecordingGfxDevice& device;
        ~HookReset() { device.onPerDrawProperties = nullptr; }
    } reset{m_Device};
    m_Device.ClearCalls();
    Run(*buffer.buffer);
    std::vector<std::string> seen;
    for (const std::string& call : m_Device.GetCalls())
        if (call.rfind("values", 0) == 0 || call.rfind("DrawBufferRanges", 0) == 0)
            seen.push_back(call.substr(0, call.find(' ', 7)));
    const std::vector<std::string> expected = {"values 2",    "DrawBufferRanges", "values 2", "DrawBufferRanges",
                                               "values none", "DrawBufferRanges", "values 5", "values none"};
    EXPECT_EQ(seen, expected);
}

TEST_F(CommandBufferExecutionTest, UnknownCodeStopsTheWalkReportedOnce)
{
    BufferRef buffer;
    buffer->SetName("Marker");
    const FastPropertyName name("_CommandBufferProbe");
    buffer->SetGlobalFloat(name.GetIndex(), 1.0f);
    const uint32_t junk[2] = {7, 7};
    buffer->AppendRaw(99, junk, sizeof(junk));
    buffer->SetGlobalFloat(name.GetIndex(), 2.0f);
    ReportCapture capture;
    Run(*buffer.buffer);
    Run(*buffer.buffer);
    const std::string message = "Unknown RenderingCommandBuffer command: 99 (previous command: 10) in Marker";
    const std::string& text = capture.Finish();
    const size_t first = text.find(message);
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(message, first + 1), std::string::npos);
    ShaderPropertySheet& globals = GetShaderPassContext()->globalProperties;
    EXPECT_EQ(globals.GetFloatAt(globals.FindProperty(name, kShaderPropFloat)), 1.0f);
}

TEST_F(CommandBufferExecutionTest, ACutRecordEndsTheWalk)
{
    BufferRef buffer;
    const FastPropertyName name("_CommandBufferCut");
    GetShaderPassContext()->globalProperties.SetFloat(name, 5.0f);
    // The code of a float command with only its name word behind it.
    const int32_t nameOnly = name.GetIndex();
    buffer->AppendRaw(kRenderCommandSetGlobalFloat, &nameOnly, sizeof(nameOnly));
    Run(*buffer.buffer);
    ShaderPropertySheet& globals = GetShaderPassContext()->globalProperties;
    EXPECT_EQ(globals.GetFloatAt(globals.FindProperty(name, kShaderPropFloat)), 5.0f);
}

TEST_F(CommandBufferExecutionTest, TemporaryTexturesComeFromThePoolAndGoBack)
{
    TemporaryRenderTexturePool& pool = *GetTemporaryRenderTexturePool();
    const FastPropertyName name("_CommandBufferTemp");
    BufferRef released;
    released->GetTemporaryRT(name.GetIndex(), 16, 16, 0, 0, 1, 0, 1);
    released->ReleaseTemporaryRT(name.GetIndex());
    Run(*released.buffer);
    EXPECT_EQ(released->GetTemporaryTextureCount(), 0u);
    const int pooled = pool.GetPooledCount();
    EXPECT_GE(pooled, 1);

    // Kept until the owner gives it back; the same pooled texture serves again meanwhile released.
    BufferRef kept;
    kept->GetTemporaryRT(name.GetIndex(), 16, 16, 0, 0, 1, 0, 1);
    Run(*kept.buffer);
    EXPECT_EQ(kept->GetTemporaryTextureCount(), 1u);
    EXPECT_EQ(pool.GetPooledCount(), pooled);
    kept->ReleaseTemporaryTextures();
    EXPECT_EQ(kept->GetTemporaryTextureCount(), 0u);
}

TEST_F(CommandBufferExecutionTest, AGlobalTextureNamingAMissingTemporaryIsReportedAndLeavesTheGlobal)
{
    const FastPropertyName global("_CommandBufferGlobal");
    const FastPropertyName missing("_NeverObtained");
    ShaderPropertySheet& globals = GetShaderPassContext()->globalProperties;
    globals.SetFloat(global, 0.0f);
    BufferRef buffer;
    buffer->SetName("Globals");
    buffer->SetGlobalTexture(global.GetIndex(), {0, kRenderTargetByName, missing.GetIndex()});
    const int before = globals.GetPropertyCount();
    ReportCapture capture;
    Run(*buffer.buffer);
    EXPECT_TRUE(capture.Contains(
        "CommandBuffer: temporary render texture _NeverObtained not found while executing Globals (SetGlobalTexture)"))
        << capture.Finish();
    EXPECT_EQ(globals.FindProperty(global, kShaderPropTexture), -1);
    EXPECT_EQ(globals.GetPropertyCount(), before);
}

TEST_F(CommandBufferExecutionTest, ABufferAddedTwiceRunsTwiceAndOneRemovalTakesBoth)
{
    BufferRef buffer;
    const float black[4] = {0, 0, 0, 1};
    buffer->ClearRenderTarget(1, black, 1.0f, 0);
    CommandBufferLists lists(kCameraCommandBufferEventCount);
    lists.Add(11, buffer.buffer);
    lists.Add(11, buffer.buffer);
    EXPECT_EQ(buffer->GetRefCount(), 3);
    lists.Execute(11, *GetShaderPassContext());
    lists.Execute(10, *GetShaderPassContext());
    EXPECT_EQ(m_Device.CountCalls("Clear"), 2);
    lists.Remove(11, buffer.buffer);
    EXPECT_EQ(lists.Count(), 0);
    EXPECT_EQ(buffer->GetRefCount(), 1);
    ReportCapture capture;
    lists.Add(3, nullptr);
    // Events outside the lists come from scripts: refused, nothing touched.
    lists.Add(kCameraCommandBufferEventCount, buffer.buffer);
    lists.Add(-1, buffer.buffer);
    EXPECT_TRUE(capture.Contains("A null command buffer was passed to Camera.AddCommandBuffer"));
    EXPECT_EQ(lists.Count(), 0);
    EXPECT_EQ(buffer->GetRefCount(), 1);
}

TEST_F(CommandBufferExecutionTest, ACopiedLightStateOwnsCopiesOfItsBuffers)
{
    BufferRef buffer;
    buffer->SetGlobalFloat(1, 1.0f);
    LightState* state = LightState::Create();
    state->commandBuffers.Add(0, buffer.buffer);
    LightState* copy = LightState::CreateCopy(*state);
    const RenderingCommandBuffer* copied = (*copy->commandBuffers.Get(0))[0];
    EXPECT_NE(copied, buffer.buffer);
    EXPECT_EQ(copied->GetRefCount(), 1);
    buffer->SetGlobalFloat(1, 2.0f);
    EXPECT_EQ(copied->GetSizeInBytes(), 12u);
    EXPECT_EQ(buffer->GetSizeInBytes(), 24u);
    state->ClearCommandBuffers();
    EXPECT_EQ(buffer->GetRefCount(), 1);
    copy->Release();
    state->Release();
}

// Seeds of fuzz/CommandBufferFuzz (with ORBEL_WRITE_FUZZ_SEEDS): a raw stream made of recorded commands (flag 1,
// then per command its code word, its length in two bytes and its bytes), and a recording chosen by input bytes.
TEST_F(CommandBufferExecutionTest, WritesTheFuzzSeeds)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "ORBEL_WRITE_FUZZ_SEEDS names no folder";
    ShaderPropertySheet sheet(kMemShader);
    sheet.SetFloat(FastPropertyName("_FuzzA"), 1.0f);
    const FastPropertyName temporary("_FuzzA");
    using Record = std::function<void(RenderingCommandBuffer&)>;
    const Record commands[] = {
        [&](RenderingCommandBuffer& b) { b.GetTemporaryRT(temporary.GetIndex(), 16, 16, 0, 1, 1, 0, 1); },
        [&](RenderingCommandBuffer& b) {
            b.SetRenderTarget({0, kRenderTargetByName, temporary.GetIndex()}, 0, -1);
        },
        [&](RenderingCommandBuffer& b) { b.DrawMesh(m_Identity, 1, 2, 0, -1, &sheet); },
        [&](RenderingCommandBuffer& b) {
            b.SetGlobalTexture(temporary.GetIndex(), {0, 2, -1});
        },
        [&](RenderingCommandBuffer& b) { b.ReleaseTemporaryRT(temporary.GetIndex()); },
    };
    std::vector<uint8_t> raw = {0, 1};
    for (const Record& command : commands) {
        BufferRef buffer;
        command(*buffer.buffer);
        const uint8_t* bytes = buffer->GetStreamData();
        const size_t length = buffer->GetSizeInBytes() - 4;
        raw.insert(raw.end(), bytes, bytes + 4);
        raw.push_back(uint8_t(length >> 8));
        raw.push_back(uint8_t(length & 0xFF));
        raw.insert(raw.end(), bytes + 4, bytes + 4 + length);
    }
    WriteFuzzSeed(folder, "recorded-stream", raw);
    // Flag 0, then choices two bytes each: a mesh draw of every pass, a temporary got and set as a target.
    const std::vector<uint8_t> recording = {0, 0, 0, 2, 0, 1, 0, 1,  0, 2,  0, 0, 0, 0, 0, 1,
                                            0, 4, 0, 8, 0, 0, 0, 16, 0, 16, 0, 1, 0, 1, 0, 1};
    WriteFuzzSeed(folder, "recording", recording);
}
