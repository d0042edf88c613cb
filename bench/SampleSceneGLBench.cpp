// A frame of the sample scene on the OpenGL core device (SDL's offscreen driver, hidden main window) with 1,000
// and 10,000 mesh renderers (copies of one of its blocks), against a plain GL loop that clears and draws the same
// cube at the same places through the same camera, with one program and one matrix upload per draw. Both end with
// glFinish. The engine's frame also runs the player loop's other steps, the sample's script and a second, additive
// pass per object for the point light. The time ratios are printed after the runs.
#include <benchmark/benchmark.h>

#include "bench/BenchTimings.h"

#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/Tests/Support/SampleOnGLCore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
GameObject* g_Block = nullptr;
int g_Renderers = 4; // the lawn and three blocks

GfxDeviceGLES& Device()
{
    return *static_cast<GfxDeviceGLES*>(GetGfxDevice());
}

constexpr int kMostRenderers = 10000;

// Where the copies stand, scattered in front of the camera; the plain loop draws its cubes at the same places.
const std::vector<Vector3f>& Positions()
{
    static const std::vector<Vector3f> s_Positions = [] {
        XorShiftRandom random(59);
        std::vector<Vector3f> positions;
        for (int i = 0; i < kMostRenderers; ++i)
            positions.emplace_back(random.RangeFloat(-8, 8), random.RangeFloat(0, 3), random.RangeFloat(-4, 8));
        return positions;
    }();
    return s_Positions;
}

// Copies of the block until the scene has the count.
void GrowTo(int renderers)
{
    for (; g_Renderers < renderers; ++g_Renderers)
        InstantiateObject(g_Block, Positions()[size_t(g_Renderers - 4)], Quaternionf::Identity());
}

// The sample camera's view and projection (at (0, 4, -10), turned down about X, 60 degrees, near 0.3, far 1000),
// column-major, for GL's clip space.
void CameraViewProjection(float aspect, float out[16])
{
    const double angle = 2.0 * std::asin(0.1890954429898913);
    const double c = std::cos(angle), s = std::sin(angle);
    // World to camera: the camera looks down +Z and GL's eye space down -Z, so the third row is negated.
    const double view[4][4] = {{1, 0, 0, 0}, {0, c, s, -(4 * c - 10 * s)}, {0, s, -c, -(4 * s + 10 * c)}, {0, 0, 0, 1}};
    const double f = 1.0 / std::tan(30.0 * 3.14159265358979323846 / 180.0), n = 0.3, far = 1000.0;
    const double projection[4][4] = {{f / aspect, 0, 0, 0},
                                     {0, f, 0, 0},
                                     {0, 0, (far + n) / (n - far), 2 * far * n / (n - far)},
                                     {0, 0, -1, 0}};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += projection[row][k] * view[k][column];
            out[column * 4 + row] = float(sum);
        }
}

void EngineFrame(benchmark::State& state)
{
    GrowTo(static_cast<int>(state.range(0)));
    PlayerLoop(false);
    for (auto _ : state) {
        PlayerLoop(false);
        Device().GetApi().gl.glFinish();
    }
}

constexpr char kVertex[] = "#version 330\n"
                           "uniform mat4 mvp;\n"
                           "in vec3 position;\n"
                           "in vec3 normal;\n"
                           "out float lit;\n"
                           "void main() { lit = max(0.0, normal.y); gl_Position = mvp * vec4(position, 1.0); }\n";
constexpr char kFragment[] = "#version 330\n"
                             "in float lit;\n"
                             "out vec4 colour;\n"
                             "void main() { colour = vec4(vec3(lit), 1.0); }\n";

struct PlainScene
{
    GLuint program = 0, vertexArray = 0, buffers[2] = {};
    GLint mvp = -1;
    std::vector<float> matrices;
};
PlainScene g_Plain;

bool MakePlainScene(int count)
{
    const GLEntryPoints& gl = Device().GetApi().gl;
    PlainScene& scene = g_Plain;
    if (scene.program == 0) {
        scene.program = gl.glCreateProgram();
        for (const auto& [type, text] : {std::pair{GLenum(GL_VERTEX_SHADER), kVertex}, {GL_FRAGMENT_SHADER, kFragment}}) {
            const GLuint shader = gl.glCreateShader(type);
            gl.glShaderSource(shader, 1, &text, nullptr);
            gl.glCompileShader(shader);
            gl.glAttachShader(scene.program, shader);
            gl.glDeleteShader(shader);
        }
        gl.glBindAttribLocation(scene.program, 0, "position");
        gl.glBindAttribLocation(scene.program, 1, "normal");
        gl.glLinkProgram(scene.program);
        scene.mvp = gl.glGetUniformLocation(scene.program, "mvp");
        // A unit cube: four vertices with their normal per face, two triangles per face.
        std::vector<float> vertices;
        std::vector<uint16_t> indices;
        for (int axis = 0; axis < 3; ++axis)
            for (float side : {-0.5f, 0.5f}) {
                const uint16_t first = static_cast<uint16_t>(vertices.size() / 6);
                for (int corner = 0; corner < 4; ++corner) {
                    float position[3], normal[3] = {0, 0, 0};
                    position[axis] = side;
                    position[(axis + 1) % 3] = (corner & 1) ? 0.5f : -0.5f;
                    position[(axis + 2) % 3] = (corner & 2) ? 0.5f : -0.5f;
                    normal[axis] = side * 2.0f;
                    vertices.insert(vertices.end(), position, position + 3);
                    vertices.insert(vertices.end(), normal, normal + 3);
                }
                for (int index : {0, 1, 3, 0, 3, 2})
                    indices.push_back(static_cast<uint16_t>(first + index));
            }
        gl.glGenVertexArrays(1, &scene.vertexArray);
        gl.glBindVertexArray(scene.vertexArray);
        gl.glGenBuffers(2, scene.buffers);
        gl.glBindBuffer(GL_ARRAY_BUFFER, scene.buffers[0]);
        gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, scene.buffers[1]);
        gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint16_t)), indices.data(),
                        GL_STATIC_DRAW);
        gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
        gl.glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                                 reinterpret_cast<const void*>(3 * sizeof(float)));
        gl.glEnableVertexAttribArray(0);
        gl.glEnableVertexAttribArray(1);
        gl.glBindVertexArray(0);
    }
    // The camera's matrix times each copy's translation.
    const RenderSurface* backBuffer = GetGfxDevice()->GetBackBufferColorSurface();
    float viewProjection[16];
    CameraViewProjection(float(backBuffer->width) / float(backBuffer->height), viewProjection);
    scene.matrices.assign(size_t(count) * 16, 0.0f);
    for (int i = 0; i < count; ++i) {
        float* m = &scene.matrices[size_t(i) * 16];
        std::copy_n(viewProjection, 16, m);
        const Vector3f& at = Positions()[size_t(i)];
        for (int row = 0; row < 4; ++row)
            m[12 + row] = viewProjection[row] * at.x + viewProjection[4 + row] * at.y + viewProjection[8 + row] * at.z +
                          viewProjection[12 + row];
    }
    return scene.mvp >= 0;
}

void PlainFrame(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    if (!MakePlainScene(count)) {
        state.SkipWithError("the plain program did not link");
        return;
    }
    const GLEntryPoints& gl = Device().GetApi().gl;
    const RenderSurface* backBuffer = GetGfxDevice()->GetBackBufferColorSurface();
    for (auto _ : state) {
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.glViewport(0, 0, backBuffer->width, backBuffer->height);
        gl.glEnable(GL_DEPTH_TEST);
        gl.glDepthMask(GL_TRUE);
        gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.glUseProgram(g_Plain.program);
        gl.glBindVertexArray(g_Plain.vertexArray);
        for (int i = 0; i < count; ++i) {
            gl.glUniformMatrix4fv(g_Plain.mvp, 1, GL_FALSE, &g_Plain.matrices[size_t(i) * 16]);
            gl.glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr);
        }
        gl.glBindVertexArray(0);
        gl.glFinish();
    }
    // The device's cached GL state no longer holds.
    GetGfxDevice()->InvalidateState();
}

BENCHMARK(PlainFrame)->Name("SampleGL/PlainLoop")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineFrame)->Name("SampleGL/EngineFrame")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    SampleOnGLCore sample;
    if (!sample.Start(ORBEL_SAMPLE_DATA)) {
        std::fprintf(stderr, "the sample did not start: %s\n", sample.failure);
        return 1;
    }
    ObjectPtrArray gameObjects;
    FindObjectsOfClass(GameObject::kClassID, gameObjects, false);
    for (Object* object : gameObjects)
        if (std::strcmp(object->GetName(), "Block 1") == 0)
            g_Block = static_cast<GameObject*>(object);
    int result = 0;
    if (g_Block == nullptr) {
        std::fprintf(stderr, "the sample has no \"Block 1\"\n");
        result = 1;
    } else {
        TimingReporter reporter;
        if (!RunBenchmarksWithRepetitions(argc, argv, reporter)) {
            result = 1;
        } else {
            for (const char* count : {"1000", "10000"})
                std::printf("\nratio engine frame / plain GL loop, %s renderers = %.2f (target at most 2)\n", count,
                            reporter.Ratio((std::string("SampleGL/EngineFrame/") + count).c_str(),
                                           (std::string("SampleGL/PlainLoop/") + count).c_str()));
        }
    }
    sample.Stop();
    benchmark::Shutdown();
    return result;
}
