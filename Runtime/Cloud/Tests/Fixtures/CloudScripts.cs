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

        public static string KeptFolder() { return s_Kept.serviceFolderName; }

        public static void DisposeKept()
        {
            s_Kept.Dispose();
            s_Kept = null;
        }
    }
}
