#pragma once

#include "Runtime/UI/CanvasBatch.h"
#include "Runtime/UI/CanvasBatchBuilding.h"

#include <cstdint>

class Canvas;

// What one batch update of a canvas works from.
struct CanvasBatchJobRequest
{
    int elementCount = 0; // 0 when the canvas is invisible: nothing is scheduled
    const CanvasRenderElement* elements = nullptr;
    float alpha = 1;
    int32_t vertexTotal = 0;
    int32_t indexTotal = 0;
    bool cullEmptyRects = true;
    float normalizedSize = 0.1f;
    int cellSize = 120;
};

// Sizes the canvas's buffers and submits the instruction, sort and batch jobs and the device fill job that
// writes the vertices and indices.
void ScheduleCanvasBatchJobs(Canvas& canvas, const CanvasBatchJobRequest& request);

// The fill job's writing: the vertices of every item holding a mesh at running positions, and its indices
// relative to its sub-batch's base vertex. Stops at the capacities; a range outside the mesh's data is written
// as degenerate geometry.
void WriteCanvasGeometry(const CanvasDrawItem* items, int count, bool linear, bool bgra, uint8_t* vertexOut,
                         uint32_t vertexCapacity, uint16_t* indexOut, uint32_t indexCapacity,
                         CanvasBatchPath path = CanvasBatchPath::Shortcuts);
