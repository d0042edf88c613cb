#include "Runtime/Textures/TextureReferences.h"

#include "Runtime/Objects/PPtr.h"
#include "Runtime/Textures/Texture2D.h"

Texture2D* ResolveTextureReference(const TextureReference& reference)
{
    return PPtr<Texture2D>(reference.instanceID).Resolve();
}
