#pragma once

// Names of the driver's debug-message sources, types and severities, as both OpenGL devices print them.
// An unknown value gives an empty name, so the line is still printed.
const char* GLDebugSourceName(unsigned source);
const char* GLDebugTypeName(unsigned type);
const char* GLDebugSeverityName(unsigned severity);
