#pragma once

#include <cstdint>

// The stored layout of baked occlusion data: byte offsets of the header and of a tile record, record sizes and the
// bit fields packed into their words. The loader, the validator, the queries and the baker share these, so that one
// table says where everything lives. Offsets in the header count from the start of the block, offsets stored in a
// tile record from the start of that record; a stored offset of 0 means the table is absent.

constexpr uint16_t kOcclusionDataVersion = 18;
constexpr uint16_t kOcclusionDataMagic = 0xD600;
// A blob that holds no data: accepted as its 12 header bytes, of size 0, checked as bad magic.
constexpr uint32_t kOcclusionPlaceholderWord = 0xBAADC0DE;
// Words 0-2 (version and magic, a word nobody reads, the size) are read before anything else.
constexpr uint32_t kOcclusionLeadBytes = 12;

// Header (`OcclusionDataHeader`).
constexpr uint32_t kHeaderVersionMagic = 0x00;
constexpr uint32_t kHeaderSize = 0x08;
constexpr uint32_t kHeaderLodFloor = 0x0C;
constexpr uint32_t kHeaderStaticFlags = 0x10;
constexpr uint32_t kHeaderBoundsMin = 0x14;
constexpr uint32_t kHeaderBoundsMax = 0x20;
constexpr uint32_t kHeaderTileTreeCount = 0x2C;
constexpr uint32_t kHeaderTileTreeCodes = 0x30;
constexpr uint32_t kHeaderTileTreeSplits = 0x3C;
constexpr uint32_t kHeaderObjectCount = 0x40;
constexpr uint32_t kHeaderObjectBounds = 0x44;
constexpr uint32_t kHeaderObjectRecords = 0x48;
constexpr uint32_t kHeaderUserIndexNone = 0x4C;
constexpr uint32_t kHeaderUserIndices = 0x50;
constexpr uint32_t kHeaderStreamWidths = 0x54;
constexpr uint32_t kHeaderObjectStream = 0x58;
constexpr uint32_t kHeaderObjectStreamCount = 0x5C;
constexpr uint32_t kHeaderClusterStream = 0x60;
constexpr uint32_t kHeaderClusterStreamCount = 0x64;
constexpr uint32_t kHeaderUserIdentifierCount = 0x68;
constexpr uint32_t kHeaderUserIdentifiers = 0x6C;
constexpr uint32_t kHeaderVertexPool = 0x70;
constexpr uint32_t kHeaderGatePool = 0x78;
constexpr uint32_t kHeaderClusterCount = 0x7C;
constexpr uint32_t kHeaderClusters = 0x80;
constexpr uint32_t kHeaderClusterPortals = 0x84;
constexpr uint32_t kHeaderFirstCells = 0x88;
constexpr uint32_t kHeaderTileCount = 0x90;
constexpr uint32_t kHeaderTileMatrixColumns = 0x94;
constexpr uint32_t kHeaderTileMatrix = 0x98;
constexpr uint32_t kHeaderLevelDistances = 0x9C;
constexpr uint32_t kHeaderTileTable = 0xA0;
constexpr uint32_t kHeaderStaticCubes = 0x13C;
constexpr uint32_t kHeaderStaticCodes = 0x140;
constexpr uint32_t kHeaderStaticPalette = 0x144;
constexpr uint32_t kHeaderStaticStride = 0x148;
constexpr uint32_t kOcclusionHeaderBytes = 0x14C;

// Static visibility flags (header 0x10).
constexpr uint32_t kStaticCubeTables = 1u << 0;
constexpr uint32_t kStaticDirectionBits = 1u << 1;

// `PackedCount`: node count in bits 5-31, a bit width in bits 0-4.
constexpr uint32_t kPackedCountWidthMask = 0x1F;
constexpr uint32_t kPackedCountShift = 5;

// Stream widths (header 0x54): A and B of the cell object stream, K and L of the cell cluster stream.
constexpr uint32_t kStreamWidthObjectFirstShift = 0;
constexpr uint32_t kStreamWidthObjectRunShift = 5;
constexpr uint32_t kStreamWidthClusterFirstShift = 10;
constexpr uint32_t kStreamWidthClusterRunShift = 15;

// `OcclusionTile` record.
constexpr uint32_t kTileBoundsMin = 0x00;
constexpr uint32_t kTileBoundsMax = 0x0C;
constexpr uint32_t kTileCellTreeCount = 0x18;
constexpr uint32_t kTileCellTreeCodes = 0x1C;
constexpr uint32_t kTileLeafValues = 0x20;
constexpr uint32_t kTileExplicitSplitCount = 0x24;
constexpr uint32_t kTileSplits = 0x28;
constexpr uint32_t kTileMargin = 0x30;
constexpr uint32_t kTileCellInfo = 0x34;
constexpr uint32_t kTileCells = 0x38;
constexpr uint32_t kTilePortals = 0x3C;
constexpr uint32_t kTileBspNodes = 0x40;
constexpr uint32_t kTileBspPlanes = 0x48;
constexpr uint32_t kOcclusionTileBytes = 0x4C;
// Tile 0x34: bits 0-15 the cell count, bits 16-31 non-zero when the cells carry a cluster index.
constexpr uint32_t kTileCellCountMask = 0xFFFF;
constexpr uint32_t kTileClusterFlagShift = 16;

// `TileCell` (36 bytes).
constexpr uint32_t kCellFirstPortal = 0;
constexpr uint32_t kCellPortalCount = 4;
constexpr uint32_t kCellFirstObjectEntry = 8;
constexpr uint32_t kCellObjectCount = 12;
constexpr uint32_t kCellCluster = 16;
constexpr uint32_t kCellClusterCount = 20;
constexpr uint32_t kCellBox = 24;
constexpr uint32_t kTileCellBytes = 36;

// `PortalRecord` (16 bytes), shared by tile portals and the portals of the cluster graph.
constexpr uint32_t kPortalBytes = 16;
constexpr uint32_t kPortalTargetMask = 0x03FFFFFF;
constexpr uint32_t kPortalRayIgnore = 1u << 26;
constexpr uint32_t kPortalGate = 1u << 27;
constexpr uint32_t kPortalOutside = 1u << 28;
constexpr uint32_t kPortalFaceShift = 29;
// A gate portal's list and geometry references: a count in bits 0-11, the first entry in bits 12-31.
constexpr uint32_t kPortalReferenceCountMask = 0xFFF;
constexpr uint32_t kPortalReferenceFirstShift = 12;

constexpr uint32_t kClusterRecordBytes = 20;
constexpr uint32_t kObjectBoundsBytes = 24;
constexpr uint32_t kObjectRecordBytes = 32;
constexpr uint32_t kStaticCubeBytes = 64;
constexpr uint32_t kVertexBytes = 12;
constexpr uint32_t kBspNodeBytes = 8;
constexpr uint32_t kBspPlaneBytes = 16;

// `BspNode` word 0: the plane index in bits 0-29, the leaf flags of the back (30) and front (31) child.
constexpr uint32_t kBspPlaneMask = 0x3FFFFFFF;
constexpr uint32_t kBspBackLeaf = 1u << 30;
constexpr uint32_t kBspFrontLeaf = 1u << 31;
// A leaf child of this value holds no cell.
constexpr uint32_t kBspNoCell = 0xFFFF;

// Limits the queries are built for: the traversal's per-tile cell map, and the kd walker's 40-entry stack, which a
// depth-first walk fills with one entry per level of the tree (a leaf 39 splits below the root).
constexpr uint32_t kOcclusionMaxTileCells = 2047;
constexpr uint32_t kOcclusionMaxTreeLevels = 40;
// Faces of a cube texel grid for static visibility: 6 faces of 16 x 16 directions.
constexpr uint32_t kStaticDirections = 6 * 16 * 16;
