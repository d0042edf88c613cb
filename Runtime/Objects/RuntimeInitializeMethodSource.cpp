#include "Runtime/Objects/RuntimeInitializeMethodSource.h"

namespace {
const RuntimeInitializeMethodSource* g_Source = nullptr;
} // namespace

void SetRuntimeInitializeMethodSource(const RuntimeInitializeMethodSource* source)
{
    g_Source = source;
}

const RuntimeInitializeMethodSource* GetRuntimeInitializeMethodSource()
{
    return g_Source;
}
