using System;
using System.Collections.Generic;
using OrbelEngine.Cloud.Service;

namespace CloudTests
{
    // Drives the CloudService internal calls and reports each result or raise as one line.
    public static class CloudCalls
    {
        static List<string> s_Lines = new List<string>();
        static CloudService s_Kept;

        static void Attempt(string name, Func<object> action)
        {
            try {
                s_Lines.Add(name + ": " + action());
            } catch (Exception e) {
                s_Lines.Add(name + ": " + e.GetType().Name + " " + e.Message);
            }
        }

        public static string Lines()
        {
            string text = string.Join("\n", s_Lines.ToArray());
            s_Lines.Clear();
            return text;
        }

        // A service of a type without a handler: every call but the destroy raises.
        public static void Unknown()
        {
            CloudService service = new CloudService(CloudServiceType.UnknownType);
            Attempt("initialize", () => service.Initialize("p1"));
            Attempt("start", () => service.StartEventHandler("{}", 3, 10));
            Attempt("pause", () => service.PauseEventHandler(true));
            Attempt("stop", () => service.StopEventHandler());
            Attempt("queue", () => service.QueueEvent("{}", CloudEventFlags.None));
            Attempt("folder", () => service.serviceFolderName);
            Attempt("initialize null", () => service.Initialize(null));
            Attempt("start null", () => service.StartEventHandler(null, 3, 10));
            Attempt("queue null", () => service.QueueEvent(null, CloudEventFlags.None));
            service.Dispose();
            s_Lines.Add("disposed");
        }

        // Two services of one type share its handler; destroying one leaves the other working.
        public static void Shared()
        {
            CloudService first = new CloudService(CloudServiceType.Analytics);
            CloudService second = new CloudService(CloudServiceType.Analytics);
            Attempt("first initialize", () => first.Initialize("p1"));
            Attempt("second initialize", () => second.Initialize("p1"));
            Attempt("same folder", () => first.serviceFolderName == second.serviceFolderName);
            Attempt("live queue null", () => first.QueueEvent(null, CloudEventFlags.None));
            first.Dispose();
            Attempt("destroyed queue null", () => first.QueueEvent(null, CloudEventFlags.None));
            Attempt("destroyed queue", () => first.QueueEvent("{}", CloudEventFlags.None));
            Attempt("second start", () => second.StartEventHandler("{\"s\":1}", 2, 10));
            Attempt("second queue", () => second.QueueEvent("{\"n\":1}", CloudEventFlags.None));
            Attempt("second queue flagged", () => second.QueueEvent("{\"n\":2}", CloudEventFlags.SaveNow));
            s_Kept = second;
        }

        // The dispatcher and file calls: raises first, then a header array of three that sets one header.
        public static void Dispatch()
        {
            CloudService service = new CloudService(CloudServiceType.Analytics);
            Attempt("initialize", () => service.Initialize("p1"));
            Attempt("start null", () => service.StartEventDispatcher(null, new string[] { "A", "b" }));
            CloudServiceConfig config = new CloudServiceConfig();
            config.maxEventsPerBatch = 7;
            config.eventsUrl = "http://127.0.0.1:9/events";
            config.retryIntervalsSeconds = new int[] { 5, 10 };
            Attempt("start", () => service.StartEventDispatcher(config, new string[] { "X-Game", "yard", "X-Odd" }));
            Attempt("pause", () => service.PauseEventDispatcher());
            Attempt("stop", () => service.StopEventDispatcher());
            Attempt("stop again", () => service.StopEventDispatcher());
            Attempt("save null name", () => service.SaveFile(null, "x"));
            Attempt("save null data", () => service.SaveFile("a.txt", null));
            Attempt("save", () => service.SaveFile("a.txt", "hé"));
            Attempt("restore", () => service.RestoreFile("a.txt"));
            Attempt("restore missing", () => service.RestoreFile("none.txt") == null);
            Attempt("restore outside", () => service.RestoreFile("../a.txt") == null);
            Attempt("download null name", () => service.SaveFileFromServer(null, "http://127.0.0.1:9/", null, null, null));
            Attempt("download null url", () => service.SaveFileFromServer("c.json", null, null, null, null));
            s_Kept = service;
        }

        public static string KeptFolder() { return s_Kept.serviceFolderName; }

        public static void DisposeKept()
        {
            s_Kept.Dispose();
            s_Kept = null;
        }
    }
}
