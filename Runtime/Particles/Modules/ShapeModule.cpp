#include "Runtime/Particles/Modules/ShapeModule.h"

#include "Runtime/Foundation/Math/MathConstants.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Particles/Modules/StoredValueClamps.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"

#include <algorithm>
#include <cmath>

namespace {
// The smallest distance from the centre a disc sector places at.
constexpr float kMinSectorRadius = 0.00001f;
// Below this squared length a cross product gives no usable axis of rotation.
constexpr float kMinAxisSqrLength = 0.01f;
// The half thickness given to the flat shapes' bounds.
constexpr float kFlatShapeMargin = 0.1f;

float DegreesToRadians(float degrees)
{
    return degrees / 360.0f * kTwoPi;
}

// A unit circle point normalized once more; a point too short for a direction becomes (0, 0).
Vector2f NormalizedCirclePoint(XorShiftRandom& random)
{
    const Vector2f q = RandomPointOnUnitCircle(random);
    const float length = std::sqrt(q.x * q.x + q.y * q.y);
    return length > kVectorEpsilon ? Vector2f(q.x / length, q.y / length) : Vector2f(0.0f, 0.0f);
}

Vector3f Scaled(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z);
}

Vector3f AxisOfRotation(const Vector3f& direction, const Vector3f& offset)
{
    // (-v) x (0, 0, 1), then the offset's, then +y.
    Vector3f axis(-direction.y, direction.x, 0.0f);
    if (SqrMagnitude(axis) <= kMinAxisSqrLength)
        axis = Vector3f(-offset.y, offset.x, 0.0f);
    if (SqrMagnitude(axis) <= kMinAxisSqrLength)
        axis = Vector3f(0.0f, 1.0f, 0.0f);
    return Normalize(axis);
}

void Encapsulate(Vector3f& min, Vector3f& max, const Vector3f& boxMin, const Vector3f& boxMax)
{
    min = Vector3f(std::min(min.x, boxMin.x), std::min(min.y, boxMin.y), std::min(min.z, boxMin.z));
    max = Vector3f(std::max(max.x, boxMax.x), std::max(max.y, boxMax.y), std::max(max.z, boxMax.z));
}
} // namespace

Vector3f RandomInBox(XorShiftRandom& random, const Vector3f& halfExtents)
{
    const float z = random.RangeFloat(-halfExtents.z, halfExtents.z);
    const float y = random.RangeFloat(-halfExtents.y, halfExtents.y);
    const float x = random.RangeFloat(-halfExtents.x, halfExtents.x);
    return Vector3f(x, y, z);
}

ShapeModule::ShapeModule()
    : ParticleModule(true), type(kConeBaseDisc), radius(1.0f), angle(25.0f), length(5.0f), boxX(1.0f), boxY(1.0f),
      boxZ(1.0f), arc(360.0f), placementMode(0), m_MeshMaterialIndex(0), m_MeshNormalOffset(0.0f),
      m_UseMeshMaterialIndex(false), m_UseMeshColors(true), randomDirection(false), random(0), meshArea(0.0f),
      triangles(kMemParticles), sharedMeshData(nullptr), skinningState(nullptr)
{
}

void ShapeModule::CheckConsistency()
{
    ClampStoredValue(type, 0, kLastShapeType);
    ClampStoredValue(placementMode, 0, kLastPlacementMode);
    ClampStoredValue(angle, 0.0f, 90.0f);
    RaiseToAtLeast(radius, 0.01f);
    RaiseToAtLeast(length, 0.0f);
    RaiseToAtLeast(boxX, 0.0f);
    RaiseToAtLeast(boxY, 0.0f);
    RaiseToAtLeast(boxZ, 0.0f);
    ClampStoredValue(arc, 0.0f, 360.0f);
}

void ShapeModule::ResetSeed(const ParticleSystemSettings& settings)
{
    random.SetSeed(ConfiguredOrAutomaticSeed(settings.randomSeed));
}

void ShapeModule::Attach(const ParticleSystemSettings& settings)
{
    ResetSeed(settings);
    UpdateMeshSource();
}

void ShapeModule::PlaceParticles(const ParticleRuntimeState& state, ParticleArrays& particles,
                                 const Matrix4x4f& emissionMatrix, uint32_t first, bool setAxis)
{
    if (type == kMesh || type == kMeshRenderer || type == kSkinnedMeshRenderer)
        PlaceOnMesh(particles, emissionMatrix, state.shapeScale, first, setAxis);
    else
        PlaceAnalytic(particles, emissionMatrix, state.shapeScale, first, setAxis);
}

void ShapeModule::PlaceAnalytic(ParticleArrays& particles, const Matrix4x4f& emissionMatrix, const Vector3f& scale,
                                uint32_t first, bool setAxis)
{
    const float a = DegreesToRadians(angle);
    const float sinA = std::sin(a);
    const float cosA = std::cos(a);
    const float arcRadians = DegreesToRadians(arc);
    const uint32_t count = particles.GetParticleCount();
    for (uint32_t n = first; n < count; ++n) {
        Vector3f p;
        Vector3f v;
        bool randomize = randomDirection;
        switch (type) {
        case kSphere:
        case kHemisphere:
            p = RandomPointInsideUnitSphere(random) * radius;
            break;
        case kSphereShell:
        case kHemisphereShell:
            p = RandomPointOnUnitSphere(random) * radius;
            break;
        case kConeBaseDisc:
        case kConeBaseRim: {
            const Vector2f q =
                type == kConeBaseDisc ? RandomPointInsideUnitCircle(random) : NormalizedCirclePoint(random);
            // Here the flag spreads the direction inside the cone instead of over the sphere.
            const Vector2f c = randomDirection ? RandomPointInsideUnitCircle(random) : q;
            p = Vector3f(q.x * radius, q.y * radius, 0.0f);
            v = Vector3f(c.x * sinA, c.y * sinA, cosA);
            randomize = false;
            break;
        }
        case kBox:
            p = RandomInBox(random, Vector3f(boxX * 0.5f, boxY * 0.5f, boxZ * 0.5f));
            v = Vector3f(0.0f, 0.0f, 1.0f);
            break;
        case kConeVolume:
        case kConeVolumeFromRim: {
            const Vector2f q =
                type == kConeVolume ? RandomPointInsideUnitCircle(random) : NormalizedCirclePoint(random);
            v = Vector3f(q.x * sinA, q.y * sinA, cosA);
            const float d = random.GetFloat() * length;
            p = Vector3f(q.x * radius, q.y * radius, 0.0f) + NormalizeSafe(v) * d;
            break;
        }
        case kCircleSector: {
            const float theta = random.RangeFloat(0.0f, arcRadians);
            const float rho = random.RangeFloat(kMinSectorRadius, radius);
            p = Vector3f(std::cos(theta) * rho, std::sin(theta) * rho, 0.0f);
            break;
        }
        case kCircleArc: {
            const float theta = random.RangeFloat(0.0f, arcRadians);
            p = Vector3f(std::cos(theta) * radius, std::sin(theta) * radius, 0.0f);
            break;
        }
        default: // kEdge; the stored type is clamped to the known ones.
            p = Vector3f(random.RangeFloat(-radius, radius), 0.0f, 0.0f);
            v = Vector3f(0.0f, 1.0f, 0.0f);
            break;
        }
        if (type == kHemisphere || type == kHemisphereShell)
            p.z = std::fabs(p.z);
        if (type <= kHemisphereShell || type == kCircleSector || type == kCircleArc)
            v = p;
        FinishPlacement(emissionMatrix, scale, particles, n, p, v, randomize, setAxis);
    }
}

void ShapeModule::FinishPlacement(const Matrix4x4f& emissionMatrix, const Vector3f& scale, ParticleArrays& particles,
                                  uint32_t n, const Vector3f& position, const Vector3f& direction, bool randomize,
                                  bool setAxis)
{
    const Vector3f v = NormalizeSafe(randomize ? RandomPointOnUnitSphere(random) : direction);
    const Vector3f p = Scaled(position, scale);
    // The speed the initial module gave is kept: 1 for a normalized axis, the z scale for an unnormalized one.
    const float speed = Magnitude(particles.velocity[n]);
    const Vector3f offset = emissionMatrix.MultiplyPoint3(p) - emissionMatrix.GetPosition();
    particles.position[n] += offset;
    particles.velocity[n] = emissionMatrix.MultiplyVector3(v) * speed;
    if (setAxis && particles.HasAxisOfRotation())
        particles.axisOfRotation[n] = AxisOfRotation(v, offset);
}

void ShapeModule::ExpandBounds(Vector3f& min, Vector3f& max, const Vector3f& scale, float nearDistance,
                               float farDistance) const
{
    const float r = radius;
    const float a = DegreesToRadians(angle);
    const float sinA = std::sin(a);
    Vector3f shapeMin;
    Vector3f shapeMax;
    switch (type) {
    case kSphere:
    case kSphereShell:
        shapeMin = Vector3f(-r, -r, -r);
        shapeMax = Vector3f(r, r, r);
        break;
    case kHemisphere:
    case kHemisphereShell:
        shapeMin = Vector3f(-r, -r, 0.0f);
        shapeMax = Vector3f(r, r, r);
        break;
    case kConeBaseDisc:
    case kConeBaseRim:
        shapeMin = Vector3f(-r, -r, 0.0f);
        shapeMax = Vector3f(r, r, 0.0f);
        break;
    case kBox:
        shapeMax = Vector3f(boxX, boxY, boxZ) * 0.5f;
        shapeMin = -shapeMax;
        break;
    case kConeVolume:
    case kConeVolumeFromRim: {
        const float e = sinA * length + r;
        shapeMin = Vector3f(-e, -e, 0.0f);
        // A particle near the axis travels the whole length almost straight up, past cos a times the length.
        shapeMax = Vector3f(e, e, length);
        break;
    }
    case kCircleSector:
    case kCircleArc:
        shapeMin = Vector3f(-r, -r, -kFlatShapeMargin);
        shapeMax = Vector3f(r, r, kFlatShapeMargin);
        break;
    case kEdge:
        shapeMin = Vector3f(-r, -kFlatShapeMargin, -kFlatShapeMargin);
        shapeMax = Vector3f(r, kFlatShapeMargin, kFlatShapeMargin);
        break;
    default: // the mesh sources
        shapeMin = meshBounds.GetMin();
        shapeMax = meshBounds.GetMax();
        break;
    }
    shapeMin = Scaled(shapeMin, scale);
    shapeMax = Scaled(shapeMax, scale);

    const Vector3f all(1.0f, 1.0f, 1.0f);
    Vector3f dmin = -all;
    Vector3f dmax = all;
    if (randomDirection && type != kConeBaseDisc && type != kConeBaseRim) {
        nearDistance = std::fabs(nearDistance);
        farDistance = std::fabs(farDistance);
    } else if (type == kHemisphere || type == kHemisphereShell) {
        dmin.z = 0.0f;
    } else if (type == kConeBaseDisc || type == kConeBaseRim || type == kConeVolume || type == kConeVolumeFromRim) {
        dmin = Vector3f(-sinA, -sinA, 0.0f);
        dmax = Vector3f(sinA, sinA, 1.0f);
    } else if (type == kBox) {
        dmin = Vector3f(0.0f, 0.0f, 0.0f);
        dmax = Vector3f(0.0f, 0.0f, 1.0f);
    } else if (type == kEdge) {
        dmin = Vector3f(0.0f, 0.0f, 0.0f);
        dmax = Vector3f(0.0f, 1.0f, 0.0f);
    }
    Encapsulate(min, max, shapeMin + dmin * farDistance, shapeMax + dmax * farDistance);
    const Vector3f nearA = dmin * nearDistance;
    const Vector3f nearB = dmax * nearDistance;
    Encapsulate(min, max, Vector3f(std::min(nearA.x, nearB.x), std::min(nearA.y, nearB.y), std::min(nearA.z, nearB.z)),
                Vector3f(std::max(nearA.x, nearB.x), std::max(nearA.y, nearB.y), std::max(nearA.z, nearB.z)));
}
