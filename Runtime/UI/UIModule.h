#pragma once

// The canvas user interface: Canvas, CanvasGroup and CanvasRenderer, and their script bindings.

// Records the classes in the class callback table (engine start and the data writer).
void RegisterUIClasses();
void RegisterUIInternalCalls();
