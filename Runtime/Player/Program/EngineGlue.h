#pragma once

// Connects the player shell to the areas above it: the graphics device (null device in batch mode, Direct3D 11
// stand-in when asked for), the managed runtime and the classes of the mesh module, and installs the seams those
// areas fill while a device lives. Called once by main.
void InstallPlayerEngineServices();
