#pragma once

// What one display shows in a frame: its cameras in depth order (display 0 first renders the off-screen ones),
// then its overlay canvases, then its GUI, which writes no sRGB. The frame's render and every tile of a super-size
// screenshot draw through this one step.
void RenderDisplayContent(int display);
