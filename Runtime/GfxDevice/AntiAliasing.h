#pragma once

// The back buffer's sample count for the requested one: 0 when the capabilities keep no anti-aliasing memory
// budget; otherwise the request, halved while a width x height target of that many samples of colourBytes +
// depthBytes, plus displayBytes, would reach the budget (the smallest of video memory less 16 MB, 256 MB and
// half the video memory). A count that ends at 1 (or a request below 2) gives 0.
int ChooseAntiAliasingSampleCount(int width, int height, int colourBytes, int depthBytes, int displayBytes,
                                  int requestedSamples);
