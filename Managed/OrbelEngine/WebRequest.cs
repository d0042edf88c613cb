using System;
using System.Runtime.CompilerServices;
using System.Text;

namespace OrbelEngine.Experimental.Networking
{
    // A web request of the newer API: set it up, Send it, then poll it or yield the operation Send returns.
    public sealed class OrbelWebRequest : IDisposable
    {
        internal IntPtr m_Ptr;

        public const string kHttpVerbGET = "GET";
        public const string kHttpVerbHEAD = "HEAD";
        public const string kHttpVerbPOST = "POST";
        public const string kHttpVerbPUT = "PUT";
        public const string kHttpVerbCREATE = "CREATE";
        public const string kHttpVerbDELETE = "DELETE";

        public OrbelWebRequest() { InternalCreate(); }
        public OrbelWebRequest(string url) : this() { this.url = url; }
        public OrbelWebRequest(string url, string method) : this(url) { this.method = method; }
        public OrbelWebRequest(string url, string method, DownloadHandler downloadHandler, UploadHandler uploadHandler)
            : this(url, method)
        {
            this.downloadHandler = downloadHandler;
            this.uploadHandler = uploadHandler;
        }

        ~OrbelWebRequest() { InternalDestroy(); }

        public void Dispose()
        {
            InternalDestroy();
            GC.SuppressFinalize(this);
        }

        public static OrbelWebRequest Get(string uri)
        {
            return new OrbelWebRequest(uri, kHttpVerbGET, new DownloadHandlerBuffer(), null);
        }

        public AsyncOperation Send() { return InternalBegin(); }
        public void Abort() { InternalAbort(); }

        public string method
        {
            get {
                switch (InternalGetMethod()) {
                case 0: return kHttpVerbGET;
                case 1: return kHttpVerbPOST;
                case 2: return kHttpVerbPUT;
                case 3: return kHttpVerbHEAD;
                default: return InternalGetCustomMethod();
                }
            }
            set {
                if (string.IsNullOrEmpty(value))
                    throw new ArgumentException("Cannot set a OrbelWebRequest's method to an empty or null string");
                switch (value.ToUpper()) {
                case kHttpVerbGET: InternalSetMethod(0); break;
                case kHttpVerbPOST: InternalSetMethod(1); break;
                case kHttpVerbPUT: InternalSetMethod(2); break;
                case kHttpVerbHEAD: InternalSetMethod(3); break;
                default: InternalSetCustomMethod(value.ToUpper()); break;
                }
            }
        }

        public string url
        {
            get { return InternalGetUrl(); }
            set { InternalSetUrl(value); }
        }

        public void SetRequestHeader(string name, string value)
        {
            if (string.IsNullOrEmpty(name))
                throw new ArgumentException("Cannot set a Request Header with a null or empty name");
            if (value == null)
                throw new ArgumentException("Cannot set a Request header with a null");
            InternalSetRequestHeader(name, value);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void InternalCreate();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InternalDestroy();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InternalAbort();
        [MethodImpl(MethodImplOptions.InternalCall)] extern AsyncOperation InternalBegin();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int InternalGetMethod();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InternalSetMethod(int method);
        [MethodImpl(MethodImplOptions.InternalCall)] extern string InternalGetCustomMethod();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InternalSetCustomMethod(string method);
        [MethodImpl(MethodImplOptions.InternalCall)] extern string InternalGetUrl();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InternalSetUrl(string url);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int InternalGetError();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InternalSetRequestHeader(string name, string value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern string[] InternalGetResponseHeaderKeys();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string GetRequestHeader(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string GetResponseHeader(string name);

        public extern string error { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isModifiable { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isDone { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isError { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern long responseCode { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float uploadProgress { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float downloadProgress { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern ulong uploadedBytes { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern ulong downloadedBytes { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int redirectLimit
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool chunkedTransfer
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool useHttpContinue
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        // Seconds each transfer of the request may take before it fails with "Request timeout"; 0, the default,
        // waits without limit.
        public extern int timeout
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern UploadHandler uploadHandler
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern DownloadHandler downloadHandler
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public string[] responseHeaderKeys { get { return InternalGetResponseHeaderKeys(); } }
    }

    // The body source of a request.
    public class UploadHandler : IDisposable
    {
        internal IntPtr m_Ptr;

        internal UploadHandler() {}
        ~UploadHandler() { InternalDestroy(); }

        public void Dispose()
        {
            InternalDestroy();
            GC.SuppressFinalize(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void InternalCreateRaw(byte[] data);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void InternalDestroy();
    }

    public sealed class UploadHandlerRaw : UploadHandler
    {
        public UploadHandlerRaw(byte[] data) { InternalCreateRaw(data); }

        public string contentType
        {
            get { return InternalGetContentType(); }
            set { InternalSetContentType(value); }
        }
        public byte[] data { get { return InternalGetData(); } }
        public float progress { get { return InternalGetProgress(); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern string InternalGetContentType();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InternalSetContentType(string newContentType);
        [MethodImpl(MethodImplOptions.InternalCall)] extern byte[] InternalGetData();
        [MethodImpl(MethodImplOptions.InternalCall)] extern float InternalGetProgress();
    }

    // The sink of a response body. Scripted handlers override the protected methods.
    public class DownloadHandler : IDisposable
    {
        internal IntPtr m_Ptr;

        internal DownloadHandler() {}
        ~DownloadHandler() { InternalDestroy(); }

        public void Dispose()
        {
            InternalDestroy();
            GC.SuppressFinalize(this);
        }

        public extern bool isDone { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public byte[] data { get { return GetData(); } }
        public string text { get { return GetText(); } }

        protected virtual byte[] GetData() { return null; }
        protected virtual string GetText() { return null; }
        protected virtual bool ReceiveData(byte[] data, int dataLength) { return true; }
        protected virtual void ReceiveContentLength(int contentLength) {}
        protected virtual void CompleteContent() {}
        protected virtual float GetProgress() { return 0.0f; }

        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void InternalCreateString();
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void InternalCreateScript();
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void InternalCreateTexture(bool readable);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void InternalDestroy();
    }

    public sealed class DownloadHandlerBuffer : DownloadHandler
    {
        public DownloadHandlerBuffer() { InternalCreateString(); }

        protected override byte[] GetData() { return InternalGetData(); }
        protected override string GetText() { return InternalGetText(); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern byte[] InternalGetData();
        [MethodImpl(MethodImplOptions.InternalCall)] extern string InternalGetText();

        public static string GetContent(OrbelWebRequest www) { return www.downloadHandler.text; }
    }

    public abstract class DownloadHandlerScript : DownloadHandler
    {
        public DownloadHandlerScript() { InternalCreateScript(); }
        public DownloadHandlerScript(byte[] preallocatedBuffer)
        {
            if (preallocatedBuffer == null || preallocatedBuffer.Length < 1)
                throw new ArgumentException("Cannot create a preallocated-buffer DownloadHandlerScript backed by a null or zero-length array");
            InternalCreateScript();
            InternalSetPreallocatedBuffer(preallocatedBuffer);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void InternalSetPreallocatedBuffer(byte[] buffer);
    }

    public sealed class DownloadHandlerTexture : DownloadHandler
    {
        public DownloadHandlerTexture() { InternalCreateTexture(true); }
        public DownloadHandlerTexture(bool readable) { InternalCreateTexture(readable); }

        public Texture2D texture { get { return InternalGetTexture(); } }
        protected override byte[] GetData() { return InternalGetData(); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern Texture2D InternalGetTexture();
        [MethodImpl(MethodImplOptions.InternalCall)] extern byte[] InternalGetData();
    }
}
