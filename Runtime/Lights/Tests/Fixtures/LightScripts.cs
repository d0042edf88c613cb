using System;
using OrbelEngine;
using OrbelEngine.Rendering;

namespace LightTests
{
    // Light members driven the way scripts drive them; each answers what it reads back, or the exception raised.
    public static class LightCalls
    {
        public static string Set(Light light, string member, float value)
        {
            try {
                switch (member) {
                case "intensity": light.intensity = value; return Hundredths(light.intensity);
                case "range": light.range = value; return Hundredths(light.range);
                case "spotAngle": light.spotAngle = value; return Hundredths(light.spotAngle);
                case "cookieSize": light.cookieSize = value; return Hundredths(light.cookieSize);
                case "shadowStrength": light.shadowStrength = value; return Hundredths(light.shadowStrength);
                case "shadows": light.shadows = (LightShadows)(int)value; return light.shadows.ToString();
                case "renderMode": light.renderMode = (LightRenderMode)(int)value; return light.renderMode.ToString();
                case "type": light.type = (LightType)(int)value; return light.type.ToString();
                case "cullingMask": light.cullingMask = (int)value; return light.cullingMask.ToString();
                case "color":
                    light.color = new Color { r = value, g = value / 2f, b = 0.25f, a = 1f };
                    Color c = light.color;
                    return Hundredths(c.r) + " " + Hundredths(c.g) + " " + Hundredths(c.b) + " " + Hundredths(c.a);
                }
                return "unknown member " + member;
            } catch (Exception e) {
                return e.GetType().Name + ":" + e.Message;
            }
        }

        // Whether the light holds the cookie afterwards.
        public static bool SetCookie(Light light, Texture cookie)
        {
            light.cookie = cookie;
            return light.cookie == cookie;
        }

        // The names of the enabled lights of the type on the layer.
        public static string Lights(int type, int layer)
        {
            string names = "";
            foreach (Light light in Light.GetLights((LightType)type, layer))
                names += light.name + ";";
            return names;
        }

        public static string PixelLights(int count)
        {
            Light.pixelLightCount = count;
            return Light.pixelLightCount + " " + Hundredths(Light.shadowSoftness);
        }

        public static CommandBuffer MakeBuffer(string name)
        {
            CommandBuffer buffer = new CommandBuffer();
            buffer.name = name;
            return buffer;
        }
        public static void Add(Light light, int evt, CommandBuffer buffer)
        {
            light.AddCommandBuffer((LightEvent)evt, buffer);
        }
        public static void Remove(Light light, int evt, CommandBuffer buffer)
        {
            light.RemoveCommandBuffer((LightEvent)evt, buffer);
        }
        public static void RemoveEvent(Light light, int evt) { light.RemoveCommandBuffers((LightEvent)evt); }
        public static void RemoveAll(Light light) { light.RemoveAllCommandBuffers(); }
        public static CommandBuffer[] Get(Light light, int evt) { return light.GetCommandBuffers((LightEvent)evt); }
        public static int Count(Light light) { return light.commandBufferCount; }

        // The probes' positions and the red L0 coefficient of each baked probe, as copies: changing them changes
        // nothing.
        public static string ProbeCopies(LightProbes probes)
        {
            Vector3[] positions = probes.positions;
            SphericalHarmonicsL2[] baked = probes.bakedProbes;
            string text = positions.Length + " at";
            foreach (Vector3 position in positions)
                text += " " + position;
            text += "; " + baked.Length + " baked, red";
            foreach (SphericalHarmonicsL2 probe in baked)
                text += " " + (int)probe[0, 0];
            if (positions.Length > 0)
                positions[0].x = 99f;
            if (baked.Length > 0)
                baked[0].shr0 = 99f;
            return text;
        }

        // New coefficients of the count given, each probe's red L0 term its index times ten.
        public static string SetBakedProbes(LightProbes probes, int count)
        {
            SphericalHarmonicsL2[] coefficients = new SphericalHarmonicsL2[count];
            for (int i = 0; i < count; i++)
                coefficients[i].shr0 = 10f * i;
            try {
                probes.bakedProbes = coefficients;
                return "accepted";
            } catch (Exception e) {
                return e.GetType().Name + ":" + e.Message;
            }
        }

        // Two decimals by integer arithmetic: the runtime's float formatting needs a native helper library.
        static string Hundredths(float value)
        {
            if (float.IsNaN(value))
                return "NaN";
            long hundredths = (long)Math.Round(value * 100.0);
            string sign = hundredths < 0 ? "-" : "";
            long magnitude = Math.Abs(hundredths);
            long cents = magnitude % 100;
            return sign + (magnitude / 100) + "." + (cents < 10 ? "0" : "") + cents;
        }
    }
}
