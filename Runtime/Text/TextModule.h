#pragma once

// FreeType's library handle, without its headers.
struct FT_LibraryRec_;
class Font;

// The text module: registers Font, its script bindings and the text rendering interface.

// Records the module's classes in the class callback table (engine start and the data writer).
void RegisterTextClasses();
void RegisterTextInternalCalls();
// Publishes the text rendering interface; clean-up withdraws it.
void InitializeTextRenderingModule();
void CleanupTextRenderingModule();

// The FreeType library shared by every font: made when Font's class initialises ("Could not initialize FreeType"
// and a null library when FreeType refuses) and destroyed when it cleans up.
void InitializeFontLibrary();
void CleanupFontLibrary();
FT_LibraryRec_* GetFontLibrary();
// Moves on whenever the library is made or destroyed: faces of an earlier library were closed with it.
int GetFontLibraryGeneration();

// After a font texture rebuild: text meshes rebuild their meshes (the text components fill the hook), and the
// outermost rebuild of a chain tells scripts (the script bindings fill that hook). Unset hooks do nothing.
void SetTextMeshRebuildHook(void (*hook)());
void NotifyTextMeshesOfFontRebuild();
void SetFontTextureRebuiltHook(void (*hook)(Font& font));
void NotifyFontTextureRebuilt(Font& font);
