using System.Runtime.CompilerServices;

namespace OrbelEngine
{
    // Stored text or raw bytes: a bundle's or the Resources folders' text files.
    public class TextAsset : Object
    {
        public extern string text { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern byte[] bytes { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public override string ToString() { return text; }
    }
}
