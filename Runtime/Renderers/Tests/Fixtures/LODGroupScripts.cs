using OrbelEngine;

namespace RendererTests {
// LOD groups edited by scripts. Numbers come back as whole hundredths: the test runtime formats no floats.
public static class LODGroupCalls
{
    static float s_Read;

    static int Hundredths(float value) { return (int)System.Math.Round(value * 100f); }

    static string Refusal(System.Action action)
    {
        try {
            action();
            return "accepted";
        } catch (System.Exception e) {
            return e.GetType().Name + " " + e.Message;
        }
    }

    // Ten levels (eight kept), then two of equal height (refused, the eight stay), then one of height 1.7 and
    // width -2 (stored as 1 and 0) listing the renderer and a null.
    public static string SetLevels(LODGroup group, Renderer renderer)
    {
        LOD[] ten = new LOD[10];
        for (int i = 0; i < ten.Length; ++i)
            ten[i] = new LOD(0.9f - 0.09f * i, new Renderer[0]);
        group.SetLODs(ten);
        string clamped = "count " + group.lodCount;
        group.SetLODs(new LOD[] { new LOD(0.5f, new Renderer[0]), new LOD(0.5f, new Renderer[0]) });
        string refused = "refused count " + group.lodCount;
        LOD odd = new LOD(1.7f, new Renderer[] { renderer, null });
        odd.fadeTransitionWidth = -2f;
        group.SetLODs(new LOD[] { odd });
        LOD[] read = group.GetLODs();
        return clamped + "; " + refused + "; stored " + read.Length + " " +
               Hundredths(read[0].screenRelativeTransitionHeight) + " " + Hundredths(read[0].fadeTransitionWidth) +
               " " + read[0].renderers.Length + " " + (read[0].renderers[0] == renderer) + " " +
               (read[0].renderers[1] == null) + "; null " + Refusal(() => group.SetLODs(null));
    }

    // What GetLODs holds where its renderer was.
    public static string ReadFirstRenderer(LODGroup group)
    {
        LOD[] read = group.GetLODs();
        object first = read[0].renderers[0];
        return read.Length + " levels, first renderer " + (first == null ? "null" : "present");
    }

    // The fields through their properties, the duration refused at 0 and kept at 2, and a forced level.
    public static string EditFields(LODGroup group)
    {
        group.localReferencePoint = new Vector3(1f, 2f, 3f);
        group.size = 4f;
        group.fadeMode = LODFadeMode.CrossFade;
        group.animateCrossFading = true;
        string zero = Refusal(() => LODGroup.crossFadeAnimationDuration = 0f);
        string negative = Refusal(() => LODGroup.crossFadeAnimationDuration = -1f);
        LODGroup.crossFadeAnimationDuration = 2f;
        group.ForceLOD(5);
        group.ForceLOD(1);
        group.enabled = false;
        Vector3 point = group.localReferencePoint;
        return "point " + Hundredths(point.x) + " " + Hundredths(point.y) + " " + Hundredths(point.z) + ", size " +
               Hundredths(group.size) + ", mode " + (int)group.fadeMode + ", animate " + group.animateCrossFading +
               ", enabled " + group.enabled + ", duration " + Hundredths(LODGroup.crossFadeAnimationDuration) +
               " after " + zero + " and " + negative;
    }

    // A group whose native object is gone.
    public static string ReadGone(LODGroup group)
    {
        return Refusal(() => s_Read = group.size) + "; " + Refusal(() => group.ForceLOD(0)) + "; " +
               Refusal(() => group.SetLODs(new LOD[] { new LOD(0.5f, new Renderer[0]) }));
    }

    public static bool IsVisible(Renderer renderer) { return renderer.isVisible; }
}
}
