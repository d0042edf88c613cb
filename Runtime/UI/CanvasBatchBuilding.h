#pragma once

#include "Runtime/UI/CanvasBatch.h"

#include <cstdint>

// The steps of a canvas batch update, as plain functions over the records so that each can run in a job.

// Whether a material is loaded, remembered for the last material asked about: the elements of one instruction job
// mostly share their material, and each look-up of the object map takes its lock.
class CanvasMaterialLookup
{
public:
    bool IsLoaded(int32_t material);

private:
    int32_t m_Material = 0;
    bool m_Known = false;
    bool m_Loaded = false;
};

// Instruction k of the element; true (and one reference of the mesh taken) when it is drawn. cullEmptyRects
// drops zero-area rects (every mode but world space). A sub-mesh claiming vertices or indices past the mesh's
// data is cut to what the data holds. materials, when given, answers the loaded check for one job.
bool BuildDrawInstruction(const CanvasRenderElement& element, int subMesh, bool cullEmptyRects,
                          CanvasDrawInstruction& out, CanvasMaterialLookup* materials = nullptr);
// The drawn instructions of one element, packed into out (room for kCanvasInstructionsPerElement); returns
// their number.
int BuildElementInstructions(const CanvasRenderElement& element, bool cullEmptyRects, CanvasDrawInstruction* out,
                             CanvasMaterialLookup* materials = nullptr);

// Same material, clipping, texture and alpha-texture flag, and clip rects within 1e-6 when clipping.
bool AreInstructionsBatchCompatible(const CanvasDrawInstruction& a, const CanvasDrawInstruction& b);

// Shortcuts take exact cheaper forms of the common cases (content that cannot raise a depth, keys already in
// order, the usual vertex layout); General always runs the full computation. Both give identical results.
enum class CanvasBatchPath
{
    Shortcuts,
    General,
};

// Depth of each instruction through the sorting grid of cells cellSize wide (at least 1).
void ComputeInstructionDepths(const CanvasDrawInstruction* instructions, int count, int cellSize, int32_t* depths,
                              CanvasBatchPath path = CanvasBatchPath::Shortcuts);
// Positions of the instructions ordered by depth, material, texture and position.
void SortDrawInstructionOrder(const CanvasDrawInstruction* instructions, int count, int cellSize, int32_t* order,
                              CanvasBatchPath path = CanvasBatchPath::Shortcuts);
// The cell size the sort job uses: the canvas's, raised so that the content spans a bounded number of cells.
int ComputeSortingCellSize(const MinMaxBounds& bounds, float normalizedSize, int canvasCellSize);

// Colour and alpha of a canvas batch update: the canvas tint as floats and the colour space.
struct CanvasBatchTint
{
    float tint[4] = {1, 1, 1, 1};
    bool linear = false;
};

// Merges the instructions taken in sort order (instructions[order[i]], or instructions[i] without order) into the
// batches and sub-batches of data (appended after usedSubBatches), writes one draw item per sorted position into
// items and the content bounds into data.bounds. Every mesh reference of a drawn instruction passes to its item.
void BuildCanvasBatches(const CanvasDrawInstruction* instructions, int count, const CanvasBatchTint& tint,
                        CanvasBatchData& data, CanvasDrawItem* items, const int32_t* order = nullptr);
// Fills the next sub-batch slot (made when missing) for the run starting at first; returns the slot's index.
int BuildCanvasSubBatch(const CanvasDrawInstruction& first, CanvasBatchData& data);
// The item of one instruction in the sub-batch starting at baseVertex.
void AddCanvasDrawItem(const CanvasDrawInstruction& instruction, int32_t baseVertex, const CanvasBatchTint& tint,
                       CanvasDrawItem& item);

// Cuts a sub-mesh to the vertices and indices the geometry holds (and to the 65535 vertices a sub-batch takes).
void FitCanvasSubMesh(SubMesh& subMesh, const MeshGeometryData& data);
// Entry k of the element's sub-meshes (all zero past its material count), fitted to its mesh when it has one and
// is not a nested-canvas marker.
SubMesh ElementSubMesh(const CanvasRenderElement& element, int k);

// Bounds of both boxes (an empty one adds nothing).
void UniteBounds(MinMaxBounds& bounds, const MinMaxBounds& other);
