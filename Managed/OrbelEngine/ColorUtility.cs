using System.Runtime.CompilerServices;

namespace OrbelEngine {
// HTML-style colour texts: "#rgb", "#rgba", "#rrggbb", "#rrggbbaa" or a colour name.
public sealed class ColorUtility
{
    // False (and opaque white) when the text is not a colour.
    public static bool TryParseHtmlString(string htmlString, out Color32 color)
    {
        return DoTryParseHtmlColor(htmlString, out color);
    }

    [MethodImpl(MethodImplOptions.InternalCall)]
    internal static extern bool DoTryParseHtmlColor(string htmlString, out Color32 color);
}

// This player keeps no crash reports: the list is always empty.
public sealed class CrashReport
{
    public static string[] reports
    {
        get {
            return GetReports();
        }
    }

    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern string[] GetReports();
    [MethodImpl(MethodImplOptions.InternalCall)]
    public static extern void GetReportData(string id, out double secondsSinceEpoch, out string text);
    [MethodImpl(MethodImplOptions.InternalCall)]
    public static extern bool RemoveReport(string id);
}
}
