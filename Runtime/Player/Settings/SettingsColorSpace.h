#pragma once

// The player settings' colour space as stored (0 gamma, 1 linear), or -1 while no player settings exist. Apart from
// PlayerSettings.h, whose stored texture reference clashes with the shader area's.
int GetSettingsColorSpace();
