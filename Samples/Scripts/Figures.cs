using System;
using OrbelEngine;

namespace Sample {
// Numbers as the sample's lines print them.
public static class Figures
{
    // Two decimals by integer arithmetic: the runtime's float formatting needs a native helper library.
    public static string Hundredths(float value)
    {
        long hundredths = (long)Math.Round(value * 100.0);
        string sign = hundredths < 0 ? "-" : "";
        long magnitude = Math.Abs(hundredths);
        long fraction = magnitude % 100;
        return sign + (magnitude / 100) + "." + (fraction < 10 ? "0" : "") + fraction;
    }

    // Three decimals, the same way.
    public static string Thousandths(float value)
    {
        long thousandths = (long)Math.Round(value * 1000.0);
        string sign = thousandths < 0 ? "-" : "";
        long magnitude = Math.Abs(thousandths);
        return sign + (magnitude / 1000) + "." + (magnitude % 1000 + 1000).ToString().Substring(1);
    }

    public static string Hundredths(Vector3 v)
    {
        return "(" + Hundredths(v.x) + ", " + Hundredths(v.y) + ", " + Hundredths(v.z) + ")";
    }
}
}
