#!/usr/bin/env python3
"""How the mutation run sorts a player's run: the outcome of every kind of ending, and, on real processes, that
a run counts as closed at the time limit only when the script itself sent it SIGTERM."""

import importlib.util
import os
import signal
import subprocess
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "mutate-player.py")
spec = importlib.util.spec_from_file_location("mutate_player", SCRIPT)
mutate_player = importlib.util.module_from_spec(spec)
spec.loader.exec_module(mutate_player)


class ClassifyTest(unittest.TestCase):
    def test_every_ending(self):
        asan = b"==7==ERROR: AddressSanitizer: heap-buffer-overflow\n"
        # name: (exit status, output, closed at the limit, needed SIGKILL) -> (outcome, detail)
        cases = {
            "clean quit": ((0, b"bye\n", False, False), ("clean", "exit 0")),
            "idle until the time limit": ((0, b"", True, False), ("idle", "running at 15 s, then exit 0 on SIGTERM")),
            "message": ((1, b"Error: bad file\n", False, False), ("message", "exit 1")),
            "crash": ((-signal.SIGSEGV, b"", False, False), ("signal", "SIGSEGV")),
            "crash in the quit after the close": (
                (-signal.SIGABRT, b"", True, False), ("signal", "running at 15 s, then SIGABRT on SIGTERM")),
            "sanitizer report": ((1, asan, False, False), ("signal", "sanitizer report, exit 1")),
            "hang": ((-signal.SIGKILL, b"", True, True),
                     ("hang", f"still running 15 s after its start and {mutate_player.CLOSE_SECONDS:g} s after "
                              "SIGTERM")),
            "bad exit status": ((3, b"something\n", False, False), ("other", "exit 3")),
            "exit 1 without a word": ((1, b" \n", False, False), ("other", "exit 1")),
            "second-signal status after the close": (
                (143, b"", True, False), ("other", "running at 15 s, then exit 143 on SIGTERM")),
            "ended by the closing signal itself": (
                (-signal.SIGTERM, b"", True, False), ("other", "running at 15 s, then SIGTERM on SIGTERM")),
            "a SIGTERM it did not get from us": ((-signal.SIGTERM, b"", False, False), ("signal", "SIGTERM")),
        }
        for name, ((code, output, closed, killed), expected) in cases.items():
            with self.subTest(name):
                self.assertEqual(mutate_player.classify(code, output, 15, closed, killed), expected)


class RunPlayerTest(unittest.TestCase):
    """A shell script stands in for the player in a folder of its own."""

    def setUp(self):
        self.saved_close_seconds = mutate_player.CLOSE_SECONDS
        mutate_player.CLOSE_SECONDS = 1
        self.folder = tempfile.TemporaryDirectory()

    def tearDown(self):
        mutate_player.CLOSE_SECONDS = self.saved_close_seconds
        self.folder.cleanup()

    def run_script(self, body, seconds):
        path = os.path.join(self.folder.name, mutate_player.SAMPLE)
        with open(path, "w") as script:
            script.write("#!/bin/sh\n" + body + "\n")
        os.chmod(path, 0o755)
        outcome, detail, _ = mutate_player.run_player(self.folder.name, seconds)
        return outcome, detail

    def test_runs_end_as_they_did(self):
        forever = "while true; do sleep 0.05; done"
        cases = {
            "quits by itself": ("echo bye; exit 0", 60, "clean"),
            "closes on SIGTERM at the limit": ("trap 'exit 0' TERM; " + forever, 0.5, "idle"),
            "ignores SIGTERM": ("trap '' TERM; " + forever, 0.5, "hang"),
        }
        for name, (body, seconds, expected) in cases.items():
            with self.subTest(name):
                self.assertEqual(self.run_script(body, seconds)[0], expected)

    def test_a_run_that_ended_by_itself_is_not_closed(self):
        # Ended but not yet reaped, as a run that quits just as its time runs out: nothing may be sent to it.
        process = subprocess.Popen(["sh", "-c", "exit 0"])
        os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOWAIT)
        self.assertFalse(mutate_player.close(process))
        self.assertEqual(process.returncode, 0)

    def test_a_running_run_is_closed(self):
        process = subprocess.Popen(["sleep", "30"])
        try:
            self.assertTrue(mutate_player.close(process))
            self.assertEqual(process.wait(timeout=10), -signal.SIGTERM)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()


if __name__ == "__main__":
    unittest.main()
