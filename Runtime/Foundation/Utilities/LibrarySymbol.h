#pragma once

// An exported symbol of a loaded library by name: null for a null library or name, and when the library exports
// no such name. The plug-in loader and the runtime loader resolve their entry points through it.
void* GetLibrarySymbol(void* library, const char* name);
