// A native plug-in that records each call the engine makes into it, in order: in memory for tests in the same
// process (FixtureLog) and, when ORBEL_PLUGIN_LOG names a file, one line per call there for tests of the player.
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
std::string g_Log;

void Record(const std::string& line)
{
    g_Log += line + "\n";
    if (const char* path = std::getenv("ORBEL_PLUGIN_LOG")) {
        if (FILE* file = std::fopen(path, "a")) {
            std::fprintf(file, "%s\n", line.c_str());
            std::fclose(file);
        }
    }
}

int g_AudioEffectDefinitions[2];
} // namespace

extern "C" {
__attribute__((visibility("default"))) void OrbelPluginLoad(void* interfaces)
{
    Record(interfaces ? "load" : "load without interfaces");
}

__attribute__((visibility("default"))) void OrbelPluginUnload()
{
    Record("unload");
}

__attribute__((visibility("default"))) void OrbelSetGraphicsDevice(void* device, int rendererKind, int deviceEvent)
{
    Record(std::string("device ") + (device ? "set " : "null ") + std::to_string(rendererKind) + " " +
           std::to_string(deviceEvent));
}

__attribute__((visibility("default"))) void OrbelRenderEvent(int eventID)
{
    Record("render " + std::to_string(eventID));
}

__attribute__((visibility("default"))) void OrbelSetEventQueue(void* queue)
{
    Record(queue ? "queue" : "queue null");
}

__attribute__((visibility("default"))) int OrbelGetAudioEffectDefinitions(void** definitions)
{
    *definitions = g_AudioEffectDefinitions;
    return 2;
}

// What scripts import.
__attribute__((visibility("default"))) int RecorderAdd(int a, int b)
{
    Record("add " + std::to_string(a) + " " + std::to_string(b));
    return a + b;
}

// For the tests: notes of their own between the plug-in's records, the log and a fresh start.
__attribute__((visibility("default"))) void FixtureNote(const char* note)
{
    Record(note);
}

__attribute__((visibility("default"))) const char* FixtureLog()
{
    return g_Log.c_str();
}

__attribute__((visibility("default"))) void FixtureClear()
{
    g_Log.clear();
}
}
