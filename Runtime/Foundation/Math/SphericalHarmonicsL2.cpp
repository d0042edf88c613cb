#include "Runtime/Foundation/Math/SphericalHarmonicsL2.h"

#include "Runtime/Foundation/Math/MathConstants.h"

#include <cmath>

namespace {
// 16 pi / 17: the scale that makes a directional light's irradiance match its colour.
const float kDirectionalLightScale = 2.9567931f;

struct SphericalHarmonicsFactors
{
    float k[SphericalHarmonicsL2::kCoefficientsPerChannel];

    SphericalHarmonicsFactors()
    {
        float sqrtPi = std::sqrt(kPi);
        k[0] = 1.0f / (2.0f * sqrtPi);
        k[1] = -std::sqrt(3.0f) / (3.0f * sqrtPi);
        k[2] = std::sqrt(3.0f) / (3.0f * sqrtPi);
        k[3] = -std::sqrt(3.0f) / (3.0f * sqrtPi);
        k[4] = std::sqrt(15.0f) / (8.0f * sqrtPi);
        k[5] = -std::sqrt(15.0f) / (8.0f * sqrtPi);
        k[6] = std::sqrt(5.0f) / (16.0f * sqrtPi);
        k[7] = -std::sqrt(15.0f) / (8.0f * sqrtPi);
        k[8] = std::sqrt(15.0f) / (16.0f * sqrtPi);
    }
};

const SphericalHarmonicsFactors& Factors()
{
    // Built on first use, so that a static initialiser elsewhere that adds light still sees the factors.
    static const SphericalHarmonicsFactors factors;
    return factors;
}

// Builds the factors during static initialisation, ahead of the first light.
[[maybe_unused]] const SphericalHarmonicsFactors& kFactorsAtStartup = Factors();

void EvaluateBasis(const Vector3f& d, float basis[SphericalHarmonicsL2::kCoefficientsPerChannel])
{
    basis[0] = 0.2820948f;
    basis[1] = -0.48860252f * d.y;
    basis[2] = 0.48860252f * d.z;
    basis[3] = -0.48860252f * d.x;
    basis[4] = 1.0925485f * d.x * d.y;
    basis[5] = -1.0925485f * d.y * d.z;
    basis[6] = 0.94617468f * (d.z * d.z - 0.33333334f);
    basis[7] = -1.0925485f * d.x * d.z;
    basis[8] = 0.54627424f * (d.x * d.x - d.y * d.y);
}
} // namespace

const float* GetSphericalHarmonicsFactors()
{
    return Factors().k;
}

void SphericalHarmonicsL2::SetZero()
{
    for (float& coefficient : sh)
        coefficient = 0.0f;
}

void SphericalHarmonicsL2::Add(const SphericalHarmonicsL2& other)
{
    for (int i = 0; i < kCoefficientCount; ++i)
        sh[i] += other.sh[i];
}

void SphericalHarmonicsL2::AddWeighted(const SphericalHarmonicsL2& other, float weight)
{
    for (int i = 0; i < kCoefficientCount; ++i)
        sh[i] += other.sh[i] * weight;
}

void SphericalHarmonicsL2::AddAmbientLight(float r, float g, float b)
{
    sh[0] += r;
    sh[kCoefficientsPerChannel] += g;
    sh[2 * kCoefficientsPerChannel] += b;
}

void SphericalHarmonicsL2::AddDirectionalLight(const Vector3f& direction, float r, float g, float b)
{
    const float* factors = Factors().k;
    float basis[kCoefficientsPerChannel];
    EvaluateBasis(direction, basis);
    const float colour[kChannelCount] = {r, g, b};
    for (int channel = 0; channel < kChannelCount; ++channel) {
        float scaled = colour[channel] * kDirectionalLightScale;
        for (int i = 0; i < kCoefficientsPerChannel; ++i)
            sh[channel * kCoefficientsPerChannel + i] += basis[i] * scaled * factors[i];
    }
}
