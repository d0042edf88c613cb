#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/GLES/Tests/Buffers/BuffersFixture.h"

#include <array>
#include <numeric>

namespace {
std::vector<uint8_t> Sequence(size_t count, uint8_t first)
{
    std::vector<uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

int64_t Address(const void* pointer)
{
    return int64_t(reinterpret_cast<intptr_t>(pointer));
}

TEST_F(GLBuffersTest, UsageKindsMapToTheirTargets)
{
    struct Case
    {
        bool mali;
        bool bufferCopy;
        int usage;
        std::optional<int> target;
    };
    const Case cases[] = {
        {true, true, 0, kGLBufferArray},        {true, true, 2, kGLBufferArray},
        {true, true, 4, kGLBufferElementArray}, {true, true, 6, kGLBufferElementArray},
        {true, true, 3, kGLBufferCopyWrite},    {true, true, 8, kGLBufferCopyWrite},
        {true, false, 10, kGLBufferArray},      {false, true, 1, kGLBufferCopyWrite},
        {false, true, 5, kGLBufferCopyWrite},   {false, false, 5, kGLBufferElementArray},
        {false, false, 7, kGLBufferArray},      {false, true, 11, std::nullopt},
        {false, true, -1, std::nullopt},
    };
    GpuCapsGLES& caps = GetGpuCapsGLES();
    for (const Case& c : cases) {
        caps.isMaliGPU = c.mali;
        caps.hasBufferCopy = c.bufferCopy;
        EXPECT_EQ(c.target, GetBufferTargetForUsage(c.usage)) << c.usage << " mali " << c.mali;
    }
}

TEST_F(GLBuffersTest, AnInvalidUsageIsReportedAndTheBufferSendsNothing)
{
    ReportCapture capture;
    GLCallRecorder recorder(api.gl);
    DataBufferGLES buffer(pool, 64, 11, true);
    const std::vector<uint8_t> bytes = Sequence(64, 1);
    buffer.Upload(0, 64, bytes.data());
    EXPECT_EQ(nullptr, buffer.Map(0, 64, GL_MAP_READ_BIT));
    buffer.Unmap();
    EXPECT_TRUE(recorder.Calls().empty());
    EXPECT_EQ(GLenum(GL_DYNAMIC_DRAW), buffer.GetUsageHint());
    EXPECT_TRUE(capture.Contains("ERROR: Invalid DataBufferGLES usage: 11"));
}

TEST_F(GLBuffersTest, TheFirstWholeUploadIsOneDataCallWithTheBytes)
{
    for (bool dsa : {false, true}) {
        GetGpuCapsGLES().hasDirectStateAccess = dsa;
        const std::vector<uint8_t> bytes = Sequence(64, 3);
        DataBufferGLES buffer(pool, 64, 1, false);
        GLCallRecorder recorder(api.gl);
        buffer.Upload(0, 64, bytes.data());
        const char* data = dsa ? "glNamedBufferData" : "glBufferData";
        EXPECT_EQ(1u, recorder.Count(data)) << dsa;
        for (const GLCall& call : recorder.Calls()) {
            if (std::strcmp(call.name, data) == 0) {
                EXPECT_EQ(Address(bytes.data()), call.args[2]);
            }
        }
        EXPECT_EQ(0u, recorder.Count("glBufferSubData") + recorder.Count("glNamedBufferSubData"));
        EXPECT_EQ(dsa ? 0u : 1u, recorder.Count("glBindBuffer", {GL_COPY_WRITE_BUFFER}));
        EXPECT_EQ(bytes, ReadBack(buffer));
    }
}

TEST_F(GLBuffersTest, AFirstPartialUploadAllocatesTheWholeSizeThenWritesThePart)
{
    const std::vector<uint8_t> bytes = Sequence(16, 100);
    DataBufferGLES buffer(pool, 64, 4, false);
    GLCallRecorder recorder(api.gl);
    buffer.Upload(16, 16, bytes.data());
    EXPECT_EQ((std::vector<std::string>{"glGenBuffers", "glBindBuffer", "glBufferData", "glBufferSubData"}),
              recorder.Names());
    EXPECT_EQ(1u, recorder.Count("glBufferData", {GL_COPY_WRITE_BUFFER, 64, 0}));
    EXPECT_EQ(1u, recorder.Count("glBufferSubData", {GL_COPY_WRITE_BUFFER, 16, 16}));
    EXPECT_TRUE(buffer.IsAllocated());
    const std::vector<uint8_t> read = ReadBack(buffer);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), read.begin() + 16));
}

TEST_F(GLBuffersTest, DeletingABufferUnbindsItWhereverTheCacheHoldsItFirst)
{
    DataBufferGLES other(pool, 16, 8, true);
    GLuint name = api.CreateBuffer(kGLBufferCopyWrite, 16, nullptr, GL_DYNAMIC_DRAW);
    api.BindUniformBufferBase(5, name);
    api.BindUniformBufferBase(6, other.GetGLName());
    api.BindBuffer(name, kGLBufferArray);
    GLCallRecorder recorder(api.gl);
    api.DeleteBuffer(name);
    EXPECT_EQ((std::vector<std::string>{"glBindBuffer", "glBindBufferBase", "glDeleteBuffers"}), recorder.Names());
    EXPECT_EQ(1u, recorder.Count("glBindBuffer", {GL_COPY_WRITE_BUFFER, 0}));
    EXPECT_EQ(1u, recorder.Count("glBindBufferBase", {GL_UNIFORM_BUFFER, 5, 0}));
    EXPECT_EQ(static_cast<GLuint>(-1), name);
    GLint bound = -1;
    api.gl.glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 6, &bound);
    EXPECT_EQ(GLint(other.GetGLName()), bound);
}

TEST_F(GLBuffersTest, AMappedWriteReadsBackThroughASecondMap)
{
    for (bool dsa : {false, true}) {
        GetGpuCapsGLES().hasDirectStateAccess = dsa;
        DataBufferGLES buffer(pool, 256, 9, false);
        const std::vector<uint8_t> bytes = Sequence(128, 7);
        void* written = buffer.Map(64, 128, GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT);
        ASSERT_NE(nullptr, written);
        std::memcpy(written, bytes.data(), bytes.size());
        buffer.FlushMappedRange(0, 128);
        buffer.Unmap();
        const void* read = buffer.Map(64, 128, GL_MAP_READ_BIT);
        ASSERT_NE(nullptr, read);
        EXPECT_EQ(0, std::memcmp(read, bytes.data(), bytes.size())) << dsa;
        buffer.Unmap();
    }
}

TEST_F(GLBuffersTest, EveryClearPathZeroesTheBuffer)
{
    struct Case
    {
        bool dsa, clearBuffer, mapRange;
        const char* call;
    };
    const Case cases[] = {
        {true, true, true, "glClearNamedBufferSubData"},
        {false, true, true, "glClearBufferSubData"},
        {false, false, true, "glMapBufferRange"},
    };
    for (const Case& c : cases) {
        GpuCapsGLES& caps = GetGpuCapsGLES();
        caps.hasDirectStateAccess = false;
        DataBufferGLES buffer(pool, 64, 7, false);
        const std::vector<uint8_t> bytes = Sequence(64, 1);
        buffer.Upload(0, 64, bytes.data());
        caps.hasDirectStateAccess = c.dsa;
        caps.hasClearBuffer = c.clearBuffer;
        caps.hasMapBufferRange = c.mapRange;
        GLCallRecorder recorder(api.gl);
        api.ClearBufferRange(buffer.GetGLName(), kGLBufferCopyWrite, 0, 64);
        EXPECT_EQ(1u, recorder.Count(c.call)) << c.call;
        EXPECT_EQ(std::vector<uint8_t>(64, 0), ReadBack(buffer)) << c.call;
    }
}

TEST_F(GLBuffersTest, CopyFromCopiesTheRangeIntoTheDestination)
{
    DataBufferGLES source(pool, 32, 7, false);
    DataBufferGLES destination(pool, 32, 7, true);
    const std::vector<uint8_t> bytes = Sequence(32, 50);
    source.Upload(0, 32, bytes.data());
    destination.CopyFrom(source, 8, 4, 16);
    const std::vector<uint8_t> read = ReadBack(destination);
    EXPECT_TRUE(std::equal(bytes.begin() + 8, bytes.begin() + 24, read.begin() + 4));
    EXPECT_EQ(0, read[0]);
    EXPECT_EQ(0, read[20]);
}
} // namespace
