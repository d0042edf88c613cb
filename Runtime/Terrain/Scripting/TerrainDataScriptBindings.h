#pragma once

// The internal calls of the managed TerrainData that read and size its heightmap.
void RegisterTerrainDataScriptBindings();
