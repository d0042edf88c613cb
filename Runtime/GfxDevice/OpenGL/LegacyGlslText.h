#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The legacy device's stage texts from one program text: pure functions without GL, shared with the fuzz program.

// Where the stage defines go in a program text: after the first line break that follows "#version ", at the
// start when there is no version (or no break after it). The text is game data: nothing reads past it.
size_t FindLegacyGlslDefinePoint(std::string_view text);
// The text one stage compiles: the precision defines, then "#define VERTEX\n" or "#define FRAGMENT\n", at the
// define point.
std::string MakeLegacyGlslStageText(std::string_view text, bool vertexStage);
