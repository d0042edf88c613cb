#include "Runtime/Foundation/Utilities/LibrarySymbol.h"

#include <dlfcn.h>

void* GetLibrarySymbol(void* library, const char* name)
{
    // A null handle would mean "the default search" to dlsym, not "no library".
    if (!library || !name)
        return nullptr;
    return dlsym(library, name);
}
