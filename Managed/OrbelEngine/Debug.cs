using System;
using System.Runtime.CompilerServices;

namespace OrbelEngine
{
    // The engine's log: every line reaches the log file and the log callbacks with the engine's own messages.
    internal sealed class DebugLogHandler
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_Log(LogType level, string msg, Object obj);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_LogException(Exception exception, Object obj);
    }

    public static class Debug
    {
        public static void Log(object message) { DebugLogHandler.Internal_Log(LogType.Log, ToText(message), null); }
        public static void Log(object message, Object context)
        {
            DebugLogHandler.Internal_Log(LogType.Log, ToText(message), context);
        }
        public static void LogWarning(object message)
        {
            DebugLogHandler.Internal_Log(LogType.Warning, ToText(message), null);
        }
        public static void LogError(object message)
        {
            DebugLogHandler.Internal_Log(LogType.Error, ToText(message), null);
        }

        public static void LogException(Exception exception) { DebugLogHandler.Internal_LogException(exception, null); }
        public static void LogException(Exception exception, Object context)
        {
            DebugLogHandler.Internal_LogException(exception, context);
        }

        static string ToText(object message) { return message == null ? "Null" : message.ToString(); }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ClearDeveloperConsole();
        public static extern bool developerConsoleVisible
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool isDebugBuild { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void OpenConsoleFile();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Break();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DebugBreak();
    }
}
