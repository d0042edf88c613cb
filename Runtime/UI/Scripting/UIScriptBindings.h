#pragma once

// The internal calls of the managed Canvas, CanvasGroup and CanvasRenderer.
void RegisterUIScriptBindings();
