#include "Runtime/Physics2D/Box2DBackend.h"

#include <box2d/b2_distance.h>
#include <box2d/b2_time_of_impact.h>
#include <box2d/box2d.h>

#include <cmath>

// The queries over the library's broad phase, ray cast, time of impact, distance and collide routines. 2.4 keeps
// contact creation inside its contact manager, so a shape cast's contact is evaluated with the collide routines
// and the world manifold directly: the same manifold a contact would hold.
namespace {
// Squares of anything below this stay finite in float, so lengths and boxes never overflow inside the library.
constexpr float kLargestCoordinate = 1e18f;

// The time of impact asserts when float precision gives out between its distance and separation routines (a shape
// of 1e17 units, a sweep across 1e15): casts stay within the scale of the world, whose bodies lie within a
// million units.
constexpr float kLargestCastCoordinate = 1e7f;
constexpr float kLargestCastSize = 1e6f;

bool Usable(float value)
{
    return std::isfinite(value) && std::fabs(value) <= kLargestCoordinate;
}

bool Usable(const Vector2f& value)
{
    return Usable(value.x) && Usable(value.y);
}

b2Vec2 ToB2(const Vector2f& value)
{
    return b2Vec2(value.x, value.y);
}

Vector2f FromB2(const b2Vec2& value)
{
    return Vector2f(value.x, value.y);
}

bool WithinCastScale(const Vector2f& value)
{
    return std::fabs(value.x) <= kLargestCastCoordinate && std::fabs(value.y) <= kLargestCastCoordinate;
}

bool WithinCastScale(const Physics2DQueryShape& shape)
{
    return shape.isBox ? shape.halfExtents.x <= kLargestCastSize && shape.halfExtents.y <= kLargestCastSize
                       : shape.radius <= kLargestCastSize;
}

bool UsableShape(const Physics2DQueryShape& shape)
{
    if (shape.isBox)
        return Usable(shape.halfExtents) && shape.halfExtents.x >= 0.0f && shape.halfExtents.y >= 0.0f;
    return Usable(shape.radius) && shape.radius > 0.0f;
}

// The library shape of a query shape; lives as long as the holder.
struct QueryShapeHolder
{
    b2CircleShape circle;
    b2PolygonShape polygon;
    const b2Shape* shape = nullptr;

    explicit QueryShapeHolder(const Physics2DQueryShape& query)
    {
        if (query.isBox) {
            polygon.SetAsBox(query.halfExtents.x, query.halfExtents.y);
            polygon.m_radius = GetPhysics2DRuntimeSettings().polygonRadius;
            shape = &polygon;
        } else {
            circle.m_radius = query.radius;
            shape = &circle;
        }
    }
};

b2Transform MakeTransform(const Vector2f& position, float angle)
{
    return b2Transform(ToB2(position), b2Rot(angle));
}

b2Transform BodyTransform(const b2Fixture& fixture)
{
    return const_cast<b2Fixture&>(fixture).GetBody()->GetTransform();
}

// One child of a fixture as a shape of its own (a chain's child is an edge).
struct ChildShape
{
    b2EdgeShape edge;
    const b2Shape* shape = nullptr;

    ChildShape(const b2Fixture& fixture, int child)
    {
        const b2Shape* own = const_cast<b2Fixture&>(fixture).GetShape();
        if (own->GetType() == b2Shape::e_chain) {
            static_cast<const b2ChainShape*>(own)->GetChildEdge(&edge, child);
            shape = &edge;
        } else {
            shape = own;
        }
    }
};

bool WithinOverlap(const b2Shape& a, const b2Transform& xfA, const b2Shape& b, int childB, const b2Transform& xfB)
{
    b2DistanceInput input;
    input.proxyA.Set(&a, 0);
    input.proxyB.Set(&b, childB);
    input.transformA = xfA;
    input.transformB = xfB;
    input.useRadii = true;
    b2SimplexCache cache;
    cache.count = 0;
    b2DistanceOutput output;
    b2Distance(&output, &cache, &input);
    return output.distance <= 0.000025f;
}

class BoxVisitor : public b2QueryCallback
{
public:
    BoxVisitor(Box2DBackend::Physics2DFixtureVisitor visit, void* context) : m_Visit(visit), m_Context(context) {}
    bool ReportFixture(b2Fixture* fixture) override
    {
        m_Visit(*fixture, m_Context);
        return true;
    }

private:
    Box2DBackend::Physics2DFixtureVisitor m_Visit;
    void* m_Context;
};

class CrossingVisitor : public b2RayCastCallback
{
public:
    CrossingVisitor(Box2DBackend::Physics2DCrossingVisitor visit, void* context) : m_Visit(visit), m_Context(context) {}
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override
    {
        m_Visit(Physics2DRayCrossing{fixture, FromB2(point), FromB2(normal), fraction}, m_Context);
        // The whole length, every time: nearer crossings must not hide farther colliders.
        return 1.0f;
    }

private:
    Box2DBackend::Physics2DCrossingVisitor m_Visit;
    void* m_Context;
};
} // namespace

namespace Box2DBackend {
void QueryBox(b2World& world, const Vector2f& lower, const Vector2f& upper, Physics2DFixtureVisitor visit,
              void* context)
{
    if (!Usable(lower) || !Usable(upper) || upper.x < lower.x || upper.y < lower.y)
        return;
    b2AABB box;
    box.lowerBound = ToB2(lower);
    box.upperBound = ToB2(upper);
    BoxVisitor callback(visit, context);
    world.QueryAABB(&callback, box);
}

void RayCastAll(b2World& world, const Vector2f& from, const Vector2f& to, Physics2DCrossingVisitor visit, void* context)
{
    if (!Usable(from) || !Usable(to))
        return;
    const b2Vec2 start = ToB2(from);
    const b2Vec2 end = ToB2(to);
    if (!((end - start).LengthSquared() > 1.4210855e-14f))
        return;
    CrossingVisitor callback(visit, context);
    world.RayCast(&callback, start, end);
}

bool TestPoint(const b2Fixture& fixture, const Vector2f& point)
{
    return Usable(point) && const_cast<b2Fixture&>(fixture).TestPoint(ToB2(point));
}

void GetQueryShapeBounds(const Physics2DQueryShape& shape, const Vector2f& position, float angle, Vector2f& lower,
                         Vector2f& upper)
{
    lower = upper = position;
    if (!UsableShape(shape) || !Usable(position) || !std::isfinite(angle))
        return;
    QueryShapeHolder holder(shape);
    b2AABB box;
    holder.shape->ComputeAABB(&box, MakeTransform(position, angle), 0);
    lower = FromB2(box.lowerBound);
    upper = FromB2(box.upperBound);
}

int GetChildCount(const b2Fixture& fixture)
{
    return const_cast<b2Fixture&>(fixture).GetShape()->GetChildCount();
}

bool TestShapeOverlap(const Physics2DQueryShape& shape, const Vector2f& position, float angle, const b2Fixture& fixture)
{
    if (!UsableShape(shape) || !Usable(position) || !std::isfinite(angle))
        return false;
    QueryShapeHolder holder(shape);
    const b2Transform xfA = MakeTransform(position, angle);
    const b2Transform xfB = BodyTransform(fixture);
    const b2Shape* own = const_cast<b2Fixture&>(fixture).GetShape();
    for (int child = 0; child < own->GetChildCount(); ++child)
        if (WithinOverlap(*holder.shape, xfA, *own, child, xfB))
            return true;
    return false;
}

bool ShapeCastChild(const Physics2DQueryShape& shape, const Vector2f& origin, const Vector2f& end, float angle,
                    const b2Fixture& fixture, int child, bool startInside, float maxTime, float& time)
{
    if (!UsableShape(shape) || !Usable(origin) || !Usable(end) || !std::isfinite(angle) || !(maxTime >= 0.0f) ||
        child < 0 || child >= GetChildCount(fixture) || !WithinCastScale(shape) || !WithinCastScale(origin) ||
        !WithinCastScale(end))
        return false;
    QueryShapeHolder holder(shape);
    const b2Shape* own = const_cast<b2Fixture&>(fixture).GetShape();
    const b2Transform bodyPose = BodyTransform(fixture);
    b2TOIInput input;
    input.proxyA.Set(holder.shape, 0);
    input.proxyB.Set(own, child);
    input.sweepA.localCenter.SetZero();
    input.sweepA.c0 = ToB2(origin);
    input.sweepA.c = ToB2(end);
    input.sweepA.a0 = input.sweepA.a = angle;
    input.sweepA.alpha0 = 0.0f;
    input.sweepB.localCenter.SetZero();
    input.sweepB.c0 = input.sweepB.c = bodyPose.p;
    input.sweepB.a0 = input.sweepB.a = bodyPose.q.GetAngle();
    input.sweepB.alpha0 = 0.0f;
    input.tMax = std::fmin(maxTime, 1.0f);
    b2TOIOutput output;
    b2TimeOfImpact(&output, &input);
    const bool touching = output.state == b2TOIOutput::e_touching;
    if (!touching && !(startInside && output.state == b2TOIOutput::e_overlapped))
        return false;
    if (touching && !startInside && output.t <= 1.1920929e-6f &&
        WithinOverlap(*holder.shape, MakeTransform(origin, angle), *own, child, bodyPose))
        return false;
    time = output.state == b2TOIOutput::e_overlapped ? 0.0f : output.t;
    return true;
}

bool ShapeContact(const Physics2DQueryShape& shape, const Vector2f& position, float angle, const b2Fixture& fixture,
                  int child, Vector2f& point, Vector2f& normal)
{
    if (!UsableShape(shape) || !Usable(position) || !std::isfinite(angle) || child < 0 ||
        child >= GetChildCount(fixture))
        return false;
    QueryShapeHolder holder(shape);
    const ChildShape target(fixture, child);
    const b2Transform xfA = BodyTransform(fixture);
    const b2Transform xfB = MakeTransform(position, angle);
    const b2Shape::Type typeA = target.shape->GetType();
    b2Manifold manifold;
    manifold.pointCount = 0;
    bool flipped = false;
    const b2CircleShape* castCircle = &holder.circle;
    const b2PolygonShape* castPolygon = &holder.polygon;
    if (typeA == b2Shape::e_circle) {
        const auto* circle = static_cast<const b2CircleShape*>(target.shape);
        if (shape.isBox) {
            b2CollidePolygonAndCircle(&manifold, castPolygon, xfB, circle, xfA);
            flipped = true;
        } else {
            b2CollideCircles(&manifold, circle, xfA, castCircle, xfB);
        }
    } else if (typeA == b2Shape::e_polygon) {
        const auto* polygon = static_cast<const b2PolygonShape*>(target.shape);
        if (shape.isBox)
            b2CollidePolygons(&manifold, polygon, xfA, castPolygon, xfB);
        else
            b2CollidePolygonAndCircle(&manifold, polygon, xfA, castCircle, xfB);
    } else if (typeA == b2Shape::e_edge) {
        const auto* edge = static_cast<const b2EdgeShape*>(target.shape);
        if (shape.isBox)
            b2CollideEdgeAndPolygon(&manifold, edge, xfA, castPolygon, xfB);
        else
            b2CollideEdgeAndCircle(&manifold, edge, xfA, castCircle, xfB);
    }
    if (manifold.pointCount <= 0)
        return false;
    b2WorldManifold world;
    if (flipped)
        world.Initialize(&manifold, xfB, holder.shape->m_radius, xfA, target.shape->m_radius);
    else
        world.Initialize(&manifold, xfA, target.shape->m_radius, xfB, holder.shape->m_radius);
    point = FromB2(world.points[0]);
    // From the hit child towards the cast shape.
    normal = flipped ? Vector2f(-world.normal.x, -world.normal.y) : FromB2(world.normal);
    return true;
}
} // namespace Box2DBackend
