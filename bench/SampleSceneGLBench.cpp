// A frame of the sample scene on the OpenGL core device (SDL's offscreen driver, hidden main window) with 1,000
// and 10,000 mesh renderers (copies of one of its blocks; each size has exactly its count active), with dynamic
// batching off and on, against a plain GL loop that does the same passes for
// the same cubes through the same camera: the sun's shadow map with the quality level's cascades and size, the
// cleared target with every visible cube lit by the sun through its cascades (four soft taps) and ambient, and
// the additive pass of the point lamp for the cubes in its range; one program per pass, the matrices worked out
// ahead. Both end with glFinish. The engine's frame also runs the player loop's other steps and the sample's
// scripts. The time ratios are printed after the runs; "--census[=N]" first prints what one frame of each sends
// to the driver.
#include <benchmark/benchmark.h>

#include "bench/BenchTimings.h"
#include "bench/GLFrameCheck.h"

#include "Runtime/Camera/LightCullingDriver.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/GLCallRecorder.h"
#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Player/CHeapSettings.h"
#include "Runtime/Player/Tests/Support/SampleOnGLCore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {
GameObject* g_Block = nullptr;
constexpr int g_Renderers = 4; // the lawn and three blocks

// The OpenGL core device itself, behind the threaded client when there is one.
GfxDeviceGLES& Device()
{
    return *static_cast<GfxDeviceGLES*>(GetRealGfxDevice());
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

// The copies of the block, made once; a size's scene has the first of them active and the rest inactive, so a
// run at 1,000 after one at 10,000 draws 1,000.
std::vector<GameObject*> g_Copies;

void SetSceneSize(int renderers)
{
    const size_t wanted = size_t(std::max(renderers - g_Renderers, 0));
    while (g_Copies.size() < wanted)
        g_Copies.push_back(static_cast<GameObject*>(
            InstantiateObject(g_Block, Positions()[g_Copies.size()], Quaternionf::Identity())));
    for (size_t i = 0; i < g_Copies.size(); ++i)
        if (g_Copies[i]->IsSelfActive() != (i < wanted))
            g_Copies[i]->SetActive(i < wanted);
}

void SetDynamicBatching(bool enabled)
{
    if (BuildSettings* settings = GetBuildSettings())
        settings->enableDynamicBatching = enabled;
}

void DrawEngineFrame()
{
    PlayerLoop(false);
    GetGfxDevice()->FinishRendering();
}

// Frames one after another as a windowed run makes them, the device threaded or direct as the program was started
// ("--gfx-threading=<option>"): threaded, the main thread records a frame while the worker replays the one before
// (a frame's present waits for the previous one); the last frame is finished after the timed loop.
// One more frame after the timed ones with the statistics recorded: the draws it took and the draws merged into
// batches, which together reach most of the renderers (most stand in view); and what it left on the screen, read
// where the device draws on this thread.
void CheckEngineFrame(benchmark::State& state, int renderers)
{
    Device().BeginFrameStats();
    DrawEngineFrame();
    Device().EndFrameStats();
    const GfxDeviceStats& stats = Device().GetFrameStats();
    state.counters["draws"] = double(stats.draws.calls);
    state.counters["batched"] = double(stats.dynamicBatching.batchedCalls);
    const int drawn = stats.draws.calls + stats.dynamicBatching.batchedCalls;
    CheckWork(state, drawn >= renderers / 4, "the frame drew the renderers in view (" + std::to_string(drawn) + ")") &&
        CheckWork(state, GetGfxDevice()->IsThreadedClient() || CountScreenColours(Device()) >= kDrawnFrameColours,
                  "the frame left the lit scene on the screen");
}

void PipelinedFrames(benchmark::State& state)
{
    SetSceneSize(static_cast<int>(state.range(0)));
    SetDynamicBatching(true);
    PlayerLoop(false);
    GetGfxDevice()->FinishRendering();
    for (auto _ : state)
        PlayerLoop(false);
    GetGfxDevice()->FinishRendering();
    state.counters["threaded"] = GetGfxDevice()->IsThreadedClient() && GetGfxDevice()->RendersOnOtherThread();
    CheckEngineFrame(state, static_cast<int>(state.range(0)));
}

void EngineFrame(benchmark::State& state)
{
    SetSceneSize(static_cast<int>(state.range(0)));
    SetDynamicBatching(state.range(1) != 0);
    PlayerLoop(false);
    for (auto _ : state)
        DrawEngineFrame();
    CheckEngineFrame(state, static_cast<int>(state.range(0)));
}

// Column-major 4 x 4 matrices for the plain loop, GL's clip conventions.
struct Mat4
{
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    double& at(int row, int column) { return m[column * 4 + row]; }
    double at(int row, int column) const { return m[column * 4 + row]; }
};

Mat4 operator*(const Mat4& a, const Mat4& b)
{
    Mat4 out;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a.at(row, k) * b.at(k, column);
            out.at(row, column) = sum;
        }
    return out;
}

Mat4 Translation(const Vector3f& at)
{
    Mat4 out;
    out.at(0, 3) = at.x;
    out.at(1, 3) = at.y;
    out.at(2, 3) = at.z;
    return out;
}

void Store(const Mat4& matrix, float* out)
{
    for (int i = 0; i < 16; ++i)
        out[i] = float(matrix.m[i]);
}

double Dot3(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The sample's camera: at (0, 4, -10), turned down about X, 60 degrees, near 0.3, far 1000.
constexpr double kPi = 3.14159265358979323846;
const double kCameraPosition[3] = {0, 4, -10};
const double kCameraAngle = 2.0 * std::asin(0.1890954429898913);
const double kCameraForward[3] = {0, -std::sin(kCameraAngle), std::cos(kCameraAngle)};

Mat4 CameraViewProjection(double aspect)
{
    const double c = std::cos(kCameraAngle), s = std::sin(kCameraAngle);
    // World to camera: the camera looks down +Z and GL's eye space down -Z, so the third row is negated.
    Mat4 view;
    const double rows[3][4] = {{1, 0, 0, 0}, {0, c, s, -(4 * c - 10 * s)}, {0, s, -c, -(4 * s + 10 * c)}};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            view.at(row, column) = rows[row][column];
    const double f = 1.0 / std::tan(30.0 * kPi / 180.0), n = 0.3, far = 1000.0;
    Mat4 projection;
    projection.at(0, 0) = f / aspect;
    projection.at(1, 1) = f;
    projection.at(2, 2) = (far + n) / (n - far);
    projection.at(2, 3) = 2 * far * n / (n - far);
    projection.at(3, 2) = -1;
    projection.at(3, 3) = 0;
    return projection * view;
}

// The sample's sun (its rotation applied to +Z) and point lamp.
const double kSunRotation[4] = {0.36599815077066, 0.45315389351832497, -0.21130913087034972, 0.7848855672213958};
const Vector3f kLampPosition(2, 2, -2);
constexpr float kLampRange = 10;

void SunDirection(double out[3])
{
    const double x = kSunRotation[0], y = kSunRotation[1], z = kSunRotation[2], w = kSunRotation[3];
    out[0] = 2 * (x * z + w * y);
    out[1] = 2 * (y * z - w * x);
    out[2] = 1 - 2 * (x * x + y * y);
}

// The plain loop does the frame's passes with its own three programs: the sun's shadow map (its cascades side by
// side in one depth texture, every cube in each), then the camera's target cleared, every visible cube lit by the
// sun through the cascades with four soft-shadow taps plus ambient, and, added on top, the cubes in the lamp's
// range lit by the lamp. Matrices are worked out once, as the engine does them every frame.
constexpr char kCasterVertex[] = "#version 330\n"
                                 "uniform mat4 mvp;\n"
                                 "in vec3 position;\n"
                                 "void main() { gl_Position = mvp * vec4(position, 1.0); }\n";
constexpr char kCasterFragment[] = "#version 330\nvoid main() {}\n";
constexpr char kLitVertex[] = "#version 330\n"
                              "uniform mat4 mvp;\n"
                              "uniform mat4 model;\n"
                              "in vec3 position;\n"
                              "in vec3 normal;\n"
                              "out vec3 worldNormal;\n"
                              "out vec3 worldPosition;\n"
                              "void main() {\n"
                              "    worldNormal = (model * vec4(normal, 0.0)).xyz;\n"
                              "    worldPosition = (model * vec4(position, 1.0)).xyz;\n"
                              "    gl_Position = mvp * vec4(position, 1.0);\n"
                              "}\n";
constexpr char kSunFragment[] =
    "#version 330\n"
    "uniform vec3 toSun;\n"
    "uniform mat4 worldToShadow[4];\n"
    "uniform vec4 spheres[4];\n"
    "uniform float texel;\n"
    "uniform sampler2DShadow shadowMap;\n"
    "in vec3 worldNormal;\n"
    "in vec3 worldPosition;\n"
    "out vec4 colour;\n"
    "float Shadow(vec3 normal) {\n"
    "    vec4 inside = vec4(0.0);\n"
    "    for (int i = 0; i < 4; ++i) { vec3 d = worldPosition - spheres[i].xyz; inside[i] = float(dot(d, d) < "
    "spheres[i].w); }\n"
    "    inside.yzw = clamp(inside.yzw - inside.xyz, 0.0, 1.0);\n"
    "    inside.zw = clamp(inside.zw - inside.xx, 0.0, 1.0);\n"
    "    inside.w = clamp(inside.w - inside.y, 0.0, 1.0);\n"
    "    if (dot(inside, vec4(1.0)) < 0.5) return 1.0;\n"
    "    vec4 p = vec4(worldPosition + (toSun + normal) * 0.05, 1.0);\n"
    "    vec4 c = (worldToShadow[0] * p) * inside.x + (worldToShadow[1] * p) * inside.y +\n"
    "             (worldToShadow[2] * p) * inside.z + (worldToShadow[3] * p) * inside.w;\n"
    "    vec3 uvz = c.xyz / c.w;\n"
    "    float lit = 0.25 * (texture(shadowMap, uvz + vec3(-texel, -texel, 0.0)) +\n"
    "                        texture(shadowMap, uvz + vec3(texel, -texel, 0.0)) +\n"
    "                        texture(shadowMap, uvz + vec3(-texel, texel, 0.0)) +\n"
    "                        texture(shadowMap, uvz + vec3(texel, texel, 0.0)));\n"
    "    return mix(0.2, 1.0, lit);\n"
    "}\n"
    "void main() {\n"
    "    vec3 n = normalize(worldNormal);\n"
    "    float diffuse = max(0.0, dot(n, toSun)) * Shadow(n);\n"
    "    colour = vec4(vec3(1.0, 0.95, 0.85) * diffuse + vec3(0.2), 1.0);\n"
    "}\n";
constexpr char kLampFragment[] = "#version 330\n"
                                 "uniform vec4 lamp;\n"
                                 "in vec3 worldNormal;\n"
                                 "in vec3 worldPosition;\n"
                                 "out vec4 colour;\n"
                                 "void main() {\n"
                                 "    vec3 toLamp = lamp.xyz - worldPosition;\n"
                                 "    float fade = max(0.0, 1.0 - dot(toLamp, toLamp) * lamp.w);\n"
                                 "    float diffuse = max(0.0, dot(normalize(worldNormal), normalize(toLamp)));\n"
                                 "    colour = vec4(vec3(1.0, 0.6, 0.2) * diffuse * fade, 1.0);\n"
                                 "}\n";

struct PlainProgram
{
    GLuint name = 0;
    GLint mvp = -1, model = -1;
};

struct PlainScene
{
    PlainProgram caster, sun, lamp;
    GLuint vertexArray = 0, buffers[2] = {}, shadowMap = 0, shadowTarget = 0;
    int shadowMapSize = 0, cascades = 0;
    // Per cascade and cube the caster's matrix; per visible cube its camera matrix and translation; the visible
    // cubes in the lamp's range by index into those.
    std::vector<float> casterMatrices, cameraMatrices, models;
    std::vector<int> lampLit;
    int casters = 0;
};
PlainScene g_Plain;

bool MakeProgram(const char* vertex, const char* fragment, PlainProgram& out)
{
    const GLEntryPoints& gl = Device().GetApi().gl;
    out.name = gl.glCreateProgram();
    for (const auto& [type, text] : {std::pair{GLenum(GL_VERTEX_SHADER), vertex}, {GL_FRAGMENT_SHADER, fragment}}) {
        const GLuint shader = gl.glCreateShader(type);
        gl.glShaderSource(shader, 1, &text, nullptr);
        gl.glCompileShader(shader);
        gl.glAttachShader(out.name, shader);
        gl.glDeleteShader(shader);
    }
    gl.glBindAttribLocation(out.name, 0, "position");
    gl.glBindAttribLocation(out.name, 1, "normal");
    gl.glLinkProgram(out.name);
    GLint linked = 0;
    gl.glGetProgramiv(out.name, GL_LINK_STATUS, &linked);
    out.mvp = gl.glGetUniformLocation(out.name, "mvp");
    out.model = gl.glGetUniformLocation(out.name, "model");
    return linked != 0 && out.mvp >= 0;
}

bool MakePlainResources(PlainScene& scene)
{
    const GLEntryPoints& gl = Device().GetApi().gl;
    if (!MakeProgram(kCasterVertex, kCasterFragment, scene.caster) ||
        !MakeProgram(kLitVertex, kSunFragment, scene.sun) || !MakeProgram(kLitVertex, kLampFragment, scene.lamp))
        return false;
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

    // The sun's map as the engine's quality level sizes it: a 16-bit depth texture compared on sampling.
    const QualitySetting* level = GetCurrentQualityLevel();
    if (!level)
        return false;
    constexpr int kSizes[4] = {512, 1024, 2048, 4096};
    scene.shadowMapSize = kSizes[std::clamp(level->shadowResolution, 0, 3)];
    scene.cascades = level->shadowCascades >= 4 ? 4 : (level->shadowCascades >= 2 ? 2 : 1);
    gl.glGenTextures(1, &scene.shadowMap);
    gl.glBindTexture(GL_TEXTURE_2D, scene.shadowMap);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, scene.shadowMapSize, scene.shadowMapSize, 0,
                    GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, nullptr);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    gl.glGenFramebuffers(1, &scene.shadowTarget);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, scene.shadowTarget);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, scene.shadowMap, 0);
    const bool complete = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return complete;
}

// The cascades as the engine splits the view: spheres around slices of the camera's view up to the shadow
// distance, each seen by an orthographic view along the sun pulled back to take in every caster.
void MakeCascades(PlainScene& scene, int count, double aspect, Mat4 worldToShadow[4], float spheres[16])
{
    const QualitySetting& level = *GetCurrentQualityLevel();
    const double distance = GetCurrentShadowDistance(), nearDistance = 0.3;
    double fractions[5] = {0, 1, 1, 1, 1};
    if (scene.cascades == 2)
        fractions[1] = level.shadowCascade2Split;
    else if (scene.cascades == 4)
        fractions[1] = level.shadowCascade4Split.x, fractions[2] = level.shadowCascade4Split.y,
        fractions[3] = level.shadowCascade4Split.z;
    double splits[5] = {nearDistance};
    for (int i = 1; i <= 4; ++i)
        splits[i] = i < scene.cascades ? std::max(nearDistance, fractions[i] * distance) : distance;
    double sun[3];
    SunDirection(sun);
    // Light axes: x and y across the sun's direction, z against it (GL's eye looks down -z).
    const double up[3] = {std::fabs(sun[1]) > 0.99 ? 1.0 : 0.0, std::fabs(sun[1]) > 0.99 ? 0.0 : 1.0, 0};
    double x[3] = {up[1] * -sun[2] - up[2] * -sun[1], up[2] * -sun[0] - up[0] * -sun[2],
                   up[0] * -sun[1] - up[1] * -sun[0]};
    const double length = std::sqrt(Dot3(x, x));
    for (double& v : x)
        v /= length;
    const double z[3] = {-sun[0], -sun[1], -sun[2]};
    const double y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
    const double halfHeight = std::tan(30.0 * kPi / 180.0);
    const int columns = scene.cascades == 1 ? 1 : 2, rows = scene.cascades == 4 ? 2 : 1;
    std::fill_n(spheres, 16, 0.0f);
    for (int cascade = 0; cascade < scene.cascades; ++cascade) {
        const double a = splits[cascade], b = splits[cascade + 1], middle = 0.5 * (a + b);
        auto cornerSq = [&](double depth) {
            const double h = halfHeight * depth, w = h * aspect, dz = depth - middle;
            return w * w + h * h + dz * dz;
        };
        const double radiusSq = std::max(cornerSq(a), cornerSq(b)), radius = std::sqrt(radiusSq);
        double centre[3];
        for (int i = 0; i < 3; ++i)
            centre[i] = kCameraPosition[i] + kCameraForward[i] * middle;
        double reach = radius;
        const double reachOfCube = 0.5 * (std::fabs(sun[0]) + std::fabs(sun[1]) + std::fabs(sun[2]));
        for (int i = 0; i < count; ++i) {
            const Vector3f& at = Positions()[size_t(i)];
            const double p[3] = {at.x, at.y, at.z};
            reach = std::max(reach, Dot3(centre, sun) - (Dot3(p, sun) - reachOfCube));
        }
        double eye[3];
        for (int i = 0; i < 3; ++i)
            eye[i] = centre[i] - sun[i] * reach;
        Mat4 view;
        const double* axes[3] = {x, y, z};
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column)
                view.at(row, column) = axes[row][column];
            view.at(row, 3) = -Dot3(axes[row], eye);
        }
        const double far = reach + radius;
        Mat4 projection;
        projection.at(0, 0) = projection.at(1, 1) = 1.0 / radius;
        projection.at(2, 2) = -2.0 / far;
        projection.at(2, 3) = -1.0;
        const Mat4 worldToClip = projection * view;
        for (int i = 0; i < count; ++i)
            Store(worldToClip * Translation(Positions()[size_t(i)]),
                  &scene.casterMatrices[(size_t(cascade) * size_t(count) + size_t(i)) * 16]);
        // Clip space of the cascade's quarter of the map to texture coordinates and depth 0..1.
        const double column = cascade % columns, row = cascade / columns;
        Mat4 toTexture;
        toTexture.at(0, 0) = 0.5 / columns;
        toTexture.at(1, 1) = 0.5 / rows;
        toTexture.at(2, 2) = 0.5;
        toTexture.at(0, 3) = (column + 0.5) / columns;
        toTexture.at(1, 3) = (row + 0.5) / rows;
        toTexture.at(2, 3) = 0.5;
        worldToShadow[cascade] = toTexture * worldToClip;
        for (int i = 0; i < 3; ++i)
            spheres[cascade * 4 + i] = float(centre[i]);
        spheres[cascade * 4 + 3] = float(radiusSq);
    }
}

bool MakePlainScene(int count)
{
    PlainScene& scene = g_Plain;
    if (scene.caster.name == 0 && !MakePlainResources(scene))
        return false;
    const GLEntryPoints& gl = Device().GetApi().gl;
    const RenderSurface* backBuffer = GetGfxDevice()->GetBackBufferColorSurface();
    const double aspect = double(backBuffer->width) / double(backBuffer->height);
    scene.casters = count;
    scene.casterMatrices.assign(size_t(scene.cascades) * size_t(count) * 16, 0.0f);
    Mat4 worldToShadow[4];
    float spheres[16];
    MakeCascades(scene, count, aspect, worldToShadow, spheres);

    // Visible: some corner of the cube inside the camera's clip volume on every side; lamp-lit: the cube's box
    // within the lamp's range.
    const Mat4 viewProjection = CameraViewProjection(aspect);
    scene.cameraMatrices.clear();
    scene.models.clear();
    scene.lampLit.clear();
    for (int i = 0; i < count; ++i) {
        const Vector3f& at = Positions()[size_t(i)];
        int outside[6] = {};
        for (int corner = 0; corner < 8; ++corner) {
            const double p[4] = {at.x + ((corner & 1) ? 0.5 : -0.5), at.y + ((corner & 2) ? 0.5 : -0.5),
                                 at.z + ((corner & 4) ? 0.5 : -0.5), 1.0};
            double clip[4] = {};
            for (int row = 0; row < 4; ++row)
                for (int k = 0; k < 4; ++k)
                    clip[row] += viewProjection.at(row, k) * p[k];
            for (int axis = 0; axis < 3; ++axis) {
                outside[axis * 2] += clip[axis] < -clip[3];
                outside[axis * 2 + 1] += clip[axis] > clip[3];
            }
        }
        if (std::find(std::begin(outside), std::end(outside), 8) != std::end(outside))
            continue;
        const Mat4 model = Translation(at);
        scene.cameraMatrices.resize(scene.cameraMatrices.size() + 16);
        scene.models.resize(scene.models.size() + 16);
        Store(viewProjection * model, &scene.cameraMatrices[scene.cameraMatrices.size() - 16]);
        Store(model, &scene.models[scene.models.size() - 16]);
        const Vector3f nearest(std::clamp(kLampPosition.x, at.x - 0.5f, at.x + 0.5f),
                               std::clamp(kLampPosition.y, at.y - 0.5f, at.y + 0.5f),
                               std::clamp(kLampPosition.z, at.z - 0.5f, at.z + 0.5f));
        const Vector3f d = nearest - kLampPosition;
        if (d.x * d.x + d.y * d.y + d.z * d.z <= kLampRange * kLampRange)
            scene.lampLit.push_back(int(scene.models.size() / 16) - 1);
    }

    // The lights' values are the same every frame.
    double sun[3];
    SunDirection(sun);
    gl.glUseProgram(scene.sun.name);
    const float toSun[3] = {float(-sun[0]), float(-sun[1]), float(-sun[2])};
    gl.glUniform3fv(gl.glGetUniformLocation(scene.sun.name, "toSun"), 1, toSun);
    float shadowMatrices[64];
    for (int i = 0; i < 4; ++i)
        Store(worldToShadow[i], shadowMatrices + i * 16);
    gl.glUniformMatrix4fv(gl.glGetUniformLocation(scene.sun.name, "worldToShadow"), 4, GL_FALSE, shadowMatrices);
    gl.glUniform4fv(gl.glGetUniformLocation(scene.sun.name, "spheres"), 4, spheres);
    const float texel = 0.5f / float(scene.shadowMapSize);
    gl.glUniform1fv(gl.glGetUniformLocation(scene.sun.name, "texel"), 1, &texel);
    gl.glUniform1i(gl.glGetUniformLocation(scene.sun.name, "shadowMap"), 0);
    gl.glUseProgram(scene.lamp.name);
    const float lamp[4] = {kLampPosition.x, kLampPosition.y, kLampPosition.z, 1.0f / (kLampRange * kLampRange)};
    gl.glUniform4fv(gl.glGetUniformLocation(scene.lamp.name, "lamp"), 1, lamp);
    gl.glUseProgram(0);
    return true;
}

// One frame of the plain loop over the first count positions.
void DrawPlainFrame()
{
    const PlainScene& scene = g_Plain;
    const GLEntryPoints& gl = Device().GetApi().gl;
    const RenderSurface* backBuffer = GetGfxDevice()->GetBackBufferColorSurface();
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glDisable(GL_BLEND);
    gl.glEnable(GL_DEPTH_TEST);
    gl.glDepthFunc(GL_LEQUAL);
    gl.glDepthMask(GL_TRUE);
    gl.glBindVertexArray(scene.vertexArray);

    // The sun's map: the cascades side by side, depth only.
    gl.glBindFramebuffer(GL_FRAMEBUFFER, scene.shadowTarget);
    gl.glViewport(0, 0, scene.shadowMapSize, scene.shadowMapSize);
    gl.glClear(GL_DEPTH_BUFFER_BIT);
    gl.glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    gl.glUseProgram(scene.caster.name);
    const int columns = scene.cascades == 1 ? 1 : 2, rows = scene.cascades == 4 ? 2 : 1;
    const int width = scene.shadowMapSize / columns, height = scene.shadowMapSize / rows;
    for (int cascade = 0; cascade < scene.cascades; ++cascade) {
        gl.glViewport((cascade % columns) * width, (cascade / columns) * height, width, height);
        const float* matrices = &scene.casterMatrices[size_t(cascade) * size_t(scene.casters) * 16];
        for (int i = 0; i < scene.casters; ++i) {
            gl.glUniformMatrix4fv(scene.caster.mvp, 1, GL_FALSE, matrices + size_t(i) * 16);
            gl.glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr);
        }
    }
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    // The camera's target: the sun with its shadows and ambient on every visible cube.
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.glViewport(0, 0, backBuffer->width, backBuffer->height);
    gl.glClearColor(0.2f, 0.3f, 0.5f, 1.0f);
    gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(GL_TEXTURE_2D, scene.shadowMap);
    gl.glUseProgram(scene.sun.name);
    const size_t visible = scene.models.size() / 16;
    for (size_t i = 0; i < visible; ++i) {
        gl.glUniformMatrix4fv(scene.sun.mvp, 1, GL_FALSE, &scene.cameraMatrices[i * 16]);
        gl.glUniformMatrix4fv(scene.sun.model, 1, GL_FALSE, &scene.models[i * 16]);
        gl.glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr);
    }

    // The lamp added onto the cubes in its range.
    gl.glEnable(GL_BLEND);
    gl.glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ONE);
    gl.glDepthMask(GL_FALSE);
    gl.glUseProgram(scene.lamp.name);
    for (int i : scene.lampLit) {
        gl.glUniformMatrix4fv(scene.lamp.mvp, 1, GL_FALSE, &scene.cameraMatrices[size_t(i) * 16]);
        gl.glUniformMatrix4fv(scene.lamp.model, 1, GL_FALSE, &scene.models[size_t(i) * 16]);
        gl.glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr);
    }
    gl.glDisable(GL_BLEND);
    gl.glDepthMask(GL_TRUE);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    gl.glBindVertexArray(0);
    gl.glFinish();
}

void PlainFrame(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    if (!MakePlainScene(count)) {
        state.SkipWithError("the plain program did not link");
        return;
    }
    for (auto _ : state)
        DrawPlainFrame();
    // The last frame, never presented, is still on the screen: the lit cubes over the cleared blue.
    CheckWork(state, CountScreenColours(Device()) >= kDrawnFrameColours, "the frame left the lit cubes on the screen");
    // The device's cached GL state no longer holds.
    Device().InvalidateState();
}

// What one frame sends to the driver, so that the two sides can be compared pass by pass: draws and indices per run
// of draws into one target with one program, then the busiest calls.
void PrintCensus(const char* title, void (*frame)())
{
    GLCallRecorder recorder(Device().GetApi().gl);
    frame();
    struct Run
    {
        int64_t framebuffer, x, y, width, height, program;
        int draws = 0;
        int64_t indices = 0;
    };
    std::vector<Run> runs;
    std::map<std::string, int> calls;
    int64_t framebuffer = 0, x = 0, y = 0, width = 0, height = 0, program = -1;
    for (const GLCall& call : recorder.Calls()) {
        ++calls[call.name];
        const std::string name = call.name;
        if (name == "glBindFramebuffer" && call.args.size() == 2 && call.args[0] != GL_READ_FRAMEBUFFER)
            framebuffer = call.args[1];
        else if (name == "glViewport" && call.args.size() == 4)
            std::tie(x, y, width, height) = std::tuple{call.args[0], call.args[1], call.args[2], call.args[3]};
        else if (name == "glUseProgram" && !call.args.empty())
            program = call.args[0];
        else if (name.rfind("glDraw", 0) == 0) {
            if (runs.empty() ||
                std::tie(runs.back().framebuffer, runs.back().x, runs.back().y, runs.back().width, runs.back().height,
                         runs.back().program) != std::tie(framebuffer, x, y, width, height, program))
                runs.push_back(Run{framebuffer, x, y, width, height, program});
            Run& run = runs.back();
            ++run.draws;
            run.indices += name.rfind("glDrawElements", 0) == 0 && call.args.size() > 1 ? call.args[1] : 0;
        }
    }
    int draws = 0;
    for (const Run& run : runs)
        draws += run.draws;
    std::printf("\n%s: %zu GL calls, %d draws, %.1f calls per draw\n", title, recorder.Calls().size(), draws,
                draws ? double(recorder.Calls().size()) / draws : 0.0);
    for (const Run& run : runs)
        std::printf("  framebuffer %lld, viewport (%lld, %lld) %lld x %lld, program %lld: %d draws, %lld indices\n",
                    static_cast<long long>(run.framebuffer), static_cast<long long>(run.x),
                    static_cast<long long>(run.y), static_cast<long long>(run.width),
                    static_cast<long long>(run.height), static_cast<long long>(run.program), run.draws,
                    static_cast<long long>(run.indices));
    std::vector<std::pair<int, std::string>> busiest;
    for (const auto& [name, count] : calls)
        busiest.emplace_back(count, name);
    std::sort(busiest.rbegin(), busiest.rend());
    busiest.resize(std::min<size_t>(busiest.size(), 12));
    for (const auto& [count, name] : busiest)
        std::printf("  %7d %s\n", count, name.c_str());
}

BENCHMARK(PipelinedFrames)->Name("SampleGL/PipelinedFrames")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainFrame)->Name("SampleGL/PlainLoop")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineFrame)
    ->Name("SampleGL/EngineFrame")
    ->ArgNames({"renderers", "batching"})
    ->ArgsProduct({{1000, 10000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
} // namespace

namespace {
// "--threading": the pipelined frames of the same scene with the device threaded and direct, each in a process of
// its own (the managed runtime starts once per process), alternating so that other load on the machine falls on
// both; the median of each side's rounds counts. A run that fails (its checks included) fails the comparison.
int CompareThreading(const char* program)
{
    const char* options[2] = {"-force-gfx-direct", "-force-gfx-mt"};
    std::map<std::string, std::vector<double>> times;
    const int rounds = BenchRounds();
    int result = 0;
    for (int round = 0; round < rounds; ++round)
        for (const char* option : options) {
            const std::string command = std::string("'") + program + "' --gfx-threading=" + option +
                                        " --benchmark_filter=PipelinedFrames --benchmark_repetitions=1 "
                                        "--benchmark_min_time=1 --benchmark_color=false 2>/dev/null";
            FILE* child = popen(command.c_str(), "r");
            if (!child)
                return 1;
            char line[4096];
            while (std::fgets(line, sizeof(line), child)) {
                // "SampleGL/PipelinedFrames/<renderers>   <real time> ms   <cpu time> ms   <iterations> ...", the
                // console's colour sequences taken out.
                char* kept = line;
                for (const char* at = line; *at; ++at) {
                    if (*at == '\x1b') {
                        while (*at && *at != 'm')
                            ++at;
                        if (!*at)
                            break;
                        continue;
                    }
                    *kept++ = *at;
                }
                *kept = 0;
                const char* name = std::strstr(line, "SampleGL/PipelinedFrames/");
                if (!name)
                    continue;
                char size[16] = {};
                double milliseconds = 0.0;
                char unit[4] = {};
                if (std::sscanf(name + 25, "%15s %lf %3s", size, &milliseconds, unit) != 3 ||
                    std::strcmp(unit, "ms") != 0)
                    continue;
                if (milliseconds > 0.0)
                    times[std::string(option) + "/" + size].push_back(milliseconds);
            }
            if (pclose(child) != 0) {
                std::fprintf(stderr, "the run with %s failed\n", option);
                result = 1;
            }
        }
    const auto median = [&times](const std::string& key) {
        std::vector<double> values = times[key];
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    };
    for (const char* size : {"1000", "10000"}) {
        const double direct = median(std::string(options[0]) + "/" + size);
        const double threaded = median(std::string(options[1]) + "/" + size);
        std::printf("%s renderers: direct %.2f ms, threaded %.2f ms per frame; ratio threaded / direct = %.2f "
                    "(target at most %s)\n",
                    size, direct, threaded, direct > 0.0 ? threaded / direct : 0.0,
                    std::strcmp(size, "1000") == 0 ? "1.1" : "1.0");
    }
    PrintRoundsAndLoad(size_t(rounds));
    return result;
}
} // namespace

int main(int argc, char** argv)
{
    // The C heap as the program sets it, before any thread starts.
    ConfigurePlayerCHeap();
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (std::find_if(argv + 1, argv + argc, [](const char* a) { return std::strcmp(a, "--threading") == 0; }) !=
        argv + argc)
        return CompareThreading(argv[0]);
    // "--gfx-threading=<option>": the device made as the option asks; by default it is made directly, as the
    // plain loop draws with the device's context on this thread.
    const char* threading = "-force-gfx-direct";
    const auto asked =
        std::find_if(argv + 1, argv + argc, [](const char* a) { return std::strncmp(a, "--gfx-threading=", 16) == 0; });
    if (asked != argv + argc) {
        threading = *asked + 16;
        std::rotate(asked, asked + 1, argv + argc);
        --argc;
    }
    SampleOnGLCore sample;
    if (!sample.Start(ORBEL_SAMPLE_DATA, "-force-glcore", kGfxRendererOpenGLCore, threading)) {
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
        // "--census" or "--census=N": what one frame of each side sends to the driver with 1,000 (or N, up to
        // 10,000) renderers, before the runs.
        const auto census =
            std::find_if(argv + 1, argv + argc, [](const char* a) { return std::strncmp(a, "--census", 8) == 0; });
        if (census != argv + argc) {
            const int count = (*census)[8] == '=' ? std::clamp(std::atoi(*census + 9), 4, kMostRenderers) : 1000;
            std::rotate(census, census + 1, argv + argc);
            --argc;
            SetSceneSize(count);
            for (const bool batching : {false, true}) {
                SetDynamicBatching(batching);
                DrawEngineFrame();
                PrintCensus(("engine frame, " + std::to_string(count) + " renderers, dynamic batching " +
                             (batching ? "on" : "off"))
                                .c_str(),
                            DrawEngineFrame);
            }
            if (MakePlainScene(count)) {
                PrintCensus(("plain loop, " + std::to_string(count) + " renderers").c_str(), DrawPlainFrame);
                Device().InvalidateState();
            }
        }
        result = RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
            const auto engine = [](const char* count, int batching) {
                return std::string("SampleGL/EngineFrame/renderers:") + count + "/batching:" + std::to_string(batching);
            };
            for (const char* count : {"1000", "10000"})
                for (int batching : {0, 1})
                    std::printf("\nratio engine frame (dynamic batching %s) / plain GL loop, %s renderers = %.2f%s",
                                batching ? "on" : "off", count,
                                reporter.Ratio(engine(count, batching), std::string("SampleGL/PlainLoop/") + count),
                                batching && std::strcmp(count, "10000") == 0 ? " (target at most 0.5)" : "");
            for (int batching : {0, 1})
                std::printf("\nper-renderer cost 10,000 / 1,000, dynamic batching %s = %.2f (target at most 1.3)",
                            batching ? "on" : "off",
                            reporter.Ratio(engine("10000", batching), engine("1000", batching)) / 10.0);
            std::printf("\nper-renderer cost 10,000 / 1,000, plain GL loop = %.2f\n",
                        reporter.Ratio("SampleGL/PlainLoop/10000", "SampleGL/PlainLoop/1000") / 10.0);
        });
    }
    sample.Stop();
    return result;
}
