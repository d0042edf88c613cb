#pragma once

#include "Runtime/Foundation/Math/Vector4f.h"

// Four floats r, g, b, a, stored as set.
struct ColorRGBAf
{
    float r = 0, g = 0, b = 0, a = 0;

    ColorRGBAf() = default;
    ColorRGBAf(float inR, float inG, float inB, float inA) : r(inR), g(inG), b(inB), a(inA) {}
    explicit ColorRGBAf(const Vector4f& v) : r(v.x), g(v.y), b(v.z), a(v.w) {}
    Vector4f ToVector() const { return Vector4f(r, g, b, a); }
    bool operator==(const ColorRGBAf& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }

    static const char* GetTypeString() { return "ColorRGBA"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(r, "r");
        transfer.Transfer(g, "g");
        transfer.Transfer(b, "b");
        transfer.Transfer(a, "a");
    }
};

static_assert(sizeof(ColorRGBAf) == 4 * sizeof(float), "four floats, no padding");
