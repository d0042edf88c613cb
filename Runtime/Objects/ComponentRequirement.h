#pragma once

#include "Runtime/Objects/ClassRegistry.h"

// Which components may live together on one game object: the classes each class requires, the classes it
// conflicts with, and the classes of which a game object may hold several. Keyed by class ID; a row for a
// class applies to every registered class derived from it. The tables are made empty by their start-up
// entry and filled on the first query, once the class registry is complete.

void CreateComponentRequirementTables();
void DestroyComponentRequirementTables();
// Fills the tables from the class registry; later calls do nothing until the tables are made again.
void BuildComponentRequirementTables();

// Sorted ascending, without duplicates; empty for an unknown class.
const ClassIDArray& FindRequiredComponentClasses(int classID);
const ClassIDArray& FindConflictingComponentClasses(int classID);
// Exact membership: a class derived from a member is not one.
bool AllowsMultipleComponents(int classID);
