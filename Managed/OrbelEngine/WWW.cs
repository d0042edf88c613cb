using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Text;

namespace OrbelEngine
{
    // The older download API: one URL fetched on a thread of its own. A coroutine can yield it. m_Ptr holds the
    // native download until Dispose or the finalizer, whichever comes first.
    public sealed class WWW : IDisposable
    {
        internal IntPtr m_Ptr;

        public WWW(string url) { InitWWW(url, null, null); }
        public WWW(string url, byte[] postData) { InitWWW(url, postData, null); }
        public WWW(string url, byte[] postData, Dictionary<string, string> headers)
        {
            string[] flattened = null;
            if (headers != null) {
                flattened = new string[headers.Count * 2];
                int index = 0;
                foreach (KeyValuePair<string, string> header in headers) {
                    flattened[index++] = header.Key;
                    flattened[index++] = header.Value;
                }
            }
            InitWWW(url, postData, flattened);
        }

        ~WWW() { DestroyWWW(false); }

        public void Dispose()
        {
            DestroyWWW(true);
            GC.SuppressFinalize(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InitWWW(string url, byte[] postData, string[] iHeaders);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void DestroyWWW(bool cancel);

        public extern bool isDone { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern string error { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern byte[] bytes { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int size { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float progress { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern string url { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        extern string responseHeadersString { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // A new texture of the downloaded PNG or JPEG image (the 8 x 8 placeholder when the download failed).
        public Texture2D texture { get { return GetTexture(false); } }
        public Texture2D textureNonReadable { get { return GetTexture(true); } }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Texture2D GetTexture(bool markNonReadable);
        // Replaces the texture's image with the downloaded one; nothing happens before the download succeeded.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void LoadImageIntoTexture(Texture2D tex);

        public string text
        {
            get {
                byte[] data = bytes;
                return data == null ? null : Encoding.UTF8.GetString(data);
            }
        }

        // The response headers by name (a later line of the same name wins); the status line under "STATUS".
        public Dictionary<string, string> responseHeaders
        {
            get {
                var headers = new Dictionary<string, string>(StringComparer.OrdinalIgnoreCase);
                string[] lines = responseHeadersString.Split(new[] { "\r\n", "\n" }, StringSplitOptions.RemoveEmptyEntries);
                foreach (string line in lines) {
                    int colon = line.IndexOf(':');
                    if (colon < 0) {
                        if (line.StartsWith("HTTP"))
                            headers["STATUS"] = line.Trim();
                        continue;
                    }
                    headers[line.Substring(0, colon).Trim()] = line.Substring(colon + 1).Trim();
                }
                return headers;
            }
        }
    }
}
