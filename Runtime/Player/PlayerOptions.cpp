#include "Runtime/Player/PlayerOptions.h"

#include "Runtime/Foundation/Logging/CommandLine.h"
#include "Runtime/Foundation/Utilities/EngineVersion.h"

#include <cstdio>
#include <iterator>

namespace {
// In the order the usage text lists them: running, window and screen, log, graphics device, the rest.
constexpr PlayerOption kPlayerOptions[] = {
    {"--help -help", "", "Prints this text and exits with 0, without starting the engine.", "the game starts"},
    {"--version", "", "Prints the engine version line and exits with 0, without starting the engine.",
     "the game starts"},
    {"-batchmode", "", "Runs without a window: the null graphics device, no input, sound mixed into nothing.",
     "a window"},
    {"-automated", "", "Marks the run as not interactive (no graphics thread), as -batchmode does.", "interactive"},
    {"-single-instance", "", "Ends at once, with 0, when another copy of this program runs.",
     "copies run side by side"},
    {"-screen-fullscreen", "<0|1>", "Windowed (0) or fullscreen (1); kept for the next start.",
     "the last run's choice, else the player settings'"},
    {"-screen-width", "<pixels>", "The window's width, at least 300; kept for the next start.",
     "the last run's width, else the player settings'"},
    {"-screen-height", "<pixels>", "The window's height, at least 200; kept for the next start.",
     "the last run's height, else the player settings'"},
    {"-screen-quality", "<level>", "The quality level to start on (1 or more), kept as \"OrbelGraphicsQuality\".",
     "the last run's level, else the quality settings' default"},
    {"-window-mode", "<exclusive|borderless>", "The fullscreen mode the player settings store.",
     "the player settings'"},
    {"-popupwindow", "", "A window without a frame.", "a framed window"},
    {"-show-screen-selector", "",
     "Shows the configuration dialog (resolution, windowed, quality, monitor, input) before the game; Enter plays, "
     "Escape quits. The sample shows it only with this option or with Shift, Ctrl or Alt held at start.",
     "as the player settings' `displayResolutionDialog`"},
    {"-monitor", "<n>", "The monitor the window opens on, counted from 1.", "the last run's, else the primary"},
    {"-nscreenid -hideWindow", "", "Keeps the window hidden while the game runs.", "shown"},
    {"-parentHWND", "<handle>", "Refused with an error: other programs' windows cannot be reached.", "none"},
    {"-nolog", "", "The log goes to standard output instead of a file.", "the data folder's \"output_log.txt\""},
    {"-logfile", "<file>", "The log goes into this file (ORBEL_LOG_FILE, when set, wins).",
     "the data folder's \"output_log.txt\""},
    {"-cleanedLogFile", "<file>", "Every report is also written into this file, a new or regular one.", "none"},
    {"-stackTraceLogType", "<None|ScriptOnly|Full>", "How much stack trace a logged report carries.", "ScriptOnly"},
    {"-fmoddebuglevel", "<n>", "1 or more: the audio kit logs its output device, channels, 3D reverbs and close.",
     "0: quiet"},
    {"-frameStats", "", "Logs the first rendered frame's draw statistics, one line.", "not logged"},
    {"-silent-crashes -no-dialogs", "", "No error or crash dialogs; the report and the exit code stay.",
     "dialogs where a display is"},
    {"-dbgbreak", "", "Stops in an attached debugger at start-up.", "no stop"},
    {"-force-glcore", "", "The OpenGL core device (4.5).", "the player settings' device list"},
    {"-force-glcore32 -force-glcore33 -force-glcore40 -force-glcore41 -force-glcore42 -force-glcore43 "
     "-force-glcore44 -force-glcore45",
     "", "The OpenGL core device at that version level (the first one given counts).",
     "the player settings' device list"},
    {"-force-gles -force-gles20 -force-gles30 -force-gles31 -force-gles31aep", "",
     "The OpenGL ES device at that level (-force-gles: 3.1 with the extension pack).",
     "the player settings' device list"},
    {"-force-opengl", "",
     "The legacy OpenGL device (a compatibility context, client arrays and framebuffer objects).",
     "the player settings' device list"},
    {"-force-d3d11", "", "The Direct3D 11 device (an in-memory stand-in here: nothing is shown).",
     "the player settings' device list"},
    {"-force-d3d9", "", "The Direct3D 9 device (not built here: the next candidate is taken).",
     "the player settings' device list"},
    {"-force-d3d12", "", "The Direct3D 12 device (not built here: the next candidate is taken).",
     "the player settings' device list"},
    {"-force-gfx-mt", "", "The device runs on a graphics thread of its own.", "threaded on more than one core"},
    {"-force-gfx-st", "", "The device client forwards every operation on the main thread.",
     "threaded on more than one core"},
    {"-force-gfx-direct", "", "The engine calls the device itself, without the device client.",
     "threaded on more than one core"},
    {"-force-desktop-glcontext", "", "A desktop OpenGL context even for an OpenGL ES level.", "the level's own"},
    {"-force-clamped", "", "The OpenGL device uses nothing beyond the core of its version.", "extensions used"},
    {"-no-extensions", "", "The OpenGL device uses no extensions.", "extensions used"},
    {"-enable-stereoscopic3d", "", "Asks for a stereo OpenGL context when the player settings say nothing.",
     "the player settings'"},
    {"-gpu", "<n>", "The graphics adapter the Direct3D 11 device is made on, from 0.", "0"},
    {"-adapter", "<n>", "The Direct3D 11 adapter's output, from 0.", "0"},
    {"-force-feature-level-9-1 -force-feature-level-9-2 -force-feature-level-9-3 -force-feature-level-10-0 "
     "-force-feature-level-10-1 -force-feature-level-11-0",
     "", "Direct3D 11 feature levels tried before 11.0, 10.1 and 10.0.", "11.0, 10.1, 10.0"},
    {"-force-d3d11-no-singlethreaded", "", "The Direct3D 11 device is made without its single-thread flag.",
     "single-threaded"},
    {"-force-d3d11-nothreads", "", "The Direct3D 11 device is made without internal threading optimisations.",
     "with them"},
    {"-force-driver-type-warp", "", "The Direct3D 11 device is made on the software driver.", "the hardware driver"},
    {"-force-d3d9-ref", "", "Direct3D 9 on the reference rasteriser (no Direct3D 9 device is built here).", "off"},
    {"-force-multigpu", "<n>", "The Direct3D 11 device counts this many GPUs (1 to 4).", "1"},
    {"-runNativeTests", "", "Sets the native-test flag, which nothing in this player reads yet.", "off"},
};

void AppendNames(std::string& text, const char* names)
{
    for (const char* at = names; *at; ++at) {
        if (*at == ' ')
            text += ", ";
        else
            text += *at;
    }
}
} // namespace

const PlayerOption* GetPlayerOptions(size_t& count)
{
    count = std::size(kPlayerOptions);
    return kPlayerOptions;
}

std::string MakePlayerUsageText(const char* programName)
{
    std::string text = "Usage: ";
    text += programName && *programName ? programName : "orbel-player";
    text += " [options]\n"
            "Runs the game whose data folder (<program>_Data, DataSource or Data) is beside the program.\n"
            "An option is matched ignoring case; its values are the arguments after it up to the next '-'.\n\n";
    for (const PlayerOption& option : kPlayerOptions) {
        text += "  ";
        AppendNames(text, option.names);
        if (*option.value) {
            text += ' ';
            text += option.value;
        }
        text += "\n      ";
        text += option.meaning;
        text += " Default: ";
        text += option.byDefault;
        text += ".\n";
    }
    return text;
}

int AnswerInformationOptions(const char* programName)
{
    // "--help" is the option named "-help" of the parser's rule ('-' + name).
    if (HasCommandLineArgument("help") || HasCommandLineArgument("-help")) {
        std::fputs(MakePlayerUsageText(programName).c_str(), stdout);
        std::fflush(stdout);
        return 0;
    }
    if (HasCommandLineArgument("-version")) {
        std::printf("Orbel player, engine version %s\n", kEngineVersionText);
        std::fflush(stdout);
        return 0;
    }
    return -1;
}
