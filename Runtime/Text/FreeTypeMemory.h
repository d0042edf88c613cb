#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstddef>

// FreeType allocates through the engine under the label "Font", so font memory is counted with the rest.

// The engine's memory record: no user data, the three callbacks below.
FT_MemoryRec_ MakeFreeTypeMemoryRecord();

// Creates a library over a copy of the template (FreeType's own FT_Init_FreeType would use the process heap, and a
// function of that name here would replace FreeType's exported one). 7 when the record cannot be allocated, else
// FreeType's error (0 on success).
int CreateFreeTypeLibrary(FT_Library* library, const FT_MemoryRec_& memoryTemplate);
// Destroys the library and frees its record; a null library does nothing. Always 0.
int ReleaseFreeTypeLibrary(FT_Library library);

// Blocks FreeType holds through the layer right now (the record included).
size_t GetFreeTypeLiveBlockCount();
// Tests make the next record allocation fail.
void FailNextFreeTypeRecordAllocationForTests();
