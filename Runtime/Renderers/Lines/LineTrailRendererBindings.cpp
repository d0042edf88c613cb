#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Renderers/Lines/LineRenderer.h"
#include "Runtime/Renderers/Lines/LineTrailRenderers.h"
#include "Runtime/Renderers/Lines/TrailRenderer.h"

namespace {
LineRenderer& Line(MonoObject* self)
{
    return ScriptingThis<LineRenderer>(self);
}

TrailRenderer& Trail(MonoObject* self)
{
    return ScriptingThis<TrailRenderer>(self);
}

void LineRenderer_INTERNAL_CALL_SetWidth(MonoObject* self, float start, float end)
{
    Line(self).SetWidth(start, end);
}

void LineRenderer_INTERNAL_CALL_SetColors(MonoObject* self, const ColorRGBAf* start, const ColorRGBAf* end)
{
    Line(self).SetColors(*start, *end);
}

void LineRenderer_INTERNAL_CALL_SetVertexCount(MonoObject* self, int32_t count)
{
    Line(self).SetVertexCount(count);
}

void LineRenderer_INTERNAL_CALL_SetPosition(MonoObject* self, int32_t index, const Vector3f* position)
{
    Line(self).SetPosition(index, *position);
}

void LineRenderer_SetPositions(MonoObject* self, MonoArray* positions)
{
    LineRenderer& line = Line(self);
    if (!positions)
        RaiseArgumentException("positions is null");
    // The declared type is Vector3[]: anything else is refused rather than read as positions.
    if (ScriptingArrayElementSize(positions) != sizeof(Vector3f))
        RaiseArgumentException("positions is not an array of Vector3");
    line.SetPositions(reinterpret_cast<const Vector3f*>(ScriptingArrayElements(positions)),
                      ScriptingArrayLength(positions));
}

bool LineRenderer_get_useWorldSpace(MonoObject* self)
{
    return Line(self).GetUseWorldSpace();
}

void LineRenderer_set_useWorldSpace(MonoObject* self, bool value)
{
    Line(self).SetUseWorldSpace(value);
}

float TrailRenderer_get_time(MonoObject* self)
{
    return Trail(self).GetTime();
}

void TrailRenderer_set_time(MonoObject* self, float value)
{
    Trail(self).SetTime(value);
}

float TrailRenderer_get_startWidth(MonoObject* self)
{
    return Trail(self).GetStartWidth();
}

void TrailRenderer_set_startWidth(MonoObject* self, float value)
{
    Trail(self).SetStartWidth(value);
}

float TrailRenderer_get_endWidth(MonoObject* self)
{
    return Trail(self).GetEndWidth();
}

void TrailRenderer_set_endWidth(MonoObject* self, float value)
{
    Trail(self).SetEndWidth(value);
}

bool TrailRenderer_get_autodestruct(MonoObject* self)
{
    return Trail(self).GetAutodestruct();
}

void TrailRenderer_set_autodestruct(MonoObject* self, bool value)
{
    Trail(self).SetAutodestruct(value);
}

void TrailRenderer_Clear(MonoObject* self)
{
    Trail(self).Clear();
}

const char* const kLineTrailScriptNames[] = {
    "OrbelEngine.LineRenderer::INTERNAL_CALL_SetWidth",
    "OrbelEngine.LineRenderer::INTERNAL_CALL_SetColors",
    "OrbelEngine.LineRenderer::INTERNAL_CALL_SetVertexCount",
    "OrbelEngine.LineRenderer::INTERNAL_CALL_SetPosition",
    "OrbelEngine.LineRenderer::SetPositions",
    "OrbelEngine.LineRenderer::get_useWorldSpace",
    "OrbelEngine.LineRenderer::set_useWorldSpace",
    "OrbelEngine.TrailRenderer::get_time",
    "OrbelEngine.TrailRenderer::set_time",
    "OrbelEngine.TrailRenderer::get_startWidth",
    "OrbelEngine.TrailRenderer::set_startWidth",
    "OrbelEngine.TrailRenderer::get_endWidth",
    "OrbelEngine.TrailRenderer::set_endWidth",
    "OrbelEngine.TrailRenderer::get_autodestruct",
    "OrbelEngine.TrailRenderer::set_autodestruct",
    "OrbelEngine.TrailRenderer::Clear",
    nullptr,
};

const void* const kLineTrailScriptFunctions[] = {
    InternalCallEntry(&LineRenderer_INTERNAL_CALL_SetWidth),
    InternalCallEntry(&LineRenderer_INTERNAL_CALL_SetColors),
    InternalCallEntry(&LineRenderer_INTERNAL_CALL_SetVertexCount),
    InternalCallEntry(&LineRenderer_INTERNAL_CALL_SetPosition),
    InternalCallEntry(&LineRenderer_SetPositions),
    InternalCallEntry(&LineRenderer_get_useWorldSpace),
    InternalCallEntry(&LineRenderer_set_useWorldSpace),
    InternalCallEntry(&TrailRenderer_get_time),
    InternalCallEntry(&TrailRenderer_set_time),
    InternalCallEntry(&TrailRenderer_get_startWidth),
    InternalCallEntry(&TrailRenderer_set_startWidth),
    InternalCallEntry(&TrailRenderer_get_endWidth),
    InternalCallEntry(&TrailRenderer_set_endWidth),
    InternalCallEntry(&TrailRenderer_get_autodestruct),
    InternalCallEntry(&TrailRenderer_set_autodestruct),
    InternalCallEntry(&TrailRenderer_Clear),
};
static_assert(sizeof(kLineTrailScriptNames) / sizeof(kLineTrailScriptNames[0]) ==
                  sizeof(kLineTrailScriptFunctions) / sizeof(kLineTrailScriptFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterLineTrailRendererScriptBindings()
{
    RegisterInternalCallFamily(kLineTrailScriptNames, kLineTrailScriptFunctions);
}
