#pragma once

#include "Runtime/Foundation/Math/Vector3f.h"

// Third-order real spherical harmonics: nine coefficients per colour channel, channel-major (red 0-8, green
// 9-17, blue 18-26). Stored as the fields "sh[ 0]" to "sh[26]".
class SphericalHarmonicsL2
{
public:
    enum
    {
        kCoefficientsPerChannel = 9,
        kChannelCount = 3,
        kCoefficientCount = kCoefficientsPerChannel * kChannelCount,
    };

    float sh[kCoefficientCount] = {};

    float& operator[](int index) { return sh[index]; }
    float operator[](int index) const { return sh[index]; }

    void SetZero();
    void Add(const SphericalHarmonicsL2& other);
    void AddWeighted(const SphericalHarmonicsL2& other, float weight);
    // Adds a constant colour to the band-0 coefficient of each channel.
    void AddAmbientLight(float r, float g, float b);
    // Adds light of the given colour arriving from the unit direction (not normalised here).
    void AddDirectionalLight(const Vector3f& direction, float r, float g, float b);
};

// The nine normalisation factors K_i, computed once in single precision.
const float* GetSphericalHarmonicsFactors();
