#pragma once

#include <set>
#include <string>

// One problem found while reading or building a shader.
struct ShaderError
{
    std::string message;
    std::string details;
    std::string file;
    int number = -1;
    int line = 0;
    bool warning = false;
    unsigned char platform = 0;

    // Errors before warnings, then file, line, number and message; details and platform take no part, so a
    // repeated report is kept once.
    bool operator<(const ShaderError& other) const;
};

// The error list of one shader: every report of its text scanner, parser and builders.
class ShaderErrors
{
public:
    using ErrorSet = std::set<ShaderError>;

    void AddError(const std::string& message, int line, bool warning, int platform);
    // True when a record is an error rather than a warning.
    bool HasErrors() const;
    void Clear() { m_Errors.clear(); }
    const ErrorSet& GetErrors() const { return m_Errors; }

private:
    ErrorSet m_Errors;
};
