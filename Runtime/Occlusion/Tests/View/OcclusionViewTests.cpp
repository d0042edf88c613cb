#include "Runtime/Occlusion/OcclusionView.h"
#include "Runtime/Occlusion/Tests/Support/OcclusionTestCameras.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cmath>
#include <vector>

namespace {
// The relative error of the approximate reciprocal.
constexpr float kReciprocalError = 1.5f / 4096;

TEST(OcclusionView, JobRectanglesFollowTheGridRule)
{
    struct Case
    {
        int32_t jobs, columns;
        std::vector<std::vector<int32_t>> rects; // one per job
    };
    const Case cases[] = {
        {1, 0, {{0, 0, 64, 64}}},
        {3, 0, {{0, 0, 32, 64}, {32, 0, 48, 64}, {48, 0, 64, 64}}},
        // 3 x 2: job 3 also covers column 2 of row 1, which has no job; job 4 sits in column 2, row 0.
        {5, 0, {{0, 0, 32, 32}, {0, 32, 32, 64}, {32, 0, 48, 32}, {32, 32, 64, 64}, {48, 0, 64, 32}}},
        {2, 1, {{0, 0, 64, 32}, {0, 32, 64, 64}}},
        {4, 2, {{0, 0, 32, 32}, {0, 32, 32, 64}, {32, 0, 64, 32}, {32, 32, 64, 64}}},
        {3, 3, {{0, 0, 32, 64}, {32, 0, 48, 64}, {48, 0, 64, 64}}},
        {6, 4, {{0, 0, 16, 32}, {0, 32, 16, 64}, {16, 0, 32, 32}, {16, 32, 32, 64}, {32, 0, 64, 32}, {32, 32, 64, 64}}},
        {2, 4, {{0, 0, 32, 64}, {32, 0, 64, 64}}},
        // Past four columns the later ones are empty.
        {6, 6, {{0, 0, 16, 64}, {16, 0, 32, 64}, {32, 0, 48, 64}, {48, 0, 64, 64}, {64, 0, 64, 64}, {64, 0, 64, 64}}},
    };
    const OcclusionCamera camera = PerspectiveCamera();
    for (const Case& c : cases)
        for (int32_t job = 0; job < c.jobs; ++job) {
            int32_t rect[4];
            OcclusionJobRectangle(job, c.jobs, c.columns, rect);
            EXPECT_EQ(std::vector<int32_t>(rect, rect + 4), c.rects[size_t(job)])
                << c.jobs << " jobs, " << c.columns << " columns, job " << job;
            PreparedView view;
            BuildPreparedView(&view, &camera, 0, job, c.jobs, c.columns);
            EXPECT_EQ(std::vector<int32_t>(view.jobRect, view.jobRect + 4), c.rects[size_t(job)]);
        }
}

TEST(OcclusionView, CameraSettersConvertDepthAndRowOrder)
{
    float m[16], transposed[16];
    PerspectiveMatrix(m, 1.5f, 1, 1, 10);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            transposed[4 * j + i] = m[4 * i + j];
    const float eye[3] = {1, 2, 3};
    OcclusionCamera camera;
    InitOcclusionCamera(&camera);
    SetOcclusionCamera(&camera, transposed, eye, 1, 0);
    EXPECT_EQ(camera.depthMode, 1);
    EXPECT_EQ(camera.eye[2], 3);
    // Depth mode 1: a point at clip z = -w (the near plane) now has z 0, one at the far plane z = w.
    const auto clip = [&](int row, float z) { return camera.matrix[4 * row + 2] * z + camera.matrix[4 * row + 3]; };
    EXPECT_NEAR(clip(2, 1), 0, 1e-6);
    EXPECT_NEAR(clip(2, 10), clip(3, 10), 1e-5);
    float out[16];
    GetOcclusionCameraMatrix(&camera, out, 1);
    EXPECT_EQ(out[0], m[0]);
    EXPECT_EQ(out[14], m[14]);
    GetOcclusionCameraMatrix(&camera, out, 0);
    EXPECT_EQ(out[11], m[14]);

    // More than 16 extra planes are clamped to 16.
    std::vector<float> planes(20 * 4, 1.0f);
    SetOcclusionCameraPlanes(&camera, planes.data(), 20);
    EXPECT_EQ(camera.planeCount, 16);
    SetOcclusionCameraPlanes(&camera, planes.data(), -3);
    EXPECT_EQ(camera.planeCount, 0);
}

TEST(OcclusionView, ExtraPlanesAndCrossedPlaneLists)
{
    OcclusionCamera camera = PerspectiveCamera();
    std::vector<float> planes;
    for (int plane = 0; plane < 16; ++plane)
        planes.insert(planes.end(), {float(plane % 3 == 0), float(plane % 3 == 1), float(plane % 3 == 2), 50});
    SetOcclusionCameraPlanes(&camera, planes.data(), 16);
    PreparedView view;
    BuildPreparedView(&view, &camera, 0, 0, 1, 0);
    ASSERT_EQ(view.planeCount, 22);
    EXPECT_EQ(view.planeIndices[21], 21);
    EXPECT_EQ(view.rawPlanes[21][3], 50);

    // A box far larger than the volume crosses all 22 planes, listed in order.
    const float huge[2][4] = {{-100, -100, -100, 1}, {100, 100, 100, 1}};
    int32_t out[1 + kOcclusionViewPlanes];
    EXPECT_TRUE(PlanesCrossedByBox(&view, huge[0], huge[1], out, nullptr));
    ASSERT_EQ(out[0], 22);
    for (int32_t plane = 0; plane < 22; ++plane)
        EXPECT_EQ(out[1 + plane], plane);

    // A box through the near plane and the right side: the crossed planes keep the in-list order.
    const float box[2][4] = {{0.3f, -0.1f, 0.5f, 1}, {0.7f, 0.1f, 5, 1}};
    const int32_t list[] = {5, 3, 2, 21, 0, 1};
    EXPECT_TRUE(PlanesCrossedByBox(&view, box[0], box[1], out, list));
    EXPECT_EQ(std::vector<int32_t>(out, out + 1 + out[0]), (std::vector<int32_t>{2, 2, 0}));
    // The out list is a plane list itself: passed on, it gives the same planes.
    int32_t again[1 + kOcclusionViewPlanes];
    EXPECT_TRUE(PlanesCrossedByBox(&view, box[0], box[1], again, out));
    EXPECT_EQ(std::vector<int32_t>(again, again + 3), (std::vector<int32_t>{2, 2, 0}));
    // Entirely inside: nothing crossed.
    const float inside[2][4] = {{-0.1f, -0.1f, 2, 1}, {0.1f, 0.1f, 3, 1}};
    EXPECT_FALSE(PlanesCrossedByBox(&view, inside[0], inside[1], out, nullptr));
    EXPECT_EQ(out[0], 0);
}

TEST(OcclusionView, FarPlaneBoundsAndFlags)
{
    struct Case
    {
        const char* name;
        float matrix[16];
        bool farValid, orthographic, mirrored;
        float boundsMin[3], boundsMax[3]; // unbounded when the far plane is not valid
    };
    const Case cases[] = {
        // Half extents 2 x 3, depth 1..9 (clip z = (z - 1) / 8 in 0..w).
        {"orthographic",
         {0.5f, 0, 0, 0, 0, 1.0f / 3, 0, 0, 0, 0, 0.125f, -0.125f, 0, 0, 0, 1},
         true,
         true,
         false,
         {-2, -3, 1},
         {2, 3, 9}},
        {"mirrored orthographic",
         {-0.5f, 0, 0, 0, 0, 1.0f / 3, 0, 0, 0, 0, 0.125f, -0.125f, 0, 0, 0, 1},
         true,
         true,
         true,
         {-2, -3, 1},
         {2, 3, 9}},
        // The far plane's normal points the same way as the near one's: no far plane.
        {"far along near", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -1, 0, 0, 2, 0}, false, false, false, {}, {}},
        // A degenerate matrix: no normal to normalise, no far plane, no corners.
        {"zero", {}, false, true, false, {}, {}},
    };
    for (const Case& c : cases) {
        OcclusionCamera camera;
        InitOcclusionCamera(&camera);
        const float eye[3] = {0, 0, 0};
        SetOcclusionCamera(&camera, c.matrix, eye, 0, 1);
        PreparedView view;
        BuildPreparedView(&view, &camera, 0, 0, 1, 0);
        EXPECT_EQ(bool(view.farValid), c.farValid) << c.name;
        EXPECT_EQ(bool(view.orthographic), c.orthographic) << c.name;
        EXPECT_EQ(bool(view.mirrored), c.mirrored) << c.name;
        for (int axis = 0; axis < 3; ++axis) {
            const float low = c.farValid ? c.boundsMin[axis] : -kOcclusionUnbounded;
            const float high = c.farValid ? c.boundsMax[axis] : kOcclusionUnbounded;
            EXPECT_NEAR(view.boundsMin[axis], low, 1e-5) << c.name << " axis " << axis;
            EXPECT_NEAR(view.boundsMax[axis], high, 1e-5) << c.name << " axis " << axis;
        }
        EXPECT_EQ(view.boundsMin[3], 1);
    }

    // A perspective camera: the far rectangle bounds the volume; a margin leaves it unbounded.
    const OcclusionCamera camera = PerspectiveCamera(1, 1, 10);
    PreparedView view;
    BuildPreparedView(&view, &camera, 0, 0, 1, 0);
    EXPECT_TRUE(view.farValid);
    EXPECT_FALSE(view.orthographic);
    EXPECT_NEAR(view.boundsMin[0], -10, 1e-4);
    EXPECT_NEAR(view.boundsMax[1], 10, 1e-4);
    EXPECT_NEAR(view.boundsMin[2], 1, 1e-5);
    EXPECT_NEAR(view.eyePlane[2], 1, 1e-6);
    BuildPreparedView(&view, &camera, 0.25f, 0, 1, 0);
    EXPECT_TRUE(view.marginFlag);
    EXPECT_EQ(view.margin[0], 0.25f);
    EXPECT_EQ(view.margin[3], 0);
    EXPECT_EQ(view.boundsMax[2], kOcclusionUnbounded);
}

TEST(OcclusionView, JobSidePlanesCutTheScreen)
{
    // The right job of two sees x / z from 0 to 1 only; the left job from -1 to 0.
    const OcclusionCamera camera = PerspectiveCamera(1, 1, 10);
    PreparedView left, right;
    BuildPreparedView(&left, &camera, 0, 0, 2, 2);
    BuildPreparedView(&right, &camera, 0, 1, 2, 2);
    const float boxRight[2][4] = {{0.5f, -0.1f, 2, 1}, {0.7f, 0.1f, 3, 1}};
    const float boxLeft[2][4] = {{-0.7f, -0.1f, 2, 1}, {-0.5f, 0.1f, 3, 1}};
    EXPECT_TRUE(BoxInView(&right, boxRight[0], boxRight[1]));
    EXPECT_FALSE(BoxInView(&right, boxLeft[0], boxLeft[1]));
    EXPECT_TRUE(BoxInView(&left, boxLeft[0], boxLeft[1]));
    EXPECT_FALSE(BoxInView(&left, boxRight[0], boxRight[1]));
    // The stored matrix stays the camera's.
    for (int at = 0; at < 16; ++at)
        EXPECT_EQ(right.matrix[at], camera.matrix[at]);
    EXPECT_NEAR(right.boundsMin[0], 0, 1e-5);
    EXPECT_NEAR(left.boundsMax[0], 0, 1e-5);

    // A job without pixels sees nothing, and nothing divided by its zero width.
    PreparedView empty;
    BuildPreparedView(&empty, &camera, 0, 5, 6, 6);
    EXPECT_EQ(empty.jobRect[0], empty.jobRect[2]);
    const float everything[2][4] = {{-100, -100, -100, 1}, {100, 100, 100, 1}};
    EXPECT_FALSE(BoxInView(&empty, everything[0], everything[1]));
}

TEST(OcclusionView, BoxTestsAgainstPlanes)
{
    PreparedView view;
    PreparedViewFromPlanes(&view, nullptr, 0);
    const float a[4] = {-1e30f, -1e30f, -1e30f, 1}, b[4] = {1e30f, 1e30f, 1e30f, 1};
    EXPECT_TRUE(BoxInView(&view, a, b));

    // x >= 0 and y <= 2.
    const float planes[2][4] = {{1, 0, 0, 0}, {0, -1, 0, 2}};
    PreparedViewFromPlanes(&view, &planes[0][0], 2);
    EXPECT_FALSE(view.farValid);
    struct Case
    {
        float minimum[4], maximum[4];
        bool inView;
    };
    const Case cases[] = {
        {{-1, 0, 0, 1}, {0, 1, 1, 1}, true}, // touches x = 0 from inside (value 0)
        {{-1, 0, 0, 1}, {-0.001f, 1, 1, 1}, false}, {{1, 2, 0, 1}, {2, 5, 1, 1}, true},
        {{1, 2.001f, 0, 1}, {2, 5, 1, 1}, false},   {{5, -5, -5, 1}, {6, -4, -4, 1}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BoxInView(&view, c.minimum, c.maximum), c.inView) << c.maximum[0] << " " << c.minimum[1];
        EXPECT_EQ(BoxPassesPlanes(&view, c.maximum, c.minimum, nullptr), c.inView);
    }
    // A list limits the planes tested.
    const int32_t onlySecond[] = {1, 1};
    EXPECT_TRUE(BoxPassesPlanes(&view, cases[1].maximum, cases[1].minimum, onlySecond));
}

TEST(OcclusionView, ClipBoxToViewUsesTheApproximateReciprocal)
{
    // z >= 1: the corners at z = 0.5 are outside by 0.5, those at 5 inside by 4.
    const float nearPlane[4] = {0, 0, 1, -1};
    PreparedView view;
    PreparedViewFromPlanes(&view, nearPlane, 1);
    float low[4], high[4];
    const float box[2][4] = {{-0.1f, -0.2f, 0.5f, 1}, {0.1f, 0.2f, 5, 1}};
    ClipBoxToView(&view, box[0], box[1], nullptr, low, high);
    const float v = 4 * _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(4.5f)));
    EXPECT_NEAR(low[2], 5 + v * (0.5f - 5), 1e-6);
    EXPECT_NEAR(low[2], 1, 4.5f * kReciprocalError);
    EXPECT_NE(low[2], 0.5f);
    EXPECT_EQ(high[2], 5);
    EXPECT_EQ(low[0], -0.1f);
    EXPECT_EQ(high[1], 0.2f);
    // An empty list clips nothing.
    const int32_t none[] = {0};
    ClipBoxToView(&view, box[0], box[1], none, low, high);
    EXPECT_EQ(low[2], 0.5f);

    const OcclusionCamera camera = PerspectiveCamera(1, 1, 10);
    BuildPreparedView(&view, &camera, 0, 0, 1, 0);
    // Inside: unchanged. Behind the far plane, outside the bounds: empty.
    const float inside[2][4] = {{-0.5f, -0.5f, 2, 1}, {0.5f, 0.5f, 3, 1}};
    ClipBoxToView(&view, inside[0], inside[1], nullptr, low, high);
    EXPECT_EQ(std::vector<float>(low, low + 3), std::vector<float>(inside[0], inside[0] + 3));
    EXPECT_EQ(std::vector<float>(high, high + 3), std::vector<float>(inside[1], inside[1] + 3));
    const float behind[2][4] = {{-1, -1, 20, 1}, {1, 1, 30, 1}};
    ClipBoxToView(&view, behind[0], behind[1], nullptr, low, high);
    EXPECT_EQ(low[0], kOcclusionUnbounded);
    EXPECT_EQ(high[0], -kOcclusionUnbounded);
    // Clamped to the bounds first: a box reaching past the far rectangle ends at it.
    const float deep[2][4] = {{-0.1f, -0.1f, 2, 1}, {0.1f, 0.1f, 50, 1}};
    ClipBoxToView(&view, deep[0], deep[1], nullptr, low, high);
    EXPECT_NEAR(high[2], 10, 8 * kReciprocalError);
    EXPECT_EQ(low[2], 2);
}

TEST(OcclusionView, CornersAndNearRectangle)
{
    const OcclusionCamera camera = PerspectiveCamera(2, 1, 10);
    PreparedView view;
    BuildPreparedView(&view, &camera, 0, 0, 1, 0);
    float rect[4][3];
    ASSERT_TRUE(NearRectangle(&view, rect));
    // A closed loop: consecutive corners differ in one of x and y only.
    for (int at = 0; at < 4; ++at) {
        const float* p = rect[at];
        const float* q = rect[(at + 1) % 4];
        EXPECT_NEAR(p[2], 1, 1e-5);
        EXPECT_NEAR(std::fabs(p[0]), 0.5f, 1e-5);
        EXPECT_NEAR(std::fabs(p[1]), 0.5f, 1e-5);
        EXPECT_EQ((p[0] != q[0]) + (p[1] != q[1]), 1) << at;
    }
    float far[3];
    ASSERT_TRUE(CameraCorner(&view, 7, far));
    EXPECT_NEAR(far[2], 10, 1e-4);
    // Planes that do not meet in a point: no corner.
    PreparedView flat;
    PreparedViewFromPlanes(&flat, nullptr, 0);
    EXPECT_FALSE(CameraCorner(&flat, 0, far));

    float frustum[6][4];
    bool farValid = false;
    FrustumPlanesFromMatrix(frustum, camera.matrix, &farValid);
    EXPECT_TRUE(farValid);
    for (const auto& plane : frustum)
        EXPECT_NEAR(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2], 1, 1e-5);
    const float zero[16] = {};
    FrustumPlanesFromMatrix(frustum, zero, &farValid);
    EXPECT_FALSE(farValid);
    EXPECT_EQ(frustum[2][0], 0);
}
} // namespace
