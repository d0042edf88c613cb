#pragma once

#include "Runtime/Player/Settings/StoredReferences.h"

class Texture2D;

// The 2D texture a settings reference names (loaded on demand), or null when it names none.
Texture2D* ResolveTextureReference(const TextureReference& reference);
