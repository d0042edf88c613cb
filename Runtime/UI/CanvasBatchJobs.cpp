#include "Runtime/UI/Canvas.h"

// Placeholder until batching lands: canvases keep no batches.
void Canvas::UpdateBatches(bool) {}
void Canvas::CompleteBatchJobs() {}
void Canvas::ReleaseBatchResources(bool) {}
int Canvas::GetSortingGridCellSize() const { return 120; }
const MinMaxBounds& Canvas::GetContentBounds() { return m_CachedBounds; }
