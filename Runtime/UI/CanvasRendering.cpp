#include "Runtime/UI/Canvas.h"

// Placeholder until canvas drawing lands: nothing is drawn.
Matrix4x4f Canvas::GetRootLocalToWorld() const { return IdentityMatrix4x4(); }
Matrix4x4f Canvas::GetOverlayProjection() { return m_OverlayMatrix; }
void Canvas::DrawOverlay() {}
void Canvas::EmitBatchesForCamera(Camera*, uint16_t&, bool) {}
