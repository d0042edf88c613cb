#pragma once

// The internal calls of the managed TextGenerator: it owns a TextGeneratorData and copies its records out.
void RegisterTextGeneratorScriptBindings();
// The internal calls of the managed Font (system font names, dynamic fonts from them, glyph requests and
// queries); also routes font texture rebuilds to the managed "InvokeTextureRebuilt_Internal".
void RegisterFontScriptBindings();
// The internal calls of the managed GUIText and TextMesh.
void RegisterTextComponentScriptBindings();
