#pragma once

// The back buffer's samples within the video memory for the quality level's request: width, height, then bytes
// per pixel stored per sample, once, and per sample again. Installed by the program (it lives with the graphics
// device); without it a resolution switch asks for no multisampling.
using ScreenAntiAliasingFitter = int (*)(int width, int height, int sampleBytes, int pixelBytes, int extraSampleBytes);
void SetScreenAntiAliasingFitter(ScreenAntiAliasingFitter fitter);
