#include "Platform/Win32/DialogHost.h"
#include "Platform/Win32/FatalError.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fatal_error_tests {
int RecordDialog(const DialogShown& dialog, void* user)
{
    static_cast<std::vector<DialogShown>*>(user)->push_back(dialog);
    return IDOK;
}

// Every dialog goes to the list; dialogs are on and the details empty at the start.
class FatalErrorDialogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ClearErrorDetails();
        SetDialogsOff(false);
        SetDialogScript(&RecordDialog, &m_Shown);
    }
    void TearDown() override
    {
        SetDialogScript(nullptr, nullptr);
        ClearErrorDetails();
        SetDialogsOff(false);
    }

    std::vector<DialogShown> m_Shown;
};

TEST_F(FatalErrorDialogTest, DetailsJoinWithCRLFAndEachIsLoggedOnItsOwnLine)
{
    ReportCapture capture;
    AddErrorDetails("first %d", 1);
    AddErrorDetails("second %s", "reason");
    EXPECT_EQ(GetErrorDetails(), "first 1\r\nsecond reason");
    EXPECT_NE(capture.Finish().find("first 1\nsecond reason\n"), std::string::npos) << capture.Finish();
}

TEST_F(FatalErrorDialogTest, WithoutDetailsAMessageBoxCaptionedFatalErrorShowsTheMessage)
{
    ReportCapture capture;
    ShowFatalErrorDialog("Failed to load mono");
    ASSERT_EQ(m_Shown.size(), 1u);
    EXPECT_EQ(m_Shown[0].resource, 0);
    EXPECT_EQ(m_Shown[0].caption, "Fatal error");
    EXPECT_EQ(m_Shown[0].text, "Failed to load mono");
    EXPECT_EQ(m_Shown[0].style, MB_ICONERROR);
    EXPECT_TRUE(m_Shown[0].details.empty());
}

TEST_F(FatalErrorDialogTest, WithDetailsTheErrorDialogShowsMessageLabelAndDetails)
{
    ReportCapture capture;
    AddErrorDetails("There should be '%s_Data'", "Game");
    AddErrorDetails("second");
    ShowFatalErrorDialog("Data folder not found");
    ASSERT_EQ(m_Shown.size(), 1u);
    EXPECT_EQ(m_Shown[0].resource, kErrorDetailsDialog);
    EXPECT_EQ(m_Shown[0].caption, "Error");
    EXPECT_EQ(m_Shown[0].text, "Data folder not found");
    EXPECT_EQ(m_Shown[0].label, "Details:");
    EXPECT_EQ(m_Shown[0].details, "There should be 'Game_Data'\r\nsecond");
}

TEST_F(FatalErrorDialogTest, DialogsOffShowNothingButStillReport)
{
    SetDialogsOff(true);
    ReportCapture capture;
    AddErrorDetails("why");
    ShowFatalErrorDialog("Failed to create window");
    EXPECT_TRUE(m_Shown.empty());
    EXPECT_TRUE(capture.Contains("Fatal error: Failed to create window\nwhy")) << capture.Finish();
}

TEST(DialogHost, WithoutAScriptOrADisplayTheAnswerIsOK)
{
    // Tests run on the headless video driver: nothing can be shown, and nobody waits for a click.
    ASSERT_FALSE(CanShowSystemDialogs());
    EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_OK), IDOK);
    EXPECT_EQ(ShowErrorDetailsDialog("message", "details"), IDOK);
}

TEST(FatalErrorExitDeathTest, DialogsOffExitWithOneAfterTheReport)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SetDialogsOff(true);
            ExitWithFatalError("Something fatal");
        },
        testing::ExitedWithCode(1), "Fatal error: Something fatal\n");
}
} // namespace fatal_error_tests
