#pragma once

#include "Runtime/Occlusion/OcclusionData.h"

#include <string>

// Decides whether a loaded block is safe to query: that every offset, count, width and index a query can follow
// leads inside the block and its table, that the trees fit the kd walker (at most 40 levels, every child inside
// its tree), that no tile has more cells than the traversal's cell map holds (2047), that portals lead to cells
// that exist, that stream runs name objects and clusters that exist, and that the bounds are finite. Answers an
// empty text for a sound block, else its first fault ("tile 3, cell 1: portal 0 leads to tile 4096 of 64"). A block
// whose header check is not 0 is refused with that status; its length is its size word, which the loader read.
std::string ValidateOcclusionData(const OcclusionData* data);
