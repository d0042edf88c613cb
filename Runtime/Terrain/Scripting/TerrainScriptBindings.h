#pragma once

// The internal calls of the managed Terrain class.
void RegisterTerrainScriptBindings();
