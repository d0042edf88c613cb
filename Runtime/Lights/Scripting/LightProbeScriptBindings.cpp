#include "Runtime/Lights/LightProbes.h"
#include "Runtime/Lights/Scripting/LightScriptBindings.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"

#include <cstring>

namespace {
LightProbes& ProbesThis(MonoObject* self)
{
    return ScriptingThis<LightProbes>(self);
}

// A new array of the value class holding a copy of the records; null when the managed records are not laid out as
// the native ones.
template <typename T> MonoArray* CopyToNewArray(MonoClass* klass, const T* records, size_t count)
{
    MonoArray* array = NewScriptingArray(klass, count);
    if (!array || ScriptingArrayElementSize(array) != sizeof(T))
        return nullptr;
    if (count > 0)
        std::memcpy(ScriptingArrayElements(array), records, count * sizeof(T));
    return array;
}

MonoArray* LightProbes_get_positions(MonoObject* self)
{
    const dynamic_array<Vector3f>& positions = ProbesThis(self).GetData().m_Positions;
    return CopyToNewArray(GetCommonScriptingClasses().vector3, positions.data(), positions.size());
}

MonoArray* LightProbes_get_bakedProbes(MonoObject* self)
{
    const dynamic_array<SphericalHarmonicsL2>& baked = ProbesThis(self).GetBakedCoefficients();
    return CopyToNewArray(GetCommonScriptingClasses().sphericalHarmonicsL2, baked.data(), baked.size());
}

// One record per probe, or nothing changes.
void LightProbes_set_bakedProbes(MonoObject* self, MonoArray* coefficients)
{
    LightProbes& probes = ProbesThis(self);
    const size_t count = ScriptingArrayLength(coefficients);
    if (count != static_cast<size_t>(probes.GetPositionCount()))
        RaiseArgumentException("Coefficients array must have the same amount of elements as the probe count.");
    if (count > 0 && ScriptingArrayElementSize(coefficients) != sizeof(SphericalHarmonicsL2))
        RaiseArgumentException("Coefficients array must hold spherical harmonics records.");
    const auto* records =
        count > 0 ? reinterpret_cast<const SphericalHarmonicsL2*>(ScriptingArrayElements(coefficients)) : nullptr;
    probes.SetBakedCoefficients(records, static_cast<int>(count));
}

const char* const kLightProbeScriptNames[] = {
    "OrbelEngine.LightProbes::get_positions",
    "OrbelEngine.LightProbes::get_bakedProbes",
    "OrbelEngine.LightProbes::set_bakedProbes",
    nullptr,
};

const void* const kLightProbeScriptFunctions[] = {
    InternalCallEntry(&LightProbes_get_positions),
    InternalCallEntry(&LightProbes_get_bakedProbes),
    InternalCallEntry(&LightProbes_set_bakedProbes),
};
static_assert(sizeof(kLightProbeScriptNames) / sizeof(kLightProbeScriptNames[0]) ==
                  sizeof(kLightProbeScriptFunctions) / sizeof(kLightProbeScriptFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterLightProbeScriptBindings()
{
    RegisterInternalCallFamily(kLightProbeScriptNames, kLightProbeScriptFunctions);
}
