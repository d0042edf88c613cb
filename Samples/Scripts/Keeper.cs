using System;
using System.Collections;
using System.IO;
using OrbelEngine;

namespace Sample
{
    // The lamp post's keeper: finds the bench by name and itself by tag, hangs a lantern on the post, turns it
    // towards the bench, rings a bell later and watches the clock from a coroutine. Once the watch is over it rests
    // a few frames, disabled, and then goes back on its rounds.
    public class Keeper : MonoBehaviour
    {
        const int FramesAtRest = 3;
        // The lamp's light, stored in the scene as values.
        public AnimationCurve flicker;
        public Gradient glow;
        public RectOffset margin;
        // The cursor image from the shared assets.
        public Texture2D pointer;
        GameObject m_Lantern;
        int m_StartFrame;
        bool m_Watched;
        int m_RestFrame = -1;
        bool m_Back;
        bool m_FeltStick;

        void Start()
        {
            ReportLight();
            GameObject bench = GameObject.Find("Bench");
            gameObject.tag = "Finish";
            GameObject tagged = GameObject.FindWithTag("Finish");
            Debug.Log("Keeper found " + (bench ? bench.name : "nothing") + " and tagged " +
                      (tagged ? tagged.name : "nothing"), this);

            // A layer out of range is refused with an error and the layer stays.
            gameObject.layer = 3;
            gameObject.layer = 40;
            Debug.Log("Keeper layer " + gameObject.layer, this);

            m_Lantern = new GameObject("Lantern");
            m_Lantern.transform.SetParent(transform, false);
            m_Lantern.transform.localPosition = new Vector3(0f, 2f, 0f);
            m_Lantern.transform.LookAt(bench.transform);
            Vector3 forward = m_Lantern.transform.TransformDirection(new Vector3(0f, 0f, 1f));
            Debug.Log("Keeper hung " + transform.GetChild(transform.childCount - 1).name + " at " + m_Lantern.transform.position +
                      " facing " + forward + ", found again: " + (transform.Find("Lantern") != null), this);
            m_Lantern.SetActive(false);
            Debug.Log("Keeper put out the lantern: " + m_Lantern.activeInHierarchy, this);

            Camera view = Camera.main;
            Debug.Log("Keeper's view comes from " +
                      (view ? "the main camera at " + view.transform.position : "no main camera"), this);
            Debug.Log("Keeper displays " + Display.displays.Length, this);

            ReportJoysticks();
            ReportIdentity();
            ChooseQualityAndCursor();
            CastRays();
            Invoke("Ring", 0f);
            m_StartFrame = Time.frameCount;
            StartCoroutine(Watch());
            StartCoroutine(WatchScreen());
            ReportPointer();
            ReportColourAndCrashReports();
            ReportRenderers();
            StartCoroutine(WatchCache());
            OpenBundle();
            ReadNotes();
            StartCoroutine(OpenBundleInTheBackground());
        }

        // The same bundle again, read by the background loader while the game goes on: its greeting once it is there.
        IEnumerator OpenBundleInTheBackground()
        {
            AssetBundleCreateRequest request =
                AssetBundle.LoadFromFileAsync(Application.streamingAssetsPath + "/courtyard.bundle");
            yield return request;
            AssetBundle bundle = request.assetBundle;
            if (bundle == null) {
                Debug.Log("Bundle extras missing", this);
                yield break;
            }
            TextAsset greeting = bundle.LoadAsset<TextAsset>("greeting");
            Debug.Log("Bundle extras: " + (greeting ? greeting.name + " says " + greeting.text : "no greeting"), this);
            bundle.Unload(true);
        }

        // The keeper's notes, a plain file the game ships under StreamingAssets: its first line.
        void ReadNotes()
        {
            string path = Application.streamingAssetsPath + "/keeper.txt";
            try {
                string[] lines = File.ReadAllText(path).Split('\n');
                Debug.Log("Keeper notes: " + lines[0], this);
            } catch (Exception e) {
                Debug.Log("Keeper notes unreadable: " + e.GetType().Name + ": " + e.Message, this);
            }
        }

        // The courtyard's bundle from StreamingAssets: its greeting, then everything of it given back.
        void OpenBundle()
        {
            AssetBundle bundle = AssetBundle.LoadFromFile(Application.streamingAssetsPath + "/courtyard.bundle");
            if (bundle == null) {
                Debug.Log("Keeper bundle missing", this);
                return;
            }
            int assets = bundle.GetAllAssetNames().Length;
            TextAsset greeting = bundle.LoadAsset<TextAsset>("greeting");
            Debug.Log("Keeper bundle courtyard.bundle: " + assets + (assets == 1 ? " asset" : " assets") + ", " +
                      (greeting ? greeting.name + " " + greeting.text : "no greeting"), this);
            bundle.Unload(true);
        }

        // The lamp's colour from its HTML text, and the crash reports this player keeps (none).
        void ReportColourAndCrashReports()
        {
            Color32 colour;
            bool parsed = ColorUtility.TryParseHtmlString("#FFA500", out colour);
            Debug.Log("Keeper parsed #FFA500: " + parsed + " (" + colour.r + ", " + colour.g + ", " + colour.b + ", " +
                      colour.a + "), crash reports " + CrashReport.reports.Length, this);
        }

        // Whether a mouse is there and how many touches there are.
        void ReportPointer()
        {
            Debug.Log("Keeper mouse present " + Input.mousePresent + ", touches " + Input.touchCount, this);
        }

        // Block 3 takes a blue tint from a property block of its own (its stone material stays as it is); the stamp's
        // projector, the logo's border and the scene's light probes are read as the scene stores them.
        void ReportRenderers()
        {
            GameObject block = GameObject.Find("Block 3");
            Renderer renderer = block ? block.GetComponent<Renderer>() : null;
            Projector stamp = Find<Projector>("Stamp");
            GUITexture logo = Find<GUITexture>("Logo");
            if (renderer == null || stamp == null || logo == null) {
                Debug.Log("Renderers: the courtyard lacks Block 3, the stamp or the logo", this);
                return;
            }
            MaterialPropertyBlock tint = new MaterialPropertyBlock();
            tint.SetColor("_Color", new Color(0.2f, 0.6f, 0.9f, 1f));
            renderer.SetPropertyBlock(tint);
            MaterialPropertyBlock held = new MaterialPropertyBlock();
            renderer.GetPropertyBlock(held);
            int materials = renderer.sharedMaterials.Length;
            RectOffset border = logo.border;
            LightProbes probes = LightmapSettings.lightProbes;
            Debug.Log("Renderers: Block 3 shadows " + renderer.shadowCastingMode + ", " + materials +
                      (materials == 1 ? " material" : " materials") + ", property block " +
                      (held.isEmpty ? "none" : "set") + "; Stamp size " + Hundredths(stamp.orthographicSize) +
                      ", near " + Hundredths(stamp.nearClipPlane) + "; Logo border " + border.left + " " +
                      border.right + " " + border.top + " " + border.bottom + "; light probes " +
                      (probes ? probes.positions.Length + " positions" : "none"), this);
        }

        static T Find<T>(string name) where T : Component
        {
            GameObject found = GameObject.Find(name);
            return found ? found.GetComponent<T>() : null;
        }

        // Every touch that begins, with its taps and whether it pressed mouse button 0 in that frame.
        void WatchTouches()
        {
            for (int index = 0; index < Input.touchCount; index++) {
                Touch touch = Input.GetTouch(index);
                if (touch.phase == TouchPhase.Began)
                    Debug.Log("Keeper touch began at (" + (int)touch.position.x + ", " + (int)touch.position.y +
                              "), taps " + touch.tapCount + ", mouse 0 down " + Input.GetMouseButtonDown(0), this);
            }
        }

        // The bundle cache reads its index on a thread of its own: waits for it, then reports the cache.
        IEnumerator WatchCache()
        {
            while (!Caching.ready)
                yield return null;
            Debug.Log("Keeper cache ready " + Caching.ready + ", expiration " + Caching.expirationDelay + " s", this);
        }

        // Reports the screen it found, asks for an 800 x 600 window (applied when this frame ends), hides the cursor
        // and keeps it in the window, then reports the screen two frames later.
        IEnumerator WatchScreen()
        {
            Debug.Log("Keeper found the screen at " + Screen.width + " x " + Screen.height + ", fullscreen " +
                      Screen.fullScreen, this);
            Screen.SetResolution(800, 600, false);
            Cursor.visible = false;
            Cursor.lockState = CursorLockMode.Confined;
            yield return null;
            yield return null;
            Debug.Log("Keeper screen " + Screen.width + " x " + Screen.height + ", fullscreen " + Screen.fullScreen +
                      ", cursor visible " + Cursor.visible + ", lock " + Cursor.lockState + ", resolutions " +
                      Screen.resolutions.Length, this);
        }

        // A ray from the top of the post down to the ground, and a ball dropped onto the block beside the path.
        void CastRays()
        {
            RaycastHit hit;
            Vector3 top = transform.position + new Vector3(0f, 3f, 0f);
            if (Physics.Raycast(top, new Vector3(0f, -1f, 0f), out hit))
                Debug.Log("Lamp ray hit " + hit.collider.gameObject.name + " at " + Crate.Hundredths(hit.distance), this);
            if (Physics.SphereCast(new Vector3(-2f, 3f, 0f), 0.25f, new Vector3(0f, -1f, 0f), out hit))
                Debug.Log("Sphere cast hit " + hit.collider.gameObject.name + " at " + Crate.Hundredths(hit.distance), this);
        }

        void ReportLight()
        {
            if (flicker == null || glow == null || margin == null) {
                Debug.Log("Keeper has no light settings", this);
                return;
            }
            Color start = glow.Evaluate(0f);
            Debug.Log("Keeper flicker " + flicker.length + " keys, " + Hundredths(flicker.Evaluate(0.5f)) + " at 0.5, glow " +
                      Hundredths(start.r) + " " + Hundredths(start.g) + " " + Hundredths(start.b) + " at 0, margin " +
                      margin.left + " " + margin.right + " " + margin.top + " " + margin.bottom, this);
        }

        // Two decimals, by integer arithmetic: the runtime's float formatting needs a native helper library.
        static string Hundredths(float value)
        {
            long hundredths = (long)System.Math.Round(value * 100.0);
            string sign = hundredths < 0 ? "-" : "";
            long magnitude = System.Math.Abs(hundredths);
            long cents = magnitude % 100;
            return sign + (magnitude / 100) + "." + (cents < 10 ? "0" : "") + cents;
        }

        // Sets the pointer as the hardware cursor and the "Simple" level, says so with the machine's system, then puts
        // the level it found back: the courtyard keeps the look it started with, and so does the next run.
        void ChooseQualityAndCursor()
        {
            Cursor.SetCursor(pointer, new Vector2 { x = 16f, y = 16f }, CursorMode.Auto);
            int found = QualitySettings.GetQualityLevel();
            QualitySettings.SetQualityLevel(2, true);
            string[] levels = QualitySettings.names;
            Debug.Log("Keeper quality " + levels[QualitySettings.currentLevel] + " of " + levels.Length + ", cursor " +
                      (pointer ? pointer.name : "none") + ", system " + SystemInfo.operatingSystem, this);
            QualitySettings.SetQualityLevel(found, true);
        }

        void Ring()
        {
            m_Lantern.SetActive(true);
            Debug.Log("Keeper rang " + (Time.frameCount - m_StartFrame) + " frame later and lit the lantern: " +
                      m_Lantern.activeInHierarchy, this);
            LightTheLantern();
        }

        // The lantern becomes a small warm point light. A light keeps its values in range: the intensity it is
        // asked for is beyond the brightest, and a spot angle wider than any cone (which a point light keeps
        // anyway).
        void LightTheLantern()
        {
            Light lantern = m_Lantern.AddComponent<Light>();
            lantern.type = LightType.Point;
            lantern.color = new Color { r = 0.06f, g = 0.04f, b = 0.02f, a = 1f };
            lantern.range = 3f;
            lantern.intensity = 10f;
            lantern.spotAngle = 200f;
            Light[] points = Light.GetLights(LightType.Point, 0);
            Debug.Log("Keeper lit the lantern: " + lantern.type + ", intensity " + (int)lantern.intensity +
                      " (asked 10), spot angle " + (int)lantern.spotAngle + " (asked 200), " + points.Length +
                      " point lights on layer 0", this);
        }

        IEnumerator Watch()
        {
            float started = Time.time;
            yield return null;
            yield return null;
            Debug.Log("Keeper watched " + (Time.frameCount - m_StartFrame) + " frames; time moved " +
                      (Time.time > started) + ", scale " + (int)Time.timeScale + ", fixed step " +
                      (int)System.Math.Round(Time.fixedDeltaTime * 1000f) + " ms", this);
            m_Watched = true;
        }

        // A disabled keeper leaves the update list: no round runs while it rests.
        void Update()
        {
            FeelStick();
            WatchTouches();
            if (!m_Watched || m_Back)
                return;
            if (m_RestFrame < 0) {
                m_RestFrame = Time.frameCount;
                enabled = false;
                Debug.Log("Keeper rests: enabled " + enabled + ", active and enabled " + isActiveAndEnabled, this);
                StartCoroutine(Rest());
                return;
            }
            m_Back = true;
            Debug.Log("Keeper back on its rounds " + (Time.frameCount - m_RestFrame) + " frames after it rested: enabled " +
                      enabled + ", active and enabled " + isActiveAndEnabled, this);
        }

        // How long the device's identifier is (never the identifier itself) and whether the advertising
        // identifier came: nothing on this machine supplies one, so the request waits.
        void ReportIdentity()
        {
            string id = SystemInfo.deviceUniqueIdentifier;
            bool answered = Application.RequestAdvertisingIdentifierAsync((advertisingId, tracking, error) => {});
            Debug.Log("Keeper device id has " + id.Length + " digits, advertising id " +
                      (answered ? "answered" : "pending"), this);
        }

        // The joysticks and game pads the player found, by joystick number.
        void ReportJoysticks()
        {
            string[] names = Input.GetJoystickNames();
            Debug.Log("Keeper joysticks " + names.Length + (names.Length > 0 ? ": " + string.Join(", ", names) : ""),
                      this);
        }

        // The first push of the horizontal axis (a pad's stick or the arrow keys).
        void FeelStick()
        {
            if (m_FeltStick)
                return;
            float horizontal = Input.GetAxis("Horizontal");
            if (horizontal == 0f)
                return;
            m_FeltStick = true;
            Debug.Log("Keeper felt the stick at " + Crate.Hundredths(horizontal), this);
        }

        IEnumerator Rest()
        {
            for (int frame = 0; frame < FramesAtRest; frame++)
                yield return null;
            enabled = true;
        }
    }
}
