// The sample frame in its variants: the deferred and light pre-pass paths against the forward frame, the lamp's
// flare, the keeper's tint and the sample's texts each taken away, every variant rendered in a process of its own on
// the test clock.
#include "Runtime/Player/Tests/Glue/SampleFrameSupport.h"
#include "Runtime/Text/Components/GUIText.h"
#include "Runtime/Text/Components/TextMesh.h"

using namespace sample_frame;

namespace {
// The light buffer of the deferred path is a 10-bit target holding exp2(-light); below the final pass's clamp
// (light 1) a stored value is at least 0.5, where one step of the target is this many 8-bit steps of light at
// most, rounded up.
int DeferredEncodingSteps()
{
    constexpr int kLightBufferBits = 10;
    const double smallestStored = std::exp2(-1.0);
    const double targetStep = 1.0 / ((1 << kLightBufferBits) - 1);
    return int(std::ceil(255.0 * targetStep / (std::log(2.0) * smallestStored)));
}

// The marker's cube on screen, with a pixel's margin: its command buffer draws a base pass alone, which sees the
// light values of the run before it, and those differ by path (see LeftOverLitColour).
bool OnTheMarker(const View& view, int column, int row)
{
    int left = view.width, right = -1, bottom = view.height, top = -1;
    for (int corner = 0; corner < 8; ++corner) {
        const Vec3 point = {kMarkerTop.x + (corner & 1 ? 0.15 : -0.15), corner & 2 ? kMarkerTop.y : 0.0,
                            kMarkerTop.z + (corner & 4 ? 0.15 : -0.15)};
        int x = 0, y = 0;
        view.Project(point, x, y);
        left = std::min(left, x);
        right = std::max(right, x);
        bottom = std::min(bottom, y);
        top = std::max(top, y);
    }
    return left - 1 <= column && column <= right + 1 && bottom - 1 <= row && row <= top + 1;
}

// The plaque's picture is point-filtered and repeats: along the lines between its texels, and along its edges where
// the picture wraps round, a rounding error picks one texel or its neighbour. The two runs draw the plaque from
// differently rounded vertices, so the seams may fall a pixel apart.
bool OnAPlaqueSeam(const View& view, int column, int row)
{
    std::vector<std::array<Vec3, 2>> seams;
    for (const double at : {-0.5, 0.0, 0.5}) {
        seams.push_back({kPlaqueFront + Vec3{at, -0.5, 0}, kPlaqueFront + Vec3{at, 0.5, 0}});
        seams.push_back({kPlaqueFront + Vec3{-0.5, at, 0}, kPlaqueFront + Vec3{0.5, at, 0}});
    }
    for (const auto& seam : seams) {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        view.ProjectToDevice(seam[0], x0, y0);
        view.ProjectToDevice(seam[1], x1, y1);
        // In pixels, as Project places them.
        const double ax = (x0 + 1) * 0.5 * view.width, ay = (y0 + 1) * 0.5 * view.height;
        const double bx = (x1 + 1) * 0.5 * view.width, by = (y1 + 1) * 0.5 * view.height;
        const double px = column + 0.5, py = row + 0.5;
        const double dx = bx - ax, dy = by - ay;
        const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        if (std::hypot(px - (ax + t * dx), py - (ay + t * dy)) <= 1.0)
            return true;
    }
    return false;
}

// On the mirror ball, an edge of the reflected picture (a neighbour in the forward frame differs by more than the
// tolerance): deferred reflections read the ball's normal back from the G-buffer's 10-bit target, whose rounding
// turns the reflected ray enough to move such an edge by a pixel. The ball's key pixels are compared on their own.
bool OnAReflectedEdge(const View& view, const Picture& forward, int column, int row)
{
    Vec3 reflected{};
    if (!ReflectedOffTheBall(view, column, row, reflected))
        return false;
    const uint8_t* here = forward.At(column, row);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int x = column + dx, y = row + dy;
            if (x < 0 || x >= forward.width || y < 0 || y >= forward.height)
                continue;
            const uint8_t* near = forward.At(x, y);
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(near[c]) - int(here[c])) > kKeyTolerance + 1)
                    return true;
        }
    return false;
}

// With reflections from the buffer, the ball's two key pixels are its forward ones within 4.
void ExpectTheMirrorBallAsForward(const Picture& deferred, const Picture& forward)
{
    const View view{deferred.width, deferred.height};
    for (const auto& key : MirrorBallKeyPixels(view)) {
        const uint8_t* a = deferred.At(key[0], key[1]);
        const uint8_t* b = forward.At(key[0], key[1]);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(int(a[c]), int(b[c]), kCaptureTolerance)
                << "the mirror ball at (" << key[0] << ", " << key[1] << "): deferred " << Describe(a) << ", forward "
                << Describe(b);
    }
}

// The deferred frame against the forward one: within the key tolerance and the light buffer's encoding step, but on
// the marker, the plaque's seams and the mirror ball's reflected edges.
void ExpectTheForwardFrame(const Picture& deferred, const Picture& forward)
{
    ASSERT_EQ(deferred.width, forward.width);
    ASSERT_EQ(deferred.height, forward.height);
    const View view{deferred.width, deferred.height};
    const int tolerance = kKeyTolerance + DeferredEncodingSteps();
    EXPECT_EQ(tolerance, 4);
    size_t over = 0, compared = 0;
    std::string first;
    for (int row = 0; row < deferred.height; ++row)
        for (int column = 0; column < deferred.width; ++column) {
            if (OnTheMarker(view, column, row) || OnAPlaqueSeam(view, column, row) ||
                OnAReflectedEdge(view, forward, column, row))
                continue;
            ++compared;
            const uint8_t* a = deferred.At(column, row);
            const uint8_t* b = forward.At(column, row);
            bool differs = false;
            for (int c = 0; c < 3; ++c)
                differs = differs || std::abs(int(a[c]) - int(b[c])) > tolerance;
            if (differs && over++ == 0)
                first = "(" + std::to_string(column) + ", " + std::to_string(row) + "): deferred " + Describe(a) +
                        ", forward " + Describe(b);
        }
    EXPECT_EQ(over, 0u) << "first at " << first;
    EXPECT_GT(compared, size_t(deferred.width) * deferred.height * 9 / 10);
}
} // namespace

// The second data folder's player settings ask for deferred shading: the main camera (path -1) fills the G-buffer
// with the lit shader's deferred pass and lights it with the deferred shader. The frame matches the colours worked
// out from the scene, its reference, and the forward frame's reference.
TEST(PlayerSampleFrame, TheDeferredSampleMatchesItsForwardFrame)
{
    REQUIRE_FRESH_RUNTIME();
    ReportCapture log;
    SampleOnGLCore sample;
    // Like the forward frame's run, it may be told how the device runs.
    ASSERT_TRUE(sample.Start(ORBEL_DEFERRED_SAMPLE_DATA, "-force-glcore", kGfxRendererOpenGLCore,
                             std::getenv("ORBEL_SAMPLE_FRAME_THREADING")))
        << sample.failure;
    std::unique_ptr<Image> frame = RenderTheFrame();
    ASSERT_NE(frame, nullptr);
    // ORBEL_DEFERRED_FRAME_OUTPUT keeps the frame, to make a new reference when the scene changes.
    if (const char* keep = std::getenv("ORBEL_DEFERRED_FRAME_OUTPUT")) {
        ASSERT_TRUE(SaveImageToPNGFile(*frame, keep));
    }
    const Picture picture = FromImage(*frame);
    const SceneObjects scene = FindSceneObjects(LabelQuads());
    ASSERT_TRUE(scene.trail);
    ExpectTheScene(picture, "deferred frame", scene, Path::kDeferred);

    Picture reference;
    ASSERT_TRUE(ReadPng(ORBEL_DEFERRED_FRAME_REFERENCE, reference)) << ORBEL_DEFERRED_FRAME_REFERENCE;
    ExpectTheScene(reference, "deferred reference", scene, Path::kDeferred);
    ExpectTheReference(picture, reference);

    Picture forward;
    ASSERT_TRUE(ReadPng(ORBEL_SAMPLE_FRAME_REFERENCE, forward));
    ExpectTheForwardFrame(picture, forward);
    ExpectTheMirrorBallAsForward(picture, forward);
    sample.Stop();
    const std::string& printed = log.Finish();
    if (testing::Test::HasFailure())
        std::cout << printed;
}

// The sample with its player settings asking for the light pre-pass (path 2): the lit objects draw their pre-pass
// base and final passes around the lights gathered in the light buffer, the others (the mirror ball, the unlit
// ones) forward after them. The frame matches the colours worked out from the scene and the forward frame's
// reference as the deferred one does: the light buffer holds exp2(-light) in 10 bits as target 3 does.
TEST(PlayerSampleFrame, TheLightPrePassSampleMatchesItsForwardFrame)
{
    REQUIRE_FRESH_RUNTIME();
    ReportCapture log;
    SampleOnGLCore sample;
    ASSERT_TRUE(sample.Start(ORBEL_SAMPLE_DATA, "-force-glcore", kGfxRendererOpenGLCore,
                             std::getenv("ORBEL_SAMPLE_FRAME_THREADING")))
        << sample.failure;
    PlayerSettings* settings = GetPlayerSettings();
    ASSERT_NE(settings, nullptr);
    settings->m_RenderingPath = kRenderPathPrePass;
    std::unique_ptr<Image> frame = RenderTheFrame();
    ASSERT_NE(frame, nullptr);
    GameObject* cameraObject = FindNamed<GameObject>("Main Camera");
    ASSERT_NE(cameraObject, nullptr);
    const auto* camera = static_cast<const Camera*>(cameraObject->FindComponentExactClass(Camera::kClassID));
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->CalculateRenderingPath(), kRenderPathPrePass);
    if (const char* keep = std::getenv("ORBEL_PREPASS_FRAME_OUTPUT")) {
        ASSERT_TRUE(SaveImageToPNGFile(*frame, keep));
    }
    const Picture picture = FromImage(*frame);
    const SceneObjects scene = FindSceneObjects(LabelQuads());
    ASSERT_TRUE(scene.trail);
    ExpectTheScene(picture, "light pre-pass frame", scene, Path::kPrePass);
    Picture forward;
    ASSERT_TRUE(ReadPng(ORBEL_SAMPLE_FRAME_REFERENCE, forward));
    ExpectTheForwardFrame(picture, forward);
    sample.Stop();
    const std::string& printed = log.Finish();
    if (testing::Test::HasFailure())
        std::cout << printed;
}

namespace {
// The lamp's flare: one element of size 10 at the lamp (position 0) in the light's colour x (0.5, 0.5, 0.5), faded
// in and at the render settings' strength 1, over a 4 x 4 white texture added to what lies behind it. Its quad's
// half size is a tenth of the depth, some 20 pixels on this screen.
constexpr Rgb kLampFlareElementColour = {0.5f, 0.5f, 0.5f};
constexpr int kLampFlareInnerPixels = 12;
constexpr int kLampFlareOuterPixels = 32;

// Asked by the test below in a process of its own: the frame with the main camera's flare layer off, written to
// the file the variable names.
constexpr const char* kWithoutFlaresVariable = "ORBEL_SAMPLE_FRAME_WITHOUT_FLARES";

std::unique_ptr<Image> RenderTheFrameWithFlares(bool flares)
{
    if (!flares) {
        GameObject* camera = FindNamed<GameObject>("Main Camera");
        auto* layer = camera ? static_cast<Behaviour*>(camera->FindComponentExactClass(FlareLayer::kClassID)) : nullptr;
        EXPECT_NE(layer, nullptr);
        if (layer)
            layer->SetEnabled(false);
    }
    return RenderTheFrame();
}

// The frame the test writes when it runs alone with the variable naming the file.
Picture FrameOfTheTestAlone(const char* variable, const char* test)
{
    const std::filesystem::path written =
        std::filesystem::temp_directory_path() /
        ("orbel-courtyard-" + std::string(test) + "-" + std::to_string(getpid()) + ".png");
    std::string output;
    const int status = RunFrameTestAlone(std::string(variable) + "='" + written.string() + "'", test, output);
    Picture picture;
    EXPECT_EQ(status, 0) << output;
    EXPECT_TRUE(ReadPng(written, picture)) << output;
    std::filesystem::remove(written);
    return picture;
}
} // namespace

// The frame rendered again with the flare layer off (in a process of its own, the same frame on the test clock):
// around the lamp the flare adds its colour, clamped; away from it the two frames are the same.
TEST(PlayerSampleFrame, TheLampsFlareAddsItsColourToTheFrameWithoutIt)
{
    REQUIRE_FRESH_RUNTIME();
    const char* withoutFlares = std::getenv(kWithoutFlaresVariable);
    const Picture without =
        withoutFlares ? Picture()
                      : FrameOfTheTestAlone(kWithoutFlaresVariable, "TheLampsFlareAddsItsColourToTheFrameWithoutIt");
    ReportCapture log;
    SampleOnGLCore sample;
    ASSERT_TRUE(sample.Start(ORBEL_SAMPLE_DATA, "-force-glcore", kGfxRendererOpenGLCore, nullptr)) << sample.failure;
    std::unique_ptr<Image> frame = RenderTheFrameWithFlares(!withoutFlares);
    ASSERT_NE(frame, nullptr);
    if (withoutFlares) {
        EXPECT_TRUE(SaveImageToPNGFile(*frame, withoutFlares));
    }
    sample.Stop();
    const std::string& printed = log.Finish();
    if (testing::Test::HasFailure())
        std::cout << printed;
    if (withoutFlares || testing::Test::HasFailure())
        return;

    const Picture with = FromImage(*frame);
    ASSERT_EQ(with.width, without.width);
    ASSERT_EQ(with.height, without.height);
    int lampColumn = 0, lampRow = 0;
    View{with.width, with.height}.Project(kLampPosition, lampColumn, lampRow);
    const float gain = LinearToGammaSpace(1.0f);
    const int inner = kLampFlareInnerPixels;
    for (auto [dx, dy] : {std::pair{0, 0}, {-inner, 0}, {inner, 0}, {0, -inner}, {0, inner}}) {
        const int column = lampColumn + dx, row = lampRow + dy;
        ASSERT_TRUE(column >= 0 && column < with.width && row >= 0 && row < with.height);
        const uint8_t* behind = without.At(column, row);
        Rgb expected;
        for (int c = 0; c < 3; ++c)
            expected[c] = std::min(1.0f, behind[c] / 255.0f + kLampColour[c] * kLampFlareElementColour[c] * gain);
        EXPECT_LE(LargestDifference(with.At(column, row), expected), kKeyTolerance)
            << "at (" << column << ", " << row << ") the frame is " << Describe(with.At(column, row))
            << ", without the flare " << Describe(behind);
    }
    int differing = 0;
    for (int row = 0; row < with.height; ++row)
        for (int column = 0; column < with.width; ++column)
            if (std::max(std::abs(column - lampColumn), std::abs(row - lampRow)) > kLampFlareOuterPixels &&
                std::memcmp(with.At(column, row), without.At(column, row), 3) != 0)
                ++differing;
    EXPECT_EQ(differing, 0) << "pixels away from the lamp differ";
}

namespace {
// Asked by the test below in a process of its own: the frame with Block 3's property block taken off before the
// pass that is read, written to the file the variable names.
constexpr const char* kWithoutTintVariable = "ORBEL_SAMPLE_FRAME_WITHOUT_TINT";

void TakeOffBlock3sTint()
{
    GameObject* block = FindNamed<GameObject>("Block 3");
    auto* renderer = block ? static_cast<Renderer*>(block->FindComponentDerivedFrom(Renderer::kClassID)) : nullptr;
    ASSERT_NE(renderer, nullptr);
    EXPECT_NE(renderer->GetPropertyBlock(), nullptr) << "the keeper gave Block 3 no property block";
    renderer->ClearPropertyBlock();
}

// Whether the pixel lies in the screen box of Block 3's corners, widened by a pixel for the rasteriser's edges.
bool OnBlock3(const View& view, int column, int row)
{
    int left = view.width, right = -1, bottom = view.height, top = -1;
    for (int corner = 0; corner < 8; ++corner) {
        const Vec3 half = kBlock3Bounds.half;
        const Vec3 point = kBlock3Bounds.centre + Vec3{corner & 1 ? half.x : -half.x, corner & 2 ? half.y : -half.y,
                                                       corner & 4 ? half.z : -half.z};
        int x = 0, y = 0;
        view.Project(point, x, y);
        left = std::min(left, x), right = std::max(right, x), bottom = std::min(bottom, y), top = std::max(top, y);
    }
    return left - 1 <= column && column <= right + 1 && bottom - 1 <= row && row <= top + 1;
}
} // namespace

// The frame rendered again with Block 3's property block taken off (in a process of its own, the same frame on the
// test clock): there its top is the stone lit as the tint is, and every pixel off Block 3 is the same in both.
TEST(PlayerSampleFrame, TheKeepersTintChangesBlock3AndNothingElse)
{
    REQUIRE_FRESH_RUNTIME();
    const char* withoutTint = std::getenv(kWithoutTintVariable);
    const Picture without =
        withoutTint ? Picture()
                    : FrameOfTheTestAlone(kWithoutTintVariable, "TheKeepersTintChangesBlock3AndNothingElse");
    ReportCapture log;
    SampleOnGLCore sample;
    ASSERT_TRUE(sample.Start(ORBEL_SAMPLE_DATA, "-force-glcore", kGfxRendererOpenGLCore, nullptr)) << sample.failure;
    std::unique_ptr<Image> frame = RenderTheFrame(withoutTint ? &TakeOffBlock3sTint : nullptr);
    ASSERT_NE(frame, nullptr);
    if (withoutTint) {
        EXPECT_TRUE(SaveImageToPNGFile(*frame, withoutTint));
    }
    sample.Stop();
    const std::string& printed = log.Finish();
    if (testing::Test::HasFailure())
        std::cout << printed;
    if (withoutTint || testing::Test::HasFailure())
        return;

    const Picture with = FromImage(*frame);
    ASSERT_EQ(with.width, without.width);
    ASSERT_EQ(with.height, without.height);
    const View view{with.width, with.height};
    int column = 0, row = 0;
    view.Project({0, 1, -3}, column, row);
    const Vec3 top = view.Unproject(column, row, {0, 1, 0}, {0, 1, -3});
    const Rgb stone = LitColour(view, kStone, top, {0, 1, 0}, kBlock3Bounds);
    const Rgb tint = LitColour(view, kBlock3Tint, top, {0, 1, 0}, kBlock3Bounds);
    EXPECT_LE(LargestDifference(without.At(column, row), stone), kKeyTolerance)
        << "untinted top " << Describe(without.At(column, row));
    EXPECT_LE(LargestDifference(with.At(column, row), tint), kKeyTolerance)
        << "tinted top " << Describe(with.At(column, row));
    int differing = 0, onTheBlock = 0;
    for (int y = 0; y < with.height; ++y)
        for (int x = 0; x < with.width; ++x)
            if (std::memcmp(with.At(x, y), without.At(x, y), 3) != 0)
                ++(OnBlock3(view, x, y) ? onTheBlock : differing);
    EXPECT_EQ(differing, 0) << "pixels off Block 3 differ";
    EXPECT_GT(onTheBlock, 100);
}

namespace {
// Asked by the test below in a process of its own: the frame with the signboard and the caption switched off before
// the pass that is read, written to the file the variable names.
constexpr const char* kWithoutTextVariable = "ORBEL_SAMPLE_FRAME_WITHOUT_TEXT";

void SwitchOffTheSignAndTheCaption()
{
    for (const char* name : {"Signboard", "Caption"}) {
        GameObject* gameObject = FindNamed<GameObject>(name);
        ASSERT_NE(gameObject, nullptr) << name;
        gameObject->Deactivate(kDeactivateNormal);
    }
}

// A screen box, columns and rows from the lower left, widened by a pixel for the rasteriser's edges.
struct PixelBox
{
    int left, right, bottom, top;
    bool Holds(int column, int row) const
    {
        return left - 1 <= column && column <= right + 1 && bottom - 1 <= row && row <= top + 1;
    }
};

// The quads of characters [first, last) of the sign's text mesh, as the camera sees them.
PixelBox SignBox(const View& view, int first, int last)
{
    PixelBox box{view.width, -1, view.height, -1};
    GameObject* sign = FindNamed<GameObject>("Signboard");
    auto* text = sign ? static_cast<TextMesh*>(sign->FindComponentExactClass(TextMesh::kClassID)) : nullptr;
    Mesh* mesh = text ? text->GetMesh() : nullptr;
    EXPECT_TRUE(mesh && mesh->GetVertexCount() >= uint32_t(last) * 4);
    if (!mesh || mesh->GetVertexCount() < uint32_t(last) * 4)
        return box;
    auto vertex = mesh->GetVertexBegin();
    for (int i = first * 4; i < last * 4; ++i) {
        const Vector3f world = sign->QueryTransform()->TransformPoint(vertex[i]);
        int x = 0, y = 0;
        view.Project({world.x, world.y, world.z}, x, y);
        box.left = std::min(box.left, x), box.right = std::max(box.right, x);
        box.bottom = std::min(box.bottom, y), box.top = std::max(box.top, y);
    }
    return box;
}

// The caption's rectangle on screen, or the part of it from its left edge that is `width` wide.
PixelBox CaptionBox(float width = -1.0f)
{
    GameObject* caption = FindNamed<GameObject>("Caption");
    auto* text = caption ? static_cast<GUIText*>(caption->FindComponentExactClass(GUIText::kClassID)) : nullptr;
    EXPECT_NE(text, nullptr);
    if (!text)
        return PixelBox{0, -1, 0, -1};
    const Rectf rect = text->GetScreenRect(GetCameraOrScreenPixelRect(nullptr));
    const float right = width < 0.0f ? rect.x + rect.width : rect.x + width;
    return PixelBox{int(std::floor(rect.x)), int(std::ceil(right)), int(std::floor(rect.y)),
                    int(std::ceil(rect.y + rect.height))};
}

int DifferingPixels(const Picture& a, const Picture& b, const PixelBox& box)
{
    int differing = 0;
    for (int y = std::max(0, box.bottom); y <= std::min(a.height - 1, box.top); ++y)
        for (int x = std::max(0, box.left); x <= std::min(a.width - 1, box.right); ++x)
            differing += std::memcmp(a.At(x, y), b.At(x, y), 3) != 0;
    return differing;
}
} // namespace

// The frame rendered again with the signboard and the caption switched off (in a process of its own, the same frame
// on the test clock): the first letters of the sign's "COURTYARD" and of the caption change pixels, and nothing
// off the two texts differs.
TEST(PlayerSampleFrame, TheSignAndTheCaptionDrawTheirLettersOverTheFrameWithoutThem)
{
    REQUIRE_FRESH_RUNTIME();
    const char* withoutText = std::getenv(kWithoutTextVariable);
    const Picture without =
        withoutText
            ? Picture()
            : FrameOfTheTestAlone(kWithoutTextVariable, "TheSignAndTheCaptionDrawTheirLettersOverTheFrameWithoutThem");
    ReportCapture log;
    SampleOnGLCore sample;
    ASSERT_TRUE(sample.Start(ORBEL_SAMPLE_DATA, "-force-glcore", kGfxRendererOpenGLCore, nullptr)) << sample.failure;
    std::unique_ptr<Image> frame = RenderTheFrame(withoutText ? &SwitchOffTheSignAndTheCaption : nullptr);
    ASSERT_NE(frame, nullptr);
    if (withoutText) {
        EXPECT_TRUE(SaveImageToPNGFile(*frame, withoutText));
    }
    const Picture with = FromImage(*frame);
    const View view{with.width, with.height};
    const PixelBox firstOfTheSign = SignBox(view, 0, 1), wholeSign = SignBox(view, 0, 9);
    // The caption's 'A' is at most its font's size wide.
    const PixelBox firstOfTheCaption = CaptionBox(16.0f), wholeCaption = CaptionBox();
    sample.Stop();
    const std::string& printed = log.Finish();
    if (testing::Test::HasFailure())
        std::cout << printed;
    if (withoutText || testing::Test::HasFailure())
        return;

    ASSERT_EQ(with.width, without.width);
    ASSERT_EQ(with.height, without.height);
    EXPECT_GT(DifferingPixels(with, without, firstOfTheSign), 0) << "the sign's C";
    EXPECT_GT(DifferingPixels(with, without, firstOfTheCaption), 0) << "the caption's A";
    int elsewhere = 0;
    for (int y = 0; y < with.height; ++y)
        for (int x = 0; x < with.width; ++x)
            elsewhere += !wholeSign.Holds(x, y) && !wholeCaption.Holds(x, y) &&
                         std::memcmp(with.At(x, y), without.At(x, y), 3) != 0;
    EXPECT_EQ(elsewhere, 0) << "pixels off the two texts differ";
}
