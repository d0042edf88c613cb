#pragma once

#include "Platform/Registry/Registry.h"
#include "Platform/Win32/DialogHost.h"
#include "Runtime/Files/ApplicationFolders.h"
#include "Runtime/Player/Tests/Support/PlayerObjectFixture.h"

// The selector's tests: preferences in memory under a test company and product, the test's dialog script
// installed for the test's length.
class ScreenSelectorFixture : public PlayerObjectTest
{
protected:
    explicit ScreenSelectorFixture(DialogScript script) : m_Script(script) {}

    void SetUp() override
    {
        PlayerObjectTest::SetUp();
        UseMemoryRegistry();
        SetCompanyProductNamesQuery([](EngineString& company, EngineString& product) {
            company = "Selector Test Co";
            product = "Courtyard";
        });
        SetDialogScript(m_Script, nullptr);
    }

    void TearDown() override
    {
        SetDialogScript(nullptr, nullptr);
        SetCompanyProductNamesQuery(nullptr);
        UseFileRegistry();
        PlayerObjectTest::TearDown();
    }

private:
    DialogScript m_Script;
};
