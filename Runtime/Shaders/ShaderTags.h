#pragma once

// The process-wide table of shader tag names and values, compared without ASCII case. The first twelve texts
// have fixed IDs (LIGHTMODE 0 ... SHADOWSUPPORT 11); a new text takes the next ID.
namespace ShaderTag {
// The ID of the text, entering it when new. Safe from any thread.
int GetOrCreateID(const char* text);
// The text of an ID, or "<unknown tag>".
const char* GetName(int id);
// Enters the fixed texts (done on first use as well) / forgets every text.
void Initialize();
void Cleanup();
} // namespace ShaderTag
