#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Objects/AddRemoveComponent.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Physics2D/PolygonDecomposition2D.h"
#include "Runtime/Physics2D/Tests/Support/Physics2DFixture.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/Sprites/SpriteOutline.h"
#include "Runtime/Renderers/Sprites/SpriteRenderer.h"
#include "Runtime/Serialize/Tests/Support/StoredTree.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

namespace {
using Paths = std::vector<std::vector<Vector2f>>;

double SignedArea(const Vector2f* points, int count)
{
    double area = 0.0;
    for (int i = 0; i < count; ++i) {
        const Vector2f& a = points[i];
        const Vector2f& b = points[(i + 1) % count];
        area += 0.5 * (double(a.x) * b.y - double(b.x) * a.y);
    }
    return area;
}

Polygon2D MakePaths(const Paths& paths)
{
    Polygon2D polygon;
    polygon.SetPathCount(int(paths.size()));
    for (size_t k = 0; k < paths.size(); ++k)
        polygon.SetPath(int(k), paths[k].data(), paths[k].size());
    return polygon;
}

// A star of the given number of tips, alternating radii 2 and 1: concave everywhere between its tips.
std::vector<Vector2f> Star(int points)
{
    std::vector<Vector2f> star;
    for (int i = 0; i < points; ++i) {
        const float angle = 6.2831855f * float(i) / float(points);
        const float radius = i % 2 ? 1.0f : 2.0f;
        star.push_back(Vector2f(radius * std::cos(angle), radius * std::sin(angle)));
    }
    return star;
}

const std::vector<Vector2f> kL = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};

Paths Square(float half, const Vector2f& centre, bool clockwise)
{
    std::vector<Vector2f> square = {centre + Vector2f(-half, -half), centre + Vector2f(half, -half),
                                    centre + Vector2f(half, half), centre + Vector2f(-half, half)};
    if (clockwise)
        std::reverse(square.begin(), square.end());
    return {square};
}

Paths Join(Paths a, const Paths& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Every piece is convex (counter-clockwise, no reflex corner), of 3 to 8 vertices, and the pieces cover the
// outline's area under the odd rule.
TEST(PolygonDecomposition2D, PiecesAreConvexAndCoverTheOutline)
{
    std::vector<Vector2f> comb;
    for (int tooth = 0; tooth < 6; ++tooth) {
        comb.push_back(Vector2f(float(2 * tooth), 1));
        comb.push_back(Vector2f(float(2 * tooth), 3));
        comb.push_back(Vector2f(float(2 * tooth + 1), 3));
        comb.push_back(Vector2f(float(2 * tooth + 1), 1));
    }
    comb.push_back(Vector2f(11, 0));
    comb.push_back(Vector2f(0, 0));
    const std::vector<Vector2f> star = Star(64);
    struct Case
    {
        const char* name;
        Paths paths;
        double area;
        size_t fewestPieces;
    } cases[] = {
        {"L of six points", {kL}, 3.0, 2},
        {"star of 64 points", {star}, std::fabs(SignedArea(star.data(), int(star.size()))), 8},
        {"comb", {comb}, 11.0 + 6 * 2.0, 6},
        {"nested squares wound alike", Join(Square(2, {0, 0}, false), Square(1, {0, 0}, false)), 12.0, 4},
        {"nested squares wound against", Join(Square(2, {0, 0}, false), Square(1, {0, 0}, true)), 12.0, 4},
        {"crossing bow tie", {{{0, 0}, {2, 2}, {2, 0}, {0, 2}}}, 2.0, 2},
        {"two islands", Join(Square(1, {0, 0}, true), Square(1, {5, 0}, false)), 8.0, 2},
    };
    Matrix4x4f identity;
    identity.SetIdentity();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PolygonDecomposition2D result;
        ASSERT_TRUE(DecomposePolygon2D(MakePaths(c.paths), identity, Vector2f(), result));
        EXPECT_FALSE(result.piecesDropped);
        EXPECT_GE(result.pieces.size(), c.fewestPieces);
        double area = 0.0;
        for (const ConvexPiece2D& piece : result.pieces) {
            ASSERT_GE(piece.count, 3);
            ASSERT_LE(piece.count, ConvexPiece2D::kMaxVertices);
            for (int i = 0; i < piece.count; ++i) {
                const Vector2f& a = piece.vertices[i];
                const Vector2f& b = piece.vertices[(i + 1) % piece.count];
                const Vector2f& d = piece.vertices[(i + 2) % piece.count];
                EXPECT_GE((b.x - a.x) * (d.y - b.y) - (b.y - a.y) * (d.x - b.x), -1e-6f) << "reflex corner";
            }
            area += SignedArea(piece.vertices, piece.count);
        }
        EXPECT_NEAR(area, c.area, c.area * 1e-5);
    }
}

TEST(PolygonDecomposition2D, TransformedPathsWeldAndRejectFarOrBrokenPoints)
{
    Matrix4x4f twice;
    twice.SetScale(Vector3f(2, 2, 2));
    const Vector2f points[] = {{0, 0}, {0.001f, 0}, {1, 0}, {1, 1}};
    Vector2f out[4];
    ASSERT_EQ(TransformPathPoints(points, 4, twice, Vector2f(1, 0), out), 3u);
    EXPECT_EQ(out[0], Vector2f(2, 0));
    EXPECT_EQ(out[1], Vector2f(4, 0));
    EXPECT_EQ(out[2], Vector2f(4, 2));
    const Vector2f far[] = {{0, 0}, {2e6f, 0}, {1, 1}};
    EXPECT_EQ(TransformPathPoints(far, 3, twice, Vector2f(), out), 0u);
    const Vector2f broken[] = {{0, 0}, {kNaN, 0}, {1, 1}};
    EXPECT_EQ(TransformPathPoints(broken, 3, twice, Vector2f(), out), 0u);
    // The z row counts: a point pushed far along z by the matrix is far too.
    Matrix4x4f lifted;
    lifted.SetTranslate(Vector3f(0, 0, 2e6f));
    EXPECT_EQ(TransformPathPoints(points, 4, lifted, Vector2f(), out), 0u);
}

class PolygonCollider2DTest : public Physics2DRendererSceneTest
{
protected:
    void RegisterMoreClassCallbacks() override
    {
        Physics2DRendererSceneTest::RegisterMoreClassCallbacks();
        RegisterTextureClassCallbacks();
        RegisterSpriteRendererClassCallbacks();
    }

    PolygonCollider2D& MakePolygon(const Paths& paths, const Vector3f& position = Vector3f())
    {
        auto& polygon = *Find<PolygonCollider2D>(MakeObject("Polygon", position, "PolygonCollider2D"));
        polygon.GetPaths() = MakePaths(paths);
        polygon.Recreate();
        return polygon;
    }

    static double FixtureArea(const Collider2D& collider)
    {
        double area = 0.0;
        for (const b2Fixture* fixture : collider.GetFixtures())
            area += Box2DBackend::GetFixtureMassData(*fixture)->area;
        return area;
    }
};

TEST_F(PolygonCollider2DTest, OutlinesBecomeConvexFixturesWithTheirErrorStates)
{
    std::vector<Vector2f> farPath = {{0, 0}, {1, 0}, {2e6f, 1}};
    std::vector<Vector2f> nanPath = {{3, 3}, {kNaN, 3}, {4, 4}};
    // A triangle island thinner than the library takes: dropped, the square stays.
    std::vector<Vector2f> sliver = {{5, 0}, {6, 0}, {5.5f, 1e-7f}};
    struct Case
    {
        const char* name;
        Paths paths;
        int errorState;
        double area;
        int fewestShapes;
    } cases[] = {
        {"L of six points", {kL}, Collider2D::kErrorNone, 3.0, 2},
        {"ring of nested squares", Join(Square(2, {0, 0}, false), Square(1, {0, 0}, false)), Collider2D::kErrorNone,
         12.0, 4},
        {"first path of two points", Join({{{0, 0}, {1, 1}}}, Square(1, {0, 0}, false)), Collider2D::kErrorNoShape, 0.0,
         0},
        {"no path", {}, Collider2D::kErrorNoShape, 0.0, 0},
        {"sliver island", Join(Square(0.5f, {0.5f, 0.5f}, false), {sliver}), Collider2D::kErrorPiecesDropped, 1.0, 1},
        {"path with a far point", Join(Square(0.5f, {0.5f, 0.5f}, false), {farPath}), Collider2D::kErrorNone, 1.0, 1},
        {"path with a NaN", Join(Square(0.5f, {0.5f, 0.5f}, false), {nanPath}), Collider2D::kErrorNone, 1.0, 1},
        {"only a far path", Join({farPath}, {}), Collider2D::kErrorNoShape, 0.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PolygonCollider2D& polygon = MakePolygon(c.paths, Vector3f(20, 0, 0));
        EXPECT_EQ(polygon.GetErrorState(), c.errorState);
        EXPECT_GE(polygon.GetShapeCount(), c.fewestShapes);
        if (c.area == 0.0) {
            EXPECT_EQ(polygon.GetShapeCount(), 0);
        }
        EXPECT_NEAR(FixtureArea(polygon), c.area, c.area * 1e-5);
        for (const b2Fixture* fixture : polygon.GetFixtures())
            EXPECT_LE(Box2DBackend::GetPolygonVertexCount(*fixture), 8);
    }
    // The ring's hole is open, its band is not; both in world space on the ground body.
    PolygonCollider2D& ring = MakePolygon(Join(Square(2, {0, 0}, false), Square(1, {0, 0}, true)), Vector3f(20, 0, 0));
    EXPECT_FALSE(ring.OverlapPoint(Vector2f(20, 0)));
    EXPECT_TRUE(ring.OverlapPoint(Vector2f(21.5f, 0)));
}

TEST_F(PolygonCollider2DTest, TooManyStoredPointsGiveNoShape)
{
    std::vector<Vector2f> many = Star(int(kMaxDecompositionPoints) + 2);
    PolygonCollider2D& polygon = MakePolygon({many});
    EXPECT_EQ(polygon.GetShapeCount(), 0);
    EXPECT_EQ(polygon.GetErrorState(), Collider2D::kErrorNoShape);
    const std::vector<Vector2f> fewer = Star(64);
    polygon.GetPaths().SetPoints(fewer.data(), fewer.size());
    polygon.Recreate();
    EXPECT_GT(polygon.GetShapeCount(), 0);
}

TEST_F(PolygonCollider2DTest, PrimitivesResetAndTheUpdateMessage)
{
    PolygonCollider2D& polygon = MakePolygon({kL});
    polygon.CreatePrimitive(3, Vector2f(1, 1), Vector2f(0, 0), true);
    ASSERT_EQ(polygon.GetPaths().GetPathCount(), 1u);
    const Polygon2D::Path& triangle = polygon.GetPaths().GetPath(0);
    ASSERT_EQ(triangle.size(), 3u);
    const Vector2f expected[] = {{0, 1}, {0.8660254f, -0.5f}, {-0.8660254f, -0.5f}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(triangle[size_t(i)].x, expected[i].x, 1e-6f) << i;
        EXPECT_NEAR(triangle[size_t(i)].y, expected[i].y, 1e-6f) << i;
    }
    EXPECT_EQ(polygon.GetShapeCount(), 1);
    EXPECT_EQ(polygon.GetTotalPointCount(), 3u);

    // The update message replaces the first path and rebuilds; an empty list changes nothing.
    SpriteOutlinePaths update{kL};
    MessageData data(kMessageParameterCollider2DUpdate, reinterpret_cast<intptr_t>(&update));
    polygon.GetGameObject().SendMessage(kOnUpdateCollider2D, data);
    EXPECT_EQ(polygon.GetTotalPointCount(), 6u);
    EXPECT_GE(polygon.GetShapeCount(), 2);
    SpriteOutlinePaths none;
    MessageData empty(kMessageParameterCollider2DUpdate, reinterpret_cast<intptr_t>(&none));
    polygon.GetGameObject().SendMessage(kOnUpdateCollider2D, empty);
    EXPECT_EQ(polygon.GetTotalPointCount(), 6u);

    polygon.Reset();
    EXPECT_EQ(polygon.GetPaths().GetPathCount(), 0u);
}

// Added beside a sprite renderer the collider takes the sprite's outline; beside another renderer a pentagon over
// its bounds; alone a unit pentagon.
TEST_F(PolygonCollider2DTest, AddedBesideARendererTheOutlineFitsIt)
{
    auto* texture = Produce<Texture2D>();
    texture->Reset();
    ASSERT_TRUE(texture->InitTexture(64, 64, kTexFormatRGBA32, 0));
    auto* sprite = Produce<Sprite>();
    sprite->Reset();
    const SpriteOutlinePaths given{{Vector2f(-20, -20), Vector2f(20, -20), Vector2f(20, 20), Vector2f(-20, 20)}};
    sprite->Initialize(texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 10.0f, 0, 1, Vector4f(0, 0, 0, 0), true,
                       &given);
    GameObject& drawn = MakeObject("Sprite", Vector3f(), "SpriteRenderer");
    Find<SpriteRenderer>(drawn)->SetSprite(PPtr<Sprite>(sprite->GetInstanceID()));
    auto* outlined = static_cast<PolygonCollider2D*>(AddComponentByName(drawn, "PolygonCollider2D"));
    ASSERT_NE(outlined, nullptr);
    ASSERT_EQ(outlined->GetPaths().GetPathCount(), 1u);
    ASSERT_EQ(outlined->GetPaths().GetPath(0).size(), 4u);
    for (const Vector2f& point : outlined->GetPaths().GetPath(0)) {
        EXPECT_FLOAT_EQ(std::fabs(point.x), 2.0f);
        EXPECT_FLOAT_EQ(std::fabs(point.y), 2.0f);
    }
    EXPECT_NEAR(FixtureArea(*outlined), 16.0, 1e-4);

    auto* mesh = Produce<Mesh>();
    mesh->SetBounds(AABB(Vector3f(0.5f, 0.25f, 0.0f), Vector3f(2.0f, 1.0f, 0.5f)));
    GameObject& meshed = MakeObject("Mesh", Vector3f(), "MeshFilter", "MeshRenderer");
    Find<MeshFilter>(meshed)->SetSharedMesh(PPtr<Mesh>(mesh->GetInstanceID()));
    auto* pentagon = static_cast<PolygonCollider2D*>(AddComponentByName(meshed, "PolygonCollider2D"));
    ASSERT_NE(pentagon, nullptr);
    ASSERT_EQ(pentagon->GetPaths().GetPathCount(), 1u);
    ASSERT_EQ(pentagon->GetPaths().GetPath(0).size(), 5u);
    EXPECT_NEAR(pentagon->GetPaths().GetPath(0)[0].x, 0.5f, 1e-6f);
    EXPECT_NEAR(pentagon->GetPaths().GetPath(0)[0].y, 2.25f, 1e-6f);
    EXPECT_GT(pentagon->GetShapeCount(), 0);

    GameObject& bare = MakeObject("Bare", Vector3f());
    auto* unit = static_cast<PolygonCollider2D*>(AddComponentByName(bare, "PolygonCollider2D"));
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(unit->GetPaths().GetPathCount(), 1u);
    ASSERT_EQ(unit->GetPaths().GetPath(0).size(), 5u);
    EXPECT_EQ(unit->GetPaths().GetPath(0)[0], Vector2f(0, 1));
}

TEST_F(PolygonCollider2DTest, APolygonOnABodyCarriesItsAreaAsMass)
{
    GameObject& crate = MakeObject("Crate", Vector3f(0, 5, 0), "Rigidbody2D", "PolygonCollider2D");
    auto& polygon = *Find<PolygonCollider2D>(crate);
    Rigidbody2D& body = *Find<Rigidbody2D>(crate);
    body.SetUseAutoMass(true);
    polygon.GetPaths().SetPoints(kL.data(), kL.size());
    polygon.Recreate();
    ASSERT_GE(polygon.GetShapeCount(), 2);
    EXPECT_EQ(polygon.GetBody(), body.GetBody());
    EXPECT_NEAR(body.GetMass(), 3.0f, 1e-3f);
}
// Older data stored the paths as m_Poly: they read as m_Points.
TEST_F(PolygonCollider2DTest, PathsStoredUnderTheOldNameAreRead)
{
    PolygonCollider2D& source = MakePolygon({kL});
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToBuffer(source, bytes));
    const TypeTree tree = StoredTree("PolygonCollider2D", [&source](TypeTreeBuilder& b) {
        static_cast<Collider2D&>(source).Transfer(b);
        Polygon2D paths;
        b.Transfer(paths, "m_Poly", 16);
    });
    PolygonCollider2D& read = MakePolygon({});
    ASSERT_TRUE(ReadObjectWithTypeTree(read, tree, bytes));
    ASSERT_EQ(read.GetPaths().GetPathCount(), 1u);
    ASSERT_EQ(read.GetPaths().GetPath(0).size(), kL.size());
    EXPECT_EQ(read.GetPaths().GetPath(0)[4], kL[4]);
}
// Found by fuzzing: turned by some hundredths of a degree, these paths give pieces that looked large enough when
// measured about the origin but not about their first corner, where the library measures (and aborts). Every
// piece made is one the library takes.
TEST_F(PolygonCollider2DTest, PiecesTheLibraryWouldRefuseAreDropped)
{
    auto f = [](uint32_t bits) { return std::bit_cast<float>(bits); };
    const Paths paths = {
        {{0.75f, f(1048576036u)}, {0.75f, 0.75f}, {2.0f, f(8421376u)}, {f(4128768u), f(1065353279u)}, {1, 2}, {0, 2}},
        {{0.25f, 0.25f}, {3.390625f, f(2147492927u)}, {f(1073741886u), f(1073741887u)}},
    };
    PolygonCollider2D& polygon = MakePolygon(paths);
    Transform& transform = TransformOf(polygon.GetGameObject());
    for (int step = 0; step < 200; ++step) {
        const float angle = float(step) * 0.0000872665f;
        transform.SetRotation(Quaternionf(0, 0, std::sin(0.5f * angle), std::cos(0.5f * angle)));
        polygon.Recreate();
        ASSERT_GT(polygon.GetShapeCount(), 0) << step;
        for (const b2Fixture* fixture : polygon.GetFixtures())
            ASSERT_GT(Box2DBackend::GetFixtureMassData(*fixture)->area, 1.1920929e-7f) << step;
    }
}
} // namespace
