using System;
using System.Collections;
using System.Collections.Generic;
using System.IO;
using System.Text;
using OrbelEngine;
using OrbelEngine.Experimental.Networking;

namespace Sample
{
    // Runs the cases named in "cases" (comma-separated) one after another against the server at "baseUrl", logs
    // what each one saw, then quits. Every request names its case in the header "x-PROBE", so that the server can
    // tell them apart; the server's answers say what it received.
    public class WebProbe : MonoBehaviour
    {
        public string baseUrl;
        public string cases;

        const int kMegabyte = 1 << 20;

        IEnumerator Start()
        {
            foreach (string name in cases.Split(',')) {
                IEnumerator steps = Run(name);
                for (;;) {
                    // A case that throws ends with its exception in the log; the next one runs.
                    try {
                        if (!steps.MoveNext())
                            break;
                    } catch (Exception e) {
                        Debug.Log(name + " threw " + e.GetType().Name + ": " + e.Message);
                        break;
                    }
                    yield return steps.Current;
                }
            }
            Debug.Log("WebProbe done");
            Application.Quit();
        }

        IEnumerator Run(string name)
        {
            switch (name) {
            case "www-inject": return RefusedDownloadHeaders(name);
            case "www-length": return DownloadPost(name, Encoding.ASCII.GetBytes("hello"), "content-length", "999");
            case "www-encoding": return DownloadPost(name, Encoding.ASCII.GetBytes("hello"), "TRANSFER-ENCODING", "chunked");
            case "www-301":
            case "www-302":
            case "www-303": return DownloadPost(name, Encoding.ASCII.GetBytes("form=1"), "Content-Type", "text/plain");
            case "www-307": return DownloadPost(name, Pattern(kMegabyte), "Content-Type", "application/octet-stream");
            case "www-308": return DownloadPost(name, Encoding.ASCII.GetBytes("again"), "Content-Type", "text/plain");
            case "www-404": return Download(name, null);
            case "www-elsewhere": return Download(name, "Bearer secret");
            case "uwr-308": return Request(name, "GET", null, true);
            case "uwr-post-308": return Request(name, "POST", Encoding.ASCII.GetBytes("payload"), false);
            case "uwr-unchunked": return Request(name, "POST", Pattern(5000), false);
            case "uwr-chunked": return Request(name, "POST", Pattern(5000), true);
            case "uwr-head": return Request(name, "HEAD", null, true);
            case "uwr-elsewhere": return Request(name, "GET", null, true);
            case "uwr-headers": return RequestHeaders(name);
            case "uwr-timeout": return TimedOut(name);
            case "files": return Files(name);
            }
            Debug.Log("WebProbe has no case " + name);
            return Nothing();
        }

        static IEnumerator Nothing() { yield break; }

        static byte[] Pattern(int count)
        {
            byte[] bytes = new byte[count];
            for (int index = 0; index < count; ++index)
                bytes[index] = (byte)(index * 31 + 7);
            return bytes;
        }

        static string Shown(string text)
        {
            return text == null ? "null" : "[" + text.Replace("\r", "\\r").Replace("\n", "\\n") + "]";
        }

        Dictionary<string, string> Headers(string name)
        {
            var headers = new Dictionary<string, string>();
            headers["x-PROBE"] = name;
            return headers;
        }

        IEnumerator RefusedDownloadHeaders(string name)
        {
            string[][] refused = {
                new[] { "X-Note", "a\r\nInjected: b" },
                new[] { "X-Note", "a\nInjected: b" },
                new[] { "X-Note", "a\r\n folded" },
                new[] { "X-Bad\r\nInjected", "b" },
            };
            for (int index = 0; index < refused.Length; ++index) {
                Dictionary<string, string> headers = Headers(name);
                headers[refused[index][0]] = refused[index][1];
                WWW www = new WWW(baseUrl + "/" + name, null, headers);
                yield return www;
                Debug.Log(name + " " + index + ": done " + www.isDone + ", " + www.bytes.Length + " bytes, error " +
                          Shown(www.error));
                www.Dispose();
            }
        }

        IEnumerator DownloadPost(string name, byte[] body, string header, string value)
        {
            Dictionary<string, string> headers = Headers(name);
            headers[header] = value;
            headers["Authorization"] = "Bearer secret";
            WWW www = new WWW(baseUrl + "/" + name, body, headers);
            yield return www;
            Debug.Log(name + ": " + Shown(www.text) + ", error " + Shown(www.error));
            www.Dispose();
        }

        IEnumerator Download(string name, string authorization)
        {
            Dictionary<string, string> headers = Headers(name);
            if (authorization != null) {
                headers["authorization"] = authorization;
                headers["Cookie"] = "session=secret";
            }
            WWW www = new WWW(baseUrl + "/" + name, null, headers);
            yield return www;
            Debug.Log(name + ": " + Shown(www.text) + ", error " + Shown(www.error));
            www.Dispose();
        }

        IEnumerator Request(string name, string method, byte[] body, bool chunked)
        {
            using (var request = new OrbelWebRequest(baseUrl + "/" + name, method)) {
                request.downloadHandler = new DownloadHandlerBuffer();
                if (body != null)
                    request.uploadHandler = new UploadHandlerRaw(body);
                request.chunkedTransfer = chunked;
                request.SetRequestHeader("x-PROBE", name);
                request.SetRequestHeader("authorization", "Bearer secret");
                yield return request.Send();
                Debug.Log(name + ": code " + request.responseCode + ", error " + Shown(request.error) + ", " +
                          request.downloadedBytes + " bytes " + Shown(request.downloadHandler.text) +
                          ", X-Answer " + Shown(request.GetResponseHeader("x-answer")));
            }
        }

        IEnumerator RequestHeaders(string name)
        {
            using (var request = new OrbelWebRequest(baseUrl + "/" + name, "GET")) {
                request.downloadHandler = new DownloadHandlerBuffer();
                string[][] headers = {
                    new[] { "X-Note", "a\r\nInjected: b" },
                    new[] { "X-Note", "a\nInjected: b" },
                    new[] { "X-Note", "a\r\n folded" },
                    new[] { "X-Note", "a\0b" },
                    new[] { "X-Note", "\"a\\\r\\\nInjected: b\"" },
                    new[] { "X-Bad\r\nInjected", "b" },
                    new[] { "content-LENGTH", "5" },
                    new[] { "x-probe", "first" },
                    new[] { "X-PROBE", name },
                };
                foreach (string[] header in headers) {
                    try {
                        request.SetRequestHeader(header[0], header[1]);
                        Debug.Log(name + " set " + Shown(header[0]) + ": " + Shown(request.GetRequestHeader("X-Probe")));
                    } catch (InvalidOperationException e) {
                        Debug.Log(name + " refused " + Shown(header[0]) + ": " + e.Message);
                    }
                }
                yield return request.Send();
                Debug.Log(name + ": code " + request.responseCode + ", " + Shown(request.downloadHandler.text));
            }
        }

        IEnumerator TimedOut(string name)
        {
            using (var request = OrbelWebRequest.Get(baseUrl + "/" + name)) {
                request.SetRequestHeader("x-PROBE", name);
                int before = request.timeout;
                try {
                    request.timeout = -1;
                } catch (ArgumentException e) {
                    Debug.Log(name + " refused -1: " + e.Message);
                }
                request.timeout = 1;
                yield return request.Send();
                try {
                    request.timeout = 5;
                } catch (InvalidOperationException e) {
                    Debug.Log(name + " refused a late change: " + e.Message);
                }
                Debug.Log(name + ": timeout " + before + " then " + request.timeout + ", error " + request.isError + " " +
                          Shown(request.error));
            }
        }

        // A file below the game's persistent folder: written, found in a listing and read back.
        IEnumerator Files(string name)
        {
            string folder = Path.Combine(Application.persistentDataPath, "probe");
            Directory.CreateDirectory(folder);
            string path = Path.Combine(folder, "saved.txt");
            File.WriteAllText(path, "saved by the probe\nsecond line");
            string[] listed = Directory.GetFiles(folder);
            byte[] bytes = File.ReadAllBytes(path);
            string first = Encoding.UTF8.GetString(bytes).Split('\n')[0];
            Debug.Log(name + ": listed " + listed.Length + " " + Path.GetFileName(listed[0]) + ", read " + bytes.Length +
                      " bytes, first line " + Shown(first));
            yield break;
        }
    }
}
