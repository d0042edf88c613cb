#pragma once

// How many samples per pixel the back buffer may have for the requested count, within a share of the video
// memory. The surface takes (s x (sampleBytes + extraSampleBytes) + pixelBytes) x width x height bytes for s
// samples: sampleBytes and extraSampleBytes are bytes per pixel stored once per sample, pixelBytes bytes stored
// once (the screen manager passes 4, 4, 1; devices their colour, depth and further format sizes in that order).
// The request is halved until the surface needs less than the budget (the least of the video memory less 16 MB,
// 256 MB and half the video memory); a count that ends at 1 gives 0, as does a device without the budget.
int GetMaxAntiAliasingForMemory(int width, int height, int sampleBytes, int pixelBytes, int extraSampleBytes,
                                int requestedSamples);
