using System;
using System.Collections;
using OrbelEngine;
using OrbelEngine.Experimental.Networking;

namespace WebTests
{
    // Drives the web request and download bindings from managed code; each call answers with what it saw, one
    // entry per line.
    public static class WebCalls
    {
        static string Attempt(Action action)
        {
            try {
                action();
                return "ok";
            } catch (Exception e) {
                return e.GetType().Name + ": " + e.Message;
            }
        }

        public static string RedirectLimits()
        {
            using (var request = new OrbelWebRequest("http://127.0.0.1:1/")) {
                string seen = request.redirectLimit + "\n";
                seen += Attempt(() => request.redirectLimit = 129) + "\n";
                request.redirectLimit = -5;
                seen += request.redirectLimit + "\n";
                // Floats are compared, not printed: the runtime's float formatting needs a native helper library.
                seen += request.responseCode + " " + (request.downloadProgress == -1f) + "\n";
                seen += Attempt(() => request.SetRequestHeader("Content-Length", "1")) + "\n";
                seen += Attempt(() => new UploadHandlerRaw(new byte[0])) + "\n";
                return seen;
            }
        }

        // Every setter of a sent request refuses; the getters keep answering.
        public static string AfterSend(string url)
        {
            var request = OrbelWebRequest.Get(url);
            AsyncOperation operation = request.Send();
            string seen = (operation != null) + " " + request.isModifiable + "\n";
            seen += Attempt(() => request.url = "http://elsewhere.invalid/") + "\n";
            seen += Attempt(() => request.method = "POST") + "\n";
            seen += Attempt(() => request.redirectLimit = 3) + "\n";
            seen += Attempt(() => request.chunkedTransfer = false) + "\n";
            seen += Attempt(() => request.useHttpContinue = false) + "\n";
            seen += Attempt(() => request.uploadHandler = null) + "\n";
            seen += Attempt(() => request.downloadHandler = null) + "\n";
            seen += Attempt(() => request.SetRequestHeader("X-Late", "1")) + "\n";
            seen += Attempt(() => request.Send()) + "\n";
            seen += request.url + " " + request.method + "\n";
            s_Sent = request;
            return seen;
        }

        static OrbelWebRequest s_Sent;

        public static string SentResult()
        {
            string seen = s_Sent.isDone + " " + s_Sent.isError + " " + s_Sent.responseCode + " " + s_Sent.downloadedBytes
                          + " " + s_Sent.downloadHandler.text + " " + s_Sent.GetResponseHeader("x-reply") + "\n";
            s_Sent.Dispose();
            seen += Attempt(() => { bool done = s_Sent.isDone; }) + "\n";
            s_Sent = null;
            return seen;
        }

        static WWW s_Download;

        public static void StartDownload(string url) { s_Download = new WWW(url); }
        public static bool DownloadDone() { return s_Download.isDone; }

        public static string DownloadResult()
        {
            string seen = s_Download.size + " " + s_Download.bytes.Length + " " + (s_Download.progress == 1f) + " "
                          + (s_Download.error == null ? "no error" : s_Download.error) + " " + s_Download.text + "\n";
            seen += s_Download.responseHeaders["X-Reply"] + "\n";
            s_Download.Dispose();
            seen += Attempt(() => { string url = s_Download.url; }) + "\n";
            s_Download = null;
            return seen;
        }
    }

    // A scripted handler that counts what the main thread delivers to it.
    public class CountingHandler : DownloadHandlerScript
    {
        public int received, calls, largest, announced;
        public bool completed;

        protected override bool ReceiveData(byte[] data, int dataLength)
        {
            received += dataLength;
            ++calls;
            largest = Math.Max(largest, dataLength);
            return data != null && data.Length >= dataLength;
        }
        protected override void ReceiveContentLength(int contentLength) { announced = contentLength; }
        protected override void CompleteContent() { completed = true; }
    }

    public static class StreamedCalls
    {
        static CountingHandler s_Counter;
        static OrbelWebRequest s_Request;

        public static void Start(string url)
        {
            s_Counter = new CountingHandler();
            s_Request = new OrbelWebRequest(url, "GET", s_Counter, null);
            s_Request.Send();
        }
        public static bool Done() { return s_Request.isDone && s_Counter.completed; }
        public static string Result()
        {
            string seen = s_Counter.received + " " + s_Counter.announced + " " + (s_Counter.largest <= 32764) + " "
                          + (s_Counter.calls >= 4) + " " + s_Request.downloadedBytes + " " + s_Request.isError + "\n";
            s_Request.Dispose();
            s_Counter.Dispose();
            return seen;
        }
    }

    // A coroutine that yields a download and resumes once it is done.
    public class DownloadWaiter : MonoBehaviour
    {
        public static string url;
        public static string seen = "";

        IEnumerator Start()
        {
            var download = new WWW(url);
            seen += "waiting\n";
            yield return download;
            seen += "resumed " + download.isDone + " " + download.text + "\n";
            download.Dispose();
        }

        public static void Prepare(string address)
        {
            url = address;
            seen = "";
        }
        public static string Seen() { return seen; }
    }
}
