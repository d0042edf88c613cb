// Internal calls of OrbelEngine.Random: every member draws from the one process-wide generator, in the fixed
// order that makes a seeded sequence reproducible.
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/Mono/ApplicationScriptBindings.h"
#include "Runtime/Mono/ScriptingBindings.h"

namespace {
XorShiftRandom& Random_Generator()
{
    return *GetGlobalRandom();
}

int32_t Random_get_seed()
{
    return static_cast<int32_t>(Random_Generator().GetSeed());
}

void Random_set_seed(int32_t seed)
{
    Random_Generator().SetSeed(static_cast<uint32_t>(seed));
}

float Random_Range(float min, float max)
{
    return Random_Generator().RangeFloat(min, max);
}

int32_t Random_RandomRangeInt(int32_t min, int32_t max)
{
    return Random_Generator().RangeInt(min, max);
}

float Random_get_value()
{
    return Random_Generator().GetFloat();
}

void Random_INTERNAL_get_insideUnitSphere(Vector3f* result)
{
    *result = RandomPointInsideUnitSphere(Random_Generator());
}

void Random_GetRandomUnitCircle(Vector2f* result)
{
    *result = RandomPointInsideUnitCircle(Random_Generator());
}

void Random_INTERNAL_get_onUnitSphere(Vector3f* result)
{
    *result = RandomPointOnUnitSphere(Random_Generator());
}

void Random_INTERNAL_get_rotationUniform(Quaternionf* result)
{
    *result = RandomRotationUniform(Random_Generator());
}

void Random_INTERNAL_get_rotation(Quaternionf* result)
{
    *result = RandomRotation(Random_Generator());
}

const char* const kRandomNames[] = {
    "OrbelEngine.Random::get_seed",
    "OrbelEngine.Random::set_seed",
    "OrbelEngine.Random::Range",
    "OrbelEngine.Random::RandomRangeInt",
    "OrbelEngine.Random::get_value",
    "OrbelEngine.Random::INTERNAL_get_insideUnitSphere",
    "OrbelEngine.Random::GetRandomUnitCircle",
    "OrbelEngine.Random::INTERNAL_get_onUnitSphere",
    "OrbelEngine.Random::INTERNAL_get_rotationUniform",
    "OrbelEngine.Random::INTERNAL_get_rotation",
    nullptr,
};

const void* const kRandomFunctions[] = {
    reinterpret_cast<const void*>(&Random_get_seed),
    reinterpret_cast<const void*>(&Random_set_seed),
    reinterpret_cast<const void*>(&Random_Range),
    reinterpret_cast<const void*>(&Random_RandomRangeInt),
    reinterpret_cast<const void*>(&Random_get_value),
    reinterpret_cast<const void*>(&Random_INTERNAL_get_insideUnitSphere),
    reinterpret_cast<const void*>(&Random_GetRandomUnitCircle),
    reinterpret_cast<const void*>(&Random_INTERNAL_get_onUnitSphere),
    reinterpret_cast<const void*>(&Random_INTERNAL_get_rotationUniform),
    reinterpret_cast<const void*>(&Random_INTERNAL_get_rotation),
};
static_assert(sizeof(kRandomNames) / sizeof(kRandomNames[0]) ==
                  sizeof(kRandomFunctions) / sizeof(kRandomFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterRandomBindings()
{
    RegisterInternalCallFamily(kRandomNames, kRandomFunctions);
}
