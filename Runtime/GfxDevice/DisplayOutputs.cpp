#include "Runtime/GfxDevice/DisplayOutputs.h"

namespace {
GfxDisplayOutputQuery g_Query = nullptr;
} // namespace

void SetGfxDisplayOutputQuery(GfxDisplayOutputQuery query)
{
    g_Query = query;
}

bool QueryGfxDisplayOutput(int index, GfxDisplayOutputInfo& info)
{
    return g_Query != nullptr && g_Query(index, info);
}
