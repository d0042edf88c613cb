#pragma once

// The native side of a managed MaterialPropertyBlock (a handle class: its first field holds a counted sheet), as
// the draw calls that take a block read it.
#include "Runtime/Mono/MonoTypes.h"

class ShaderPropertySheet;

// The block's sheet; null for a null block or one whose sheet was destroyed.
ShaderPropertySheet* ScriptingPropertyBlockOf(MonoObject* block);

// The block's sheet as a draw takes it now, its hash brought up to date so that the copy the draw keeps (a queued
// renderer's or a command stream's) carries it; null where ScriptingPropertyBlockOf gives null.
ShaderPropertySheet* ScriptingPropertyBlockForDraw(MonoObject* block);
