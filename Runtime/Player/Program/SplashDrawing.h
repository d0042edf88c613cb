#pragma once

// The splash drawn with the graphics device: the logo's triangles into a render texture with the built-in
// receiver shader, then the logo and the text image composited over the background and presented. The timing,
// layout and colours come from Runtime/Player/SplashScreen.h.

struct SplashFrame
{
    // False when nothing was drawn: no text image, no device or an invalid device state.
    bool drawn = false;
    // The logo's triangles were drawn (after 0.5 s, with a logo that reads).
    bool logoDrawn = false;
    // The caps asked for the one-level receiver.
    bool simple = false;
    int logoSize = 0;
};

// Draws and presents one frame.
void DrawSplashScreen();
// The same frame left in the back buffer, unpresented (the device still inside its frame).
SplashFrame RenderSplashFrame();
// Projection and the logo's world matrix for animation time t.
void SetupSplashCamera(float t);
// How many splash materials were made in this process (each at most once while it lives).
int GetSplashMaterialCreations();
