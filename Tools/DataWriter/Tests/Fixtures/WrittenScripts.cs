// Script classes the data writer stores in files and the player reads back; built against the engine assembly.
using System;
using System.Collections.Generic;
using OrbelEngine;

namespace Written
{
    public enum Mood { Calm, Busy = 5, Wild = 70000 }

    public class Walker : MonoBehaviour
    {
        public bool running = true;
        public byte steps = 3;
        public int count = -12;
        public long distance = 5000000000;
        public float speed = 1.5f;
        public double precision = 0.125;
        public string title = "walker";
        public Vector3 heading = new Vector3(1, 2, 3);
        public Mood mood = Mood.Busy;
    }

    // Another layout: the same field names would not make the two scripts' stored types alike.
    public class Lantern : MonoBehaviour
    {
        public Color glow = new Color { r = 0.5f, g = 0.25f, b = 1, a = 1 };
        public Color32 tint = new Color32 { r = 1, g = 2, b = 3, a = 4 };
        public string label = "lantern";
        public int flickers = 7;
        public bool lit;
        public Mood mood = Mood.Wild;
    }

    [Serializable]
    public class Crate
    {
        public string label = "crate";
        public int weight = 1;
    }

    [Serializable]
    public struct Slot
    {
        public short row;
        public bool used;
    }

    // Containers: arrays and lists of values, references to engine objects, nested classes and structs.
    public class Packer : MonoBehaviour
    {
        public int[] counts;
        public bool[] switches;
        public List<Vector3> route;
        public string[] names;
        public Transform anchor;
        public List<Transform> marks;
        public Crate crate;
        public Crate[] crates;
        public List<Slot> slots;
        public int after = 5;
    }

    // References to objects the data writer has none of (other files' objects, missing ones).
    public class Pointers : MonoBehaviour
    {
        public OrbelEngine.Object anything;
        public Walker walker;
        public GameObject holder;
        public Transform place;
    }
}
