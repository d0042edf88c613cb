#pragma once

// The mesh channel a shader's binding names: the text is upper-cased (ASCII) and looked up exactly, so
// "texcoord1" is channel 4 while "texcoord0" names none (kShaderChannelNone).
int LookupShaderChannel(const char* name);
