#pragma once

// Two-dimensional improved gradient noise (the third coordinate fixed at 0), mirrored at both axes; 0 at
// integer points and roughly within -1 to 1.
float PerlinNoise(float x, float y);

// Hermite interpolation from a to b; t is limited to 0 to 1.
float SmoothStep(float a, float b, float t);
