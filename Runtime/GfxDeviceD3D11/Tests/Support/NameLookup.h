#pragma once

#include "Runtime/GfxDevice/GpuProgramParamLayout.h"

#include <string>
#include <vector>

// Names by the order they are first asked for; no values anywhere.
class NameLookup : public ShaderPropertyLookup
{
public:
    int GetPropertyNameID(const char* name) const override
    {
        for (size_t i = 0; i < m_Names.size(); ++i)
            if (m_Names[i] == name)
                return int(i);
        m_Names.push_back(name);
        return int(m_Names.size()) - 1;
    }
    FoundShaderValue FindValue(const ShaderPropertySheet*, const ShaderPropertySheet*, int, ShaderValueKind,
                               float*) const override
    {
        return {};
    }
    FoundShaderValue FindTexture(const ShaderPropertySheet*, const ShaderPropertySheet*, int,
                                 ShaderTextureValue&) const override
    {
        return {};
    }
    FoundShaderValue FindBuffer(const ShaderPropertySheet*, const ShaderPropertySheet*, int,
                                ComputeBufferID&) const override
    {
        return {};
    }
    bool FindSheetValue(const ShaderPropertySheet&, int, ShaderValueKind, float*) const override { return false; }
    bool FindSheetTexture(const ShaderPropertySheet&, int, ShaderTextureValue&) const override { return false; }

private:
    mutable std::vector<std::string> m_Names;
};

// Installs a NameLookup for its life.
class ScopedNameLookup
{
public:
    ScopedNameLookup() : m_Saved(GetShaderPropertyLookup()) { SetShaderPropertyLookup(&m_Lookup); }
    ~ScopedNameLookup() { SetShaderPropertyLookup(m_Saved); }
    ScopedNameLookup(const ScopedNameLookup&) = delete;
    ScopedNameLookup& operator=(const ScopedNameLookup&) = delete;

private:
    NameLookup m_Lookup;
    const ShaderPropertyLookup* m_Saved;
};
