#pragma once

#include <rapidjson/document.h>

#include <string>

// Parses JSON text into the document without recursion on its nesting; false with the reason and byte offset
// in error.
bool ParseDescriptionJson(const std::string& text, rapidjson::Document& document, std::string& error);
