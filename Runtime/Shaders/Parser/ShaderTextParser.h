#pragma once

#include "Runtime/Shaders/Parser/ShaderTextForm.h"

#include <cstddef>
#include <memory>

class ShaderErrors;

// Parses one shader text (an optional UTF-8 byte-order mark is skipped). Problems go to `errors` with their
// line; returns null after a syntax error or when the parser's stacks would exceed their limit. Errors the
// actions report do not make it fail: callers check `errors->HasErrors()`. `shaderName`, when given, receives
// the name the text declares (also after a failed parse). Safe to run on several threads at once.
std::unique_ptr<ParsedShaderForm> ParseShaderText(const char* text, size_t length, int targetRenderer,
                                                  ShaderErrors* errors, std::string* shaderName = nullptr);
