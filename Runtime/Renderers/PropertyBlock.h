#pragma once

class ShaderPropertySheet;

// Property blocks are shared, reference-counted sheets that render nodes in flight may still hold, so a holder
// copies one before changing it. Both renderer kinds keep their block through these.

// Makes the block private to its holder: a sheet held elsewhere too is copied (under label) and loses one
// reference. Null stays null.
ShaderPropertySheet* MakePropertyBlockWritable(ShaderPropertySheet*& block, int label);
// Drops the holder's reference and forgets the block.
void ReleasePropertyBlock(ShaderPropertySheet*& block);
