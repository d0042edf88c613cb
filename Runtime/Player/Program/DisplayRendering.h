#pragma once

// What one display shows in a frame: its cameras in depth order (display 0 first renders the off-screen ones),
// then its overlay canvases, then its GUI, which writes no sRGB. The frame's render and every tile of a super-size
// screenshot draw through this one step.
void RenderDisplayContent(int display);

// Every active display into its own target, display 0 first; after display 0 the given step runs (a script's
// screenshot shows display 0 alone). A secondary display whose target the device cannot bind is skipped, so that
// its cameras never draw over display 0's frame.
void RenderActiveDisplays(void (*afterDisplayZero)());
