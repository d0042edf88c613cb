#pragma once

// The shapes that tests and benchmarks bake into navigation tiles. Free of the test framework, so benchmarks can
// include it.
#include "Runtime/Navigation/NavMeshTypes.h"
#include "Tools/DataWriter/NavMeshBaker.h"

#include <vector>

// Bake parameters the tests share: unit tiles of 10, cells of 0.1.
inline NavMeshParams TestNavParams()
{
    NavMeshParams params;
    params.tileSize = 10.0f;
    params.walkableHeight = 2.0f;
    params.walkableRadius = 0.5f;
    params.walkableClimb = 0.4f;
    params.cellSize = 0.1f;
    return params;
}

// A clockwise (seen from above) axis-aligned square at height y.
inline NavMeshBakePolygon SquarePolygon(float x0, float z0, float x1, float z1, float y = 0.0f)
{
    NavMeshBakePolygon polygon;
    polygon.points = {Vector3f(x0, y, z0), Vector3f(x0, y, z1), Vector3f(x1, y, z1), Vector3f(x1, y, z0)};
    return polygon;
}

// A maze of corridors over 16 x 16 tiles of the test parameters, in squares of 2 (5 to a tile side): every fourth
// column of squares is a wall except for a gap of two squares, at the far end for one wall and at the near end for
// the next, so the way from one corner to the opposite one runs up and down every corridor.
constexpr int kNavMazeTilesPerSide = 16;
constexpr int kNavMazeSquaresPerTileSide = 5;
constexpr int kNavMazeSquaresPerSide = kNavMazeTilesPerSide * kNavMazeSquaresPerTileSide;

inline float NavMazeSquareSize()
{
    return TestNavParams().tileSize / float(kNavMazeSquaresPerTileSide);
}

inline float NavMazeExtent()
{
    return NavMazeSquareSize() * float(kNavMazeSquaresPerSide);
}

inline bool IsNavMazeWall(int column, int row)
{
    if (column % 4 != 2)
        return false;
    const bool gapAtFarEnd = (column / 4) % 2 == 0;
    return gapAtFarEnd ? row < kNavMazeSquaresPerSide - 2 : row >= 2;
}

// The maze's bake input, with BV trees.
inline NavMeshBakeInput NavMazeBakeInput()
{
    NavMeshBakeInput input;
    input.params = TestNavParams();
    input.bvTrees = true;
    const float square = NavMazeSquareSize();
    for (int row = 0; row < kNavMazeSquaresPerSide; ++row) {
        for (int column = 0; column < kNavMazeSquaresPerSide; ++column) {
            if (IsNavMazeWall(column, row))
                continue;
            const float x0 = float(column) * square, z0 = float(row) * square;
            input.polygons.push_back(SquarePolygon(x0, z0, x0 + square, z0 + square));
        }
    }
    return input;
}
