#pragma once

// Raises the managed Canvas.willRenderCanvases (through Canvas.SendWillRenderCanvases, looked up once per script
// domain). Nothing without a script domain; an exception of a handler is logged and the caller goes on.
void SendWillRenderCanvasesToScripts();
