#pragma once

#include <cstdint>

// The kit's file callbacks over a download that may still be arriving (`WWW`): the kit is handed the download
// object where it expects a file name, and reads what has arrived so far under the download's lock. They run on
// whichever thread the kit reads on.
int DownloadFileOpen(const char* name, int unicode, unsigned* fileSize, void** handle, void** userData);
int DownloadFileClose(void* handle, void* userData);
int DownloadFileRead(void* handle, void* buffer, unsigned size, unsigned* bytesRead, void* userData);
int DownloadFileSeek(void* handle, unsigned position, void* userData);

// The file size told to the kit for `received` bytes at `progress` (0 to 1): received / progress, never below what
// has arrived and never past 32 bits; unknown (0xFFFFFFFF) while the progress is 0 or not a number.
uint32_t EstimateDownloadFileSize(uint32_t received, float progress);
