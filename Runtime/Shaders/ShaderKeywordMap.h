#pragma once

#include <bitset>

constexpr int kMaxShaderKeywords = 128;
// A set of global keyword indices.
using KeywordMask = std::bitset<kMaxShaderKeywords>;

// The process-wide map from keyword name to index. Safe from any thread.
namespace ShaderKeywordMap {
// The name's index; a new name takes the next one. Past the limit the name is not entered, the overflow is
// reported once, and the last index stands for it.
int GetOrCreate(const char* name);
// Forgets every name.
void Cleanup();
} // namespace ShaderKeywordMap
