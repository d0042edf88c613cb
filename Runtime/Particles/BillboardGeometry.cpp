#include "Runtime/Particles/BillboardGeometry.h"

#include "Runtime/Foundation/Math/EulerRotation.h"
#include "Runtime/Foundation/Math/Matrix3x3f.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleGeometryJob.h"
#include "Runtime/Particles/ParticleRendererSettings.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {
// Squared pivot length below which the pivot counts as zero.
constexpr float kPivotEpsilon = 9.99999975e-6f;
constexpr float kQuarterTurn = 0.7853981256484985f;
constexpr float kStretchEpsilon = 1e-5f;

// Quad units of the four corners.
constexpr float kCornerX[4] = {-1.0f, 1.0f, 1.0f, -1.0f};
constexpr float kCornerY[4] = {1.0f, 1.0f, -1.0f, -1.0f};

// A 3x3 matrix by its columns; enough for the bases the builders apply.
struct Basis
{
    Vector3f c0, c1, c2;
    Vector3f operator*(const Vector3f& v) const { return c0 * v.x + c1 * v.y + c2 * v.z; }
};

Basis BasisOf(const Matrix4x4f& m)
{
    return Basis{m.GetAxisX(), m.GetAxisY(), m.GetAxisZ()};
}

// Rows scaled by renderScale in the order x, z, y.
Basis ScaleRows(const Basis& b, const Vector3f& s)
{
    auto scale = [&s](const Vector3f& c) { return Vector3f(c.x * s.x, c.y * s.z, c.z * s.y); };
    return Basis{scale(b.c0), scale(b.c1), scale(b.c2)};
}

// What every builder works out once per call. The parameters and value pointers are copied so the loops need
// not reload them after each vertex store.
struct QuadSetup
{
    ParticleRenderParams params;
    ParticleRenderValues values;
    const Vector3f* positions;
    Basis scaled; // B'
    uint32_t tilesX;
    Vector3f pivot;
};

QuadSetup MakeSetup(const ParticleRenderParams& params, const ParticleRendererSettings& settings,
                    const ParticleArrays& particles, const ParticleRenderValues& values, const Basis& basis)
{
    return QuadSetup{params, values, particles.position.data(), ScaleRows(basis, params.renderScale),
                     std::max<uint32_t>(params.tilesX, 1), settings.pivot};
}

// Depth-limited half extent of a particle of full size s at camera-space depth z.
inline float HalfExtent(const ParticleRenderParams& params, float z, float s)
{
    const float mn = z * params.minSizeFactor + params.minSizeOffset;
    const float mx = z * params.maxSizeFactor + params.maxSizeOffset;
    float h = mn < 0.0f ? 0.0f : std::max(mn, s) * 0.5f;
    if (mx >= 0.0f)
        h = std::min(h, mx * 0.5f);
    return h;
}

inline Vector3f CornerNormalTerm(const Vector3f& offset, float scale)
{
    const float length = Magnitude(offset);
    return length == 0.0f ? Vector3f() : offset * (scale / length);
}

// The texture part of a vertex: uv, next tile's uv, blend, 0.
struct CornerUV
{
    float uv[4];
    float blend;
    float unused;
};
static_assert(sizeof(CornerUV) == sizeof(ParticleQuadVertex) - offsetof(ParticleQuadVertex, u), "vertex tail");

constexpr CornerUV kDefaultCornerUVs[4] = {
    {{0.0f, 1.0f, 0.0f, 1.0f}, 0.0f, 0.0f},
    {{1.0f, 1.0f, 1.0f, 1.0f}, 0.0f, 0.0f},
    {{1.0f, 0.0f, 1.0f, 0.0f}, 0.0f, 0.0f},
    {{0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.0f},
};

// Colour, texture coordinates and normals of one particle's four vertices; positions are the builder's.
// na and nb are the corner terms of the normals (CornerNormalTerm of the two named offsets).
[[gnu::always_inline]] inline void FinishQuad(ParticleQuadVertex* q, const QuadSetup& setup, uint32_t i,
                                              const Vector3f& na, const Vector3f& nb)
{
    const ParticleRenderValues& values = setup.values;
    const PackedColor32 color = values.colors[i];
    const ParticleRenderParams& params = setup.params;
    q[0].normal = params.baseNormal + na;
    q[1].normal = params.baseNormal + nb;
    q[2].normal = params.baseNormal - na;
    q[3].normal = params.baseNormal - nb;

    if (!params.hasFrames) {
        for (int k = 0; k < 4; ++k) {
            q[k].color = color;
            std::memcpy(&q[k].u, &kDefaultCornerUVs[k], sizeof(CornerUV));
        }
        return;
    }
    // Kept within 0..frameCount so the tile index is always representable; in-range frames are unaffected.
    float f = values.frames[i] * params.frameCount;
    f = f >= 0.0f ? std::min(f, params.frameCount) : 0.0f;
    const uint32_t tile = static_cast<uint32_t>(f);
    const float blend = f - static_cast<float>(tile);
    CornerUV corners[4];
    auto tileCorners = [&setup, &params, &corners](uint32_t t, int slot) {
        const float left = static_cast<float>(t % setup.tilesX) * params.tileWidth;
        const float bottom = (1.0f - params.tileHeight) - static_cast<float>(t / setup.tilesX) * params.tileHeight;
        const float u[4] = {left, left + params.tileWidth, left + params.tileWidth, left};
        const float v[4] = {bottom + params.tileHeight, bottom + params.tileHeight, bottom, bottom};
        for (int k = 0; k < 4; ++k) {
            corners[k].uv[slot] = u[k];
            corners[k].uv[slot + 1] = v[k];
        }
    };
    tileCorners(tile, 0);
    tileCorners(tile + 1, 2);
    for (int k = 0; k < 4; ++k) {
        corners[k].blend = blend;
        corners[k].unused = 0.0f;
        q[k].color = color;
        std::memcpy(&q[k].u, &corners[k], sizeof(CornerUV));
    }
}

// R for a particle: the negated Euler angles (3D) or a turn by -rotation about z (2D).
template <bool k3DRotation> Basis ParticleRotation(const ParticleArrays& particles, uint32_t i)
{
    if constexpr (k3DRotation) {
        Matrix3x3f r;
        EulerToMatrix(Vector3f(-particles.rotationX[i], -particles.rotationY[i], -particles.rotation[i]), r);
        return Basis{r.GetColumn(0), r.GetColumn(1), r.GetColumn(2)};
    } else {
        const float c = std::cos(particles.rotation[i]);
        const float s = std::sin(particles.rotation[i]);
        return Basis{Vector3f(c, -s, 0.0f), Vector3f(s, c, 0.0f), Vector3f(0.0f, 0.0f, 1.0f)};
    }
}

// Matrix4x4f::MultiplyPoint3 inlined for the per-particle loops.
inline Vector3f TransformPoint(const Matrix4x4f& m, const Vector3f& v)
{
    return Vector3f(m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12], m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13],
                    m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14]);
}

// A particle's world position, full size and depth-limited half extent.
struct QuadCenter
{
    Vector3f world;
    float size;
    float halfExtent;
};

[[gnu::always_inline]] inline QuadCenter LocateQuad(const QuadSetup& setup, uint32_t i)
{
    const ParticleRenderParams& params = setup.params;
    const Vector3f position = setup.positions[i];
    // Only the depth row of the camera transform is needed here.
    const Matrix4x4f& m = params.simulationToCamera;
    const float z = m.Get(2, 0) * position.x + m.Get(2, 1) * position.y + m.Get(2, 2) * position.z + m.Get(2, 3);
    const float s = setup.values.sizes[i];
    return QuadCenter{TransformPoint(params.simulationToWorld, position), s, HalfExtent(params, z, s)};
}

inline Basis Multiply(const Basis& a, const Basis& b)
{
    return Basis{a * b.c0, a * b.c1, a * b.c2};
}
} // namespace

template <bool kPivot, bool k3DRotation, bool kSharedRotation>
void BuildBillboardQuads(ParticleQuadVertex* out, const ParticleRenderParams& inParams,
                         const ParticleRendererSettings& settings, const ParticleArrays& particles,
                         const ParticleRenderValues& inValues, uint32_t first, uint32_t end)
{
    if (first >= end)
        return;
    Basis basis;
    if (settings.renderAlignment == ParticleRendererSettings::kAlignWorld)
        basis = Basis{Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f)};
    else if (settings.renderAlignment == ParticleRendererSettings::kAlignSystem)
        basis = BasisOf(inParams.systemRotation);
    else
        basis = BasisOf(inParams.cameraToWorld);
    const QuadSetup setup = MakeSetup(inParams, settings, particles, inValues, basis);
    const ParticleRenderParams& params = setup.params;

    Basis rotated;
    Vector3f sharedNormalA, sharedNormalB;
    if constexpr (kSharedRotation) {
        rotated = Multiply(setup.scaled, ParticleRotation<k3DRotation>(particles, first));
        sharedNormalA = CornerNormalTerm(rotated.c1 - rotated.c0, params.cornerNormalScale);
        sharedNormalB = CornerNormalTerm(rotated.c1 + rotated.c0, params.cornerNormalScale);
    }

    for (uint32_t i = first; i < end; ++i, out += 4) {
        const auto [world, s, h] = LocateQuad(setup, i);
        if constexpr (!kSharedRotation)
            rotated = Multiply(setup.scaled, ParticleRotation<k3DRotation>(particles, i));

        Vector3f pivot;
        if constexpr (kPivot)
            pivot = setup.pivot * s;
        Vector3f offsets[4];
        for (int k = 0; k < 4; ++k) {
            offsets[k] = rotated.c0 * (pivot.x + kCornerX[k] * h) + rotated.c1 * (pivot.y + kCornerY[k] * h);
            if constexpr (kPivot)
                offsets[k] += rotated.c2 * pivot.z;
            out[k].position = world + offsets[k];
        }
        if constexpr (kSharedRotation && !kPivot) {
            // The corner directions are the same for every quad; only a collapsed one has none.
            FinishQuad(out, setup, i, h > 0.0f ? sharedNormalA : Vector3f(),
                       h > 0.0f ? sharedNormalB : Vector3f());
        } else {
            FinishQuad(out, setup, i, CornerNormalTerm(offsets[0], params.cornerNormalScale),
                       CornerNormalTerm(offsets[1], params.cornerNormalScale));
        }
    }
}

template <bool kPivot>
void BuildStretchedQuads(ParticleQuadVertex* out, const ParticleRenderParams& inParams,
                         const ParticleRendererSettings& settings, const ParticleArrays& particles,
                         const ParticleRenderValues& inValues, uint32_t first, uint32_t end)
{
    const QuadSetup setup = MakeSetup(inParams, settings, particles, inValues, BasisOf(inParams.cameraToWorld));
    const ParticleRenderParams& params = setup.params;
    const Vector3f cameraMotion = params.cameraVelocity * settings.cameraVelocityScale;
    for (uint32_t i = first; i < end; ++i, out += 4) {
        const auto [world, s, h] = LocateQuad(setup, i);

        const Vector3f q = TransformPoint(params.worldToCamera, world);
        const Vector3f w =
            params.simulationToCamera.MultiplyVector3(particles.velocity[i] + particles.animatedVelocity[i]) -
            cameraMotion;
        const float lengthSq = SqrMagnitude(w);
        const float inv = lengthSq > kStretchEpsilon ? 1.0f / std::sqrt(lengthSq) : 0.0f;
        Vector3f head = q;
        if constexpr (kPivot)
            head += w * inv * (setup.pivot.y * s);
        Vector3f tail = head - w * (s * settings.lengthScale * inv + settings.velocityScale);

        // Across the streak as seen from the eye, parallel to the image.
        const Vector3f c = Cross(tail, head);
        const float sideSq = c.x * c.x + c.y * c.y;
        const Vector3f side = sideSq == 0.0f ? Vector3f() : Vector3f(c.x, c.y, 0.0f) * (h / std::sqrt(sideSq));

        Vector3f headWorld = world;
        if constexpr (kPivot) {
            const Vector3f shift = side * (setup.pivot.x * s);
            head += shift;
            tail += shift;
            headWorld = TransformPoint(params.cameraToWorld, head);
        }
        const Vector3f tailWorld = TransformPoint(params.cameraToWorld, tail);
        const Vector3f o = setup.scaled * side;
        out[0].position = headWorld + o;
        out[1].position = tailWorld + o;
        out[2].position = tailWorld - o;
        out[3].position = headWorld - o;
        const Vector3f n = CornerNormalTerm(o, params.cornerNormalScale);
        FinishQuad(out, setup, i, n, n);
    }
}

template <bool kPivot>
void BuildFlatQuads(ParticleQuadVertex* out, const ParticleRenderParams& inParams,
                    const ParticleRendererSettings& settings, const ParticleArrays& particles,
                    const ParticleRenderValues& inValues, uint32_t first, uint32_t end)
{
    const QuadSetup setup = MakeSetup(inParams, settings, particles, inValues, BasisOf(inParams.cameraToWorld));
    const ParticleRenderParams& params = setup.params;
    const Vector3f right = params.flatRight;
    const Vector3f up = params.flatUp;
    for (uint32_t i = first; i < end; ++i, out += 4) {
        const auto [world, s, h] = LocateQuad(setup, i);

        const float turned = particles.rotation[i] + kQuarterTurn;
        const float c = std::cos(turned);
        const float sn = std::sin(turned);
        const Vector3f a = (right * c + up * sn) * h;
        const Vector3f b = (up * c - right * sn) * h;
        const Vector3f oa = setup.scaled * a;
        const Vector3f ob = setup.scaled * b;
        Vector3f middle = world;
        if constexpr (kPivot) {
            // x and y follow the quad's own turned axes, z moves along the camera's depth axis.
            const float rc = std::cos(particles.rotation[i]);
            const float rs = std::sin(particles.rotation[i]);
            const Vector3f turnedRight = right * rc + up * rs;
            const Vector3f turnedUp = up * rc - right * rs;
            const Vector3f shift =
                (turnedRight * setup.pivot.x + turnedUp * setup.pivot.y + Vector3f(0.0f, 0.0f, setup.pivot.z)) * s;
            middle += setup.scaled * shift;
        }
        out[0].position = middle + oa;
        out[1].position = middle + ob;
        out[2].position = middle - oa;
        out[3].position = middle - ob;
        FinishQuad(out, setup, i, CornerNormalTerm(oa, params.cornerNormalScale),
                   CornerNormalTerm(ob, params.cornerNormalScale));
    }
}

namespace {
using QuadBuilder = void (*)(ParticleQuadVertex*, const ParticleRenderParams&, const ParticleRendererSettings&,
                             const ParticleArrays&, const ParticleRenderValues&, uint32_t, uint32_t);

template <bool kPivot> QuadBuilder ChooseBuilder(const ParticleRendererSettings& settings,
                                                 const ParticleArrays& particles, const ParticleRenderParams& params)
{
    switch (settings.renderMode) {
    case ParticleRendererSettings::kBillboard:
        if (particles.Has3DRotation())
            return params.sharedRotation ? &BuildBillboardQuads<kPivot, true, true>
                                         : &BuildBillboardQuads<kPivot, true, false>;
        return params.sharedRotation ? &BuildBillboardQuads<kPivot, false, true>
                                     : &BuildBillboardQuads<kPivot, false, false>;
    case ParticleRendererSettings::kStretched:
        return &BuildStretchedQuads<kPivot>;
    case ParticleRendererSettings::kHorizontalBillboard:
    case ParticleRendererSettings::kVerticalBillboard:
        return &BuildFlatQuads<kPivot>;
    default:
        return nullptr;
    }
}
} // namespace

void GenerateBillboardGeometry(const ParticleRendererSettings& settings, const ParticleArrays& particles,
                               const ParticleRenderParams& params, uint32_t firstParticle,
                               const ParticleRenderValues& values, void* vertices)
{
    const uint32_t end = particles.GetParticleCount();
    if (!vertices || firstParticle >= end)
        return;
    const bool pivot = SqrMagnitude(settings.pivot) > kPivotEpsilon;
    const QuadBuilder build = pivot ? ChooseBuilder<true>(settings, particles, params)
                                    : ChooseBuilder<false>(settings, particles, params);
    if (build)
        build(static_cast<ParticleQuadVertex*>(vertices), params, settings, particles, values, firstParticle, end);
}
