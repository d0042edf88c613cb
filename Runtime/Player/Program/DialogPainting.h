#pragma once

// Dialogs shown before the first frame (the configuration dialog and its key prompt) are drawn in the main window
// with the engine's own GUI drawing, on the OpenGL core device only: GUI textures for frames and boxes, the text
// module's built-in font for labels. The window is shown with the dialog's title and size meanwhile and put back
// after. Other devices show no dialog, as without a display.
void InstallDialogPainter();
