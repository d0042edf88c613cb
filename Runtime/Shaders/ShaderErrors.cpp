#include "Runtime/Shaders/ShaderErrors.h"

#include <tuple>

bool ShaderError::operator<(const ShaderError& other) const
{
    return std::tie(warning, file, line, number, message) <
           std::tie(other.warning, other.file, other.line, other.number, other.message);
}

void ShaderErrors::AddError(const std::string& message, int line, bool warning, int platform)
{
    ShaderError error;
    error.message = message;
    error.line = line;
    error.warning = warning;
    error.platform = static_cast<unsigned char>(platform);
    m_Errors.insert(std::move(error));
}

bool ShaderErrors::HasErrors() const
{
    // Errors sort first.
    return !m_Errors.empty() && !m_Errors.begin()->warning;
}
