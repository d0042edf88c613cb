#pragma once

#include "Runtime/Mono/TextAsset.h"

// A CG program text asset (class ID 109): the player only loads and keeps it. Stored and read exactly as a
// text asset; the two extra strings are never stored or filled in here.
class CGProgram : public TextAsset
{
public:
    static constexpr int kClassID = 109;

    CGProgram(int label, ObjectCreationMode mode) : TextAsset(label, mode) {}

    int GetClassIDVirtual() const override { return kClassID; }
    const EngineString& GetScriptClassName() const override { return m_ProgramName; }

    static void RegisterClass();

private:
    EngineString m_ProgramSource;
    EngineString m_ProgramName;
};
