#include "Runtime/Animation/Evaluation/Math/QuatToEuler.h"

#include "Runtime/Animation/Evaluation/Math/AnimationMath.h"

namespace math {
namespace {

// Beyond this s² the two outer axes line up and only their sum is defined.
constexpr float kPoleThreshold = 0.999995947f;

// The rotation-matrix terms of q, row then column, with the diagonal in its homogeneous form.
struct MatrixTerms
{
    float m00, m01, m02, m10, m11, m12, m20, m21, m22;
    float xy2, xz2, yz2, wx2, wy2, wz2;
};

MatrixTerms TermsOf(const float4& q)
{
    const float x = q.x(), y = q.y(), z = q.z(), w = q.w();
    MatrixTerms t;
    t.xy2 = 2.0f * (x * y), t.xz2 = 2.0f * (x * z), t.yz2 = 2.0f * (y * z);
    t.wx2 = 2.0f * (w * x), t.wy2 = 2.0f * (w * y), t.wz2 = 2.0f * (w * z);
    const float ww = w * w, xx = x * x, yy = y * y, zz = z * z;
    t.m00 = ww + xx - yy - zz, t.m11 = ww - xx + yy - zz, t.m22 = ww - xx - yy + zz;
    t.m01 = 2.0f * (x * y - w * z), t.m02 = 2.0f * (x * z + w * y);
    t.m10 = 2.0f * (x * y + w * z), t.m12 = 2.0f * (y * z - w * x);
    t.m20 = 2.0f * (x * z - w * y), t.m21 = 2.0f * (y * z + w * x);
    return t;
}

// One order's recipe: which axis lane takes the middle, last- and first-applied angle, the pole term s, the two
// arc tangent arguments of the normal case and the pole case's v = (a, b, c, d).
struct OrderTerms
{
    int middle, last, first;
    float s;
    float lastN, lastD, firstN, firstD;
    float a, b, c, d;
};

OrderTerms TermsForOrder(const MatrixTerms& t, RotationOrder order)
{
    switch (order) {
    case kOrderXYZ:
        return {1, 2, 0, -t.m20, t.m10, t.m00, t.m21, t.m22, t.xz2, t.wy2, t.xy2, t.wz2};
    case kOrderXZY:
        return {2, 1, 0, t.m10, -t.m20, t.m00, -t.m12, t.m11, t.xy2, t.wz2, t.xz2, t.wy2};
    case kOrderYZX:
        return {2, 0, 1, -t.m01, t.m21, t.m11, t.m02, t.m00, t.xy2, t.wz2, t.yz2, t.wx2};
    case kOrderYXZ:
        return {0, 2, 1, t.m21, -t.m01, t.m11, -t.m20, t.m22, t.xy2, t.wz2, t.yz2, t.wx2};
    case kOrderZXY:
        return {0, 1, 2, -t.m12, t.m02, t.m22, t.m10, t.m11, t.xz2, t.wy2, t.yz2, t.wx2};
    default: // kOrderZYX
        return {1, 0, 2, t.m02, -t.m12, t.m22, -t.m01, t.m00, t.xz2, t.wy2, t.yz2, t.wx2};
    }
}

} // namespace

float4 PolyAtan2(const float4& n, const float4& d)
{
    float4 a = abs(d), b = abs(n);
    float4 r = min(a, b) / max(max(a, b), float4(1.17549435e-38f));
    float4 t = r * (r * r * float4(-0.18951416f) + float4(0.970562756f));
    t = select(t, float4(1.57079637f) - t, cmpgt(b, a));
    t = select(t, float4(3.14159274f) - t, cmplt(d, float4(0.0f)));
    return float4(_mm_or_ps(t.v, signbits(n).v));
}

float4 quatToEuler(const float4& q, RotationOrder order)
{
    if (order < 0 || order >= kRotationOrderCount)
        return float4();
    const OrderTerms o = TermsForOrder(TermsOf(q), order);
    float angles[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (o.s * o.s < kPoleThreshold) {
        // Both arc tangents in one go: lane 0 the last-applied angle, lane 1 the first-applied one.
        float4 outer = PolyAtan2(float4(o.lastN, o.firstN, 0.0f, 0.0f), float4(o.lastD, o.firstD, 1.0f, 1.0f));
        angles[o.middle] = PolyAsin(float4(o.s)).x();
        angles[o.last] = outer.x();
        angles[o.first] = outer.y();
    } else {
        float s = std::fmin(std::fmax(o.s, -1.0f), 1.0f);
        angles[o.middle] = PolyAsin(float4(s)).x();
        float n = 2.0f * (o.a * o.d + o.b * o.c);
        float d = o.b * o.b + o.d * o.d - o.a * o.a - o.c * o.c;
        angles[o.first] = PolyAtan2(float4(n), float4(d)).x();
    }
    return float4(angles[0], angles[1], angles[2], angles[3]);
}

} // namespace math
