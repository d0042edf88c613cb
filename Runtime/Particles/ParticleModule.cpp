#include "Runtime/Particles/ParticleModule.h"

#include "Runtime/Foundation/Math/XorShiftRandom.h"

namespace {
uint32_t g_AutomaticRandomSeed = 4919;
} // namespace

Vector3f SeededRandomVector3(uint32_t seed)
{
    XorShiftRandom random(seed);
    const float x = random.GetFloat();
    const float y = random.GetFloat();
    const float z = random.GetFloat();
    return Vector3f(x, y, z);
}

bool SelectModuleSpaceMatrix(bool simulationInWorldSpace, bool moduleInWorldSpace, const Matrix4x4f& localToWorld,
                             const Matrix4x4f& worldToLocal, Matrix4x4f& matrix)
{
    if (simulationInWorldSpace == moduleInWorldSpace) {
        matrix.SetIdentity();
        return false;
    }
    matrix = simulationInWorldSpace ? localToWorld : worldToLocal;
    return true;
}

bool SelectModuleSpaceMatrices(bool simulationInWorldSpace, bool moduleInWorldSpace, const Matrix4x4f& localToWorld,
                               const Matrix4x4f& worldToLocal, Matrix4x4f& first, Matrix4x4f& second)
{
    if (!SelectModuleSpaceMatrix(simulationInWorldSpace, moduleInWorldSpace, localToWorld, worldToLocal, first)) {
        second.SetIdentity();
        return false;
    }
    second = simulationInWorldSpace ? worldToLocal : localToWorld;
    return true;
}

ScaleOffset RangeToScaleOffset(float min, float max)
{
    const float scale = 1.0f / (max - min);
    return ScaleOffset{scale, -min * scale};
}

uint32_t NextAutomaticRandomSeed()
{
    return ++g_AutomaticRandomSeed;
}
