#pragma once

// GL types, constants and entry-point signatures of the core and ES device. Nothing is linked: every entry point
// is resolved at run time.
#include <GL/glcorearb.h>

// ES-only names the desktop header lacks.
#ifndef GL_HALF_FLOAT_OES
#define GL_HALF_FLOAT_OES 0x8D61
#endif
