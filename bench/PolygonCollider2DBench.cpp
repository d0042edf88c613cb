// 1,000 rebuilds of a PolygonCollider2D holding a concave star of 64 points on a dynamic body (shape matrix, path
// transform, odd-rule tessellation, merge into convex pieces, checks, fixtures and one mass reset) against the same
// work driven directly: the tessellator and the merge on the star's points and library polygon fixtures made from
// the pieces on a body of the adapter. Both sides check the fixture count and the area the fixtures cover. Each
// rebuild is followed by a world step, as in a game: without one the library's broad phase keeps every new proxy
// in its move buffer and each destroyed one is searched for there, which outweighs the rest a hundredfold.
#include "BenchTimings.h"
#include "ObjectModelBenchScope.h"

#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Meshes/Tessellator.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Physics2D/Box2DBackend.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/PolygonDecomposition2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Player/TimeManager.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {
constexpr int kRebuilds = 1000;
constexpr int kStarPoints = 64;

std::vector<Vector2f> Star()
{
    std::vector<Vector2f> star;
    for (int i = 0; i < kStarPoints; ++i) {
        const float angle = 6.2831855f * float(i) / float(kStarPoints);
        const float radius = i % 2 ? 1.0f : 2.0f;
        star.push_back(Vector2f(radius * std::cos(angle), radius * std::sin(angle)));
    }
    return star;
}

double StarArea()
{
    const std::vector<Vector2f> star = Star();
    double area = 0.0;
    for (size_t i = 0; i < star.size(); ++i) {
        const Vector2f& a = star[i];
        const Vector2f& b = star[(i + 1) % star.size()];
        area += 0.5 * (double(a.x) * b.y - double(b.x) * a.y);
    }
    return area;
}

template <typename Fixtures> double AreaOf(const Fixtures& fixtures)
{
    double area = 0.0;
    for (const b2Fixture* fixture : fixtures)
        area += Box2DBackend::GetFixtureMassData(*fixture)->area;
    return area;
}

// The pieces a single decomposition makes: the count both sides must end with.
size_t ExpectedPieces()
{
    Polygon2D polygon;
    const std::vector<Vector2f> star = Star();
    polygon.SetPoints(star.data(), star.size());
    Matrix4x4f identity;
    identity.SetIdentity();
    PolygonDecomposition2D result;
    DecomposePolygon2D(polygon, identity, Vector2f(), result);
    return result.pieces.size();
}

void Step()
{
    Box2DBackend::Step(*GetPhysics2DWorld(), TimeManager::kDefaultFixedDeltaTime, 8, 3);
}

void CheckFixtures(benchmark::State& state, size_t count, double area)
{
    CheckEqual(state, count, ExpectedPieces(), "the star became its convex pieces");
    CheckWork(state, count > 0 && std::fabs(area - StarArea()) <= 1e-4 * StarArea(),
              "the pieces cover the star's area");
}

void BM_ColliderRebuild(benchmark::State& state)
{
    InitializePhysics2DModule();
    size_t count = 0;
    double area = 0.0;
    {
        ObjectModelBenchScope scope(&RegisterPhysics2DClassCallbacks);
        GameObject* object =
            CreateGameObjectWithComponents("Star", "Transform", "Rigidbody2D", "PolygonCollider2D", nullptr);
        auto& polygon = *static_cast<PolygonCollider2D*>(object->FindComponentExactClass(PolygonCollider2D::kClassID));
        static_cast<Rigidbody2D*>(object->FindComponentExactClass(Rigidbody2D::kClassID))->SetGravityScale(0);
        const std::vector<Vector2f> star = Star();
        polygon.GetPaths().SetPoints(star.data(), star.size());
        for (auto _ : state)
            for (int i = 0; i < kRebuilds; ++i) {
                polygon.Recreate();
                Step();
            }
        count = size_t(polygon.GetShapeCount());
        area = AreaOf(polygon.GetFixtures());
    }
    CleanupPhysics2DModule();
    CheckFixtures(state, count, area);
    state.SetItemsProcessed(state.iterations() * kRebuilds);
}

void BM_DirectRebuild(benchmark::State& state)
{
    InitializePhysics2DModule();
    CreatePhysics2DWorld();
    Physics2DBodyDesc desc;
    desc.type = Physics2DBodyType::Dynamic;
    desc.gravityScale = 0;
    b2Body* body = Box2DBackend::CreateBody(*GetPhysics2DWorld(), desc);
    const std::vector<Vector2f> star = Star();
    std::vector<b2Fixture*> fixtures;
    std::vector<int> polygons;
    Physics2DShapeDesc shape;
    shape.deferMassReset = true;
    for (auto _ : state) {
        for (int i = 0; i < kRebuilds; ++i) {
            for (size_t k = fixtures.size(); k-- > 0;)
                Box2DBackend::DestroyFixture(*body, fixtures[k], false);
            fixtures.clear();
            Tessellator tessellator;
            tessellator.AddContour(star.data(), star.size());
            tessellator.Tessellate(TessellationWinding::Odd);
            polygons.clear();
            MergeTrianglesIntoConvexPolygons(tessellator.GetVertices(), tessellator.GetIndices(), polygons);
            ConvexPiece2D piece;
            for (int index : polygons) {
                if (index >= 0) {
                    piece.vertices[piece.count++] = tessellator.GetVertices()[size_t(index)];
                    continue;
                }
                if (IsValidConvexPolygon2D(piece.vertices, piece.count))
                    fixtures.push_back(Box2DBackend::CreatePolygonFixture(*body, piece.vertices, piece.count, shape));
                piece.count = 0;
            }
            Box2DBackend::ResetMassData(*body);
            Step();
        }
    }
    const size_t count = fixtures.size();
    const double area = AreaOf(fixtures);
    DestroyPhysics2DWorld();
    CleanupPhysics2DModule();
    CheckFixtures(state, count, area);
    state.SetItemsProcessed(state.iterations() * kRebuilds);
}

BENCHMARK(BM_ColliderRebuild)->Name("PolygonCollider2D/ColliderRebuild")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectRebuild)->Name("PolygonCollider2D/DirectRebuild")->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio collider rebuild / direct rebuild, 64-point star = %.3f (target at most 1.3)\n",
                    reporter.Ratio("PolygonCollider2D/ColliderRebuild", "PolygonCollider2D/DirectRebuild"));
    });
}
