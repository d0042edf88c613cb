using System;
using System.Diagnostics;
using System.Runtime.CompilerServices;
using System.Text;

namespace OrbelEngine
{
    public enum LogType { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 }

    public sealed partial class Application
    {
        public delegate void LogCallback(string condition, string stackTrace, LogType type);
        public static event LogCallback logMessageReceived;

        // Asks the player to quit at the end of the frame; a quit handler may cancel it.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Quit();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CancelQuit();

        // The user's folder for this game's saved data, below the company and product names; created when missing.
        public static extern string persistentDataPath
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        static void CallLogCallback(string logString, string stackTrace, LogType type, bool invokedOnMainThread)
        {
            if (invokedOnMainThread && logMessageReceived != null)
                logMessageReceived(logString, stackTrace, type);
        }
    }

    public enum ColorSpace { Uninitialized = -1, Gamma = 0, Linear = 1 }

    static class SendMouseEvents
    {
        static bool s_MouseUsed;

        static void SetMouseMoved() { s_MouseUsed = true; }

        static void DoSendMouseEvents(int skipRTCameras)
        {
            s_MouseUsed = false;
        }
    }

    public class OrbelException : Exception
    {
        public OrbelException() : base("A Orbel Runtime error occurred!") {}
        public OrbelException(string message) : base(message) {}
        public OrbelException(string message, Exception inner) : base(message, inner) {}
    }

    // Stack traces in the engine's layout, with the project folder taken off file names.
    public static class StackTraceUtility
    {
        static string s_ProjectFolder = "";

        static void SetProjectFolder(string folder)
        {
            s_ProjectFolder = folder == null ? "" : folder.Replace("\\", "/");
        }

        public static string ExtractStackTrace()
        {
            return PostprocessStacktrace(new StackTrace(1, true).ToString(), false);
        }

        static string PostprocessStacktrace(string trace, bool stripEngineInternalInformation)
        {
            if (trace == null)
                return "";
            StringBuilder result = new StringBuilder(trace.Length);
            foreach (string rawLine in trace.Split('\n')) {
                string line = rawLine.TrimEnd('\r').Trim();
                if (line.Length == 0)
                    continue;
                if (line.StartsWith("at "))
                    line = line.Substring(3);
                if (stripEngineInternalInformation && line.StartsWith("OrbelEngine.StackTraceUtility"))
                    continue;
                if (s_ProjectFolder.Length > 0)
                    line = line.Replace(s_ProjectFolder, "");
                result.Append(line).Append('\n');
            }
            return result.ToString();
        }

        static void ExtractStringFromExceptionInternal(object exception, out string message, out string stackTrace)
        {
            Exception current = exception as Exception;
            if (current == null)
                throw new ArgumentException("ExtractStringFromExceptionInternal called with an exception that is not of type System.Exception");
            StringBuilder trace = new StringBuilder();
            string type = current.GetType().Name;
            message = string.IsNullOrEmpty(current.Message) ? type : type + ": " + current.Message;
            for (; current != null; current = current.InnerException) {
                if (current.StackTrace != null)
                    trace.Append(current.StackTrace).Append('\n');
            }
            stackTrace = PostprocessStacktrace(trace.ToString(), true);
        }
    }
}
