#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

// The screenshot scripts ask for: taken at the end of the frame into the pending file. A script names the file,
// so only a file inside the current folder, the persistent-data folder or the temporary-cache folder is taken;
// any other is reported as an error naming it and nothing changes.
struct ScreenshotRequest
{
    EngineString path; // absolute; empty when nothing is pending
    int superSize = 0; // 0 to 16
};

// Replaces an earlier request; false (reported) for a file outside the allowed folders.
bool RequestScreenshot(const char* fileName, int superSize);
const ScreenshotRequest& GetScreenshotRequest();
// What the frame's end calls once it took the picture.
void ClearScreenshotRequest();
