#!/usr/bin/env python3
"""Runs one DAW case: Ardour 7 from Debian, headless (ardour7-lua on the Dummy backend), hosting the bundle.

Usage: run.py CASE BUNDLE   (KORVANE_DAW_BUNDLE, when set, names another bundle to host)
Each case works in a temporary HOME that holds the bundle in ~/.vst3, scanned by Ardour's own scanner,
and removes it afterwards. A case prints what it saw and exits 1 when a value does not stand.
"""
import base64
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ARDOUR_LIBS = "/usr/lib/ardour7"
SESSION_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "session.lua")
PLUGIN_ID = "ABCDEF019182FAEB5476726E4B72766E"
TOLERANCE = 1e-4  # values pass through single precision and Ardour's text form
SECONDS_PER_RUN = 180  # a run takes a few seconds; this only stops a hung Ardour

# Eight presets that differ from each other and from the state a new instance starts in.
EIGHT_PRESETS = ["Cathedral", "P.A. System, Airplane", "Room", "Hallway", "Party Downstairs",
                 "Haunted Cave", "Megaphone, Outdoor", "Neighbor's Radio"]


def free_display():
    """A display number with no X server, so that the plug-in's display connection fails at once."""
    for number in range(300, 400):
        if not os.path.exists(f"/tmp/.X{number}-lock") and not os.path.exists(f"/tmp/.X11-unix/X{number}"):
            return f":{number}"
    raise RuntimeError("no free display number")


class Ardour:
    def __init__(self, root, bundle):
        self.root = root
        home = os.path.join(root, "home")
        plugins = os.path.join(home, ".vst3")
        os.makedirs(plugins)
        copy = os.path.join(plugins, os.path.basename(bundle.rstrip("/")))
        shutil.copytree(bundle, copy)
        # Ardour trusts its scan cache only when the module is older than the cache file, to the second.
        past = time.time() - 3600
        for folder, _, files in os.walk(copy):
            for name in files:
                os.utime(os.path.join(folder, name), (past, past))
        self.env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_DATA_HOME=os.path.join(home, ".local/share"),
                        DISPLAY=free_display())
        scan = self.execute([os.path.join(ARDOUR_LIBS, "ardour-vst3-scanner"), "-f", copy],
                            dict(self.env, LD_LIBRARY_PATH=ARDOUR_LIBS))
        if "Found Plugin" not in scan:
            raise RuntimeError("Ardour's scanner did not find the plug-in:\n" + scan)

    def execute(self, command, env):
        process = subprocess.Popen(command, env=env, cwd=self.root, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, text=True, errors="replace", start_new_session=True)
        try:
            output, _ = process.communicate(timeout=SECONDS_PER_RUN)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            output, _ = process.communicate()
            raise RuntimeError(f"{command[0]} hung:\n{output}")
        if process.returncode != 0:
            raise RuntimeError(f"{command[0]} exited with {process.returncode}:\n{output}")
        return output

    def run(self, action, *args):
        """Runs one action of the session script; gives {tag: [(value, name)]} of the printed values."""
        output = self.execute(["ardour7-lua", SESSION_SCRIPT, action, *args], self.env)
        if "\nDONE" not in output:
            raise RuntimeError(f"the session script stopped early:\n{output}")
        values = {}
        for line in output.splitlines():
            if line.startswith("VALUE "):
                _, tag, _, value, *name = line.split(" ", 4)
                values.setdefault(tag, []).append((float(value), name[0] if name else ""))
        return values

    def session(self, name):
        return os.path.join(self.root, name)


def saved_plugin_states(session_dir, snapshot="daw"):
    """The plug-ins' states in a saved session: [(Ardour's port values, the plug-in's own state text)]."""
    with open(os.path.join(session_dir, snapshot + ".ardour"), encoding="utf-8") as file:
        text = file.read()
    states = []
    for block in re.findall(r'<Processor [^>]*unique-id="%s".*?</Processor>' % PLUGIN_ID, text, re.S):
        ports = [float(v) for v in re.findall(r'<Port id="\d+" value="([^"]+)"/>', block)]
        chunk = re.search(r"<chunk>([^<]*)</chunk>", block)
        own = base64.b64decode(chunk.group(1)) if chunk else b""
        found = re.search(rb"<KorvaneState.*?</KorvaneState>", own, re.S)
        states.append((ports, found.group(0).decode("utf-8", "replace") if found else None))
    return states


def as_seen(ports, named):
    """Ardour's saved port values, named like the values the session script printed."""
    return [(value, name) for value, (_, name) in zip(ports, named)]


def own_parameters(state_text):
    """The plug-in's own parameter values, {id: text}, from its state's XML."""
    return dict(re.findall(r'<PARAM id="([^"]+)" value="([^"]*)"/>', state_text or ""))


def differences(seen, expected, reference=None):
    """Descriptions of the values in seen that are not the expected ones (with the reference value, if any)."""
    result = []
    for index, ((value, name), wanted) in enumerate(zip(seen, expected)):
        if abs(value - wanted) > TOLERANCE:
            note = f" (the preset's {reference[index][0]:.4g})" if reference else ""
            result.append(f"{name or index} {wanted:.4g} -> {value:.4g}{note}")
    return result


def report(failures, what, found, count=8):
    """Prints one check's outcome and collects a failure."""
    if found:
        failures.append(what)
        print(f"FAIL {what}: {len(found)} of {count} differ: " + "; ".join(found))
    else:
        print(f"ok   {what}")


def same_own_parameters(first, second):
    """Descriptions of the plug-in's own values that differ between two saved states."""
    a, b = own_parameters(first), own_parameters(second)
    if not a or not b:
        return ["the plug-in's state is missing or unreadable"]
    result = []
    for key in sorted(set(a) | set(b)):
        x, y = a.get(key), b.get(key)
        try:
            same = abs(float(x) - float(y)) <= TOLERANCE * max(1.0, abs(float(x)))
        except (TypeError, ValueError):
            same = x == y
        if not same:
            result.append(f"{key} {x} -> {y}")
    return result


def program_change_missing(edit):
    """Whether the host still shows the values from before the program change, a second after it."""
    return [] if differences(edit["preset"], [v for v, _ in edit["start"]]) else ["no value changed"]


def edit_saved_session(session, pattern, replacement):
    """Rewrites the saved session file where the pattern matches, as a user's editor might."""
    path = os.path.join(session, "daw.ardour")
    with open(path, encoding="utf-8") as file:
        text = file.read()
    with open(path, "w", encoding="utf-8") as file:
        file.write(re.sub(pattern, replacement, text))


def case_reopen(ardour, preset, remembered=True):
    """A preset chosen in the host, every value edited a second later, saved, reopened in a new Ardour."""
    failures = []
    session = ardour.session("session")
    edit = ardour.run("edit", session, preset, "later")
    if not remembered:
        edit_saved_session(session, r' last-preset-(uri|label)="[^"]*"', "")
    targets = [value for value, _ in edit["target"]]
    report(failures, "the program change reaches the host", program_change_missing(edit))
    report(failures, "the edits stand before saving", differences(edit["later"], targets))
    first = saved_plugin_states(session)[0]
    report(failures, "the saved session holds the edits", differences(as_seen(first[0], edit["preset"]), targets))
    reopened = ardour.run("reopen", session)["reopened1"]
    report(failures, f"the reopened session shows the edits (chosen preset {preset})",
           differences(reopened, targets, edit["preset"]))
    second = saved_plugin_states(session)[0]
    report(failures, "saving the reopened session keeps the edits",
           differences(as_seen(second[0], edit["preset"]), targets, edit["preset"]))
    report(failures, "the plug-in's own state survives the reopen", same_own_parameters(first[1], second[1]))
    return failures


def case_edits_at_once(ardour, preset):
    """Every value edited right after a program change, in the same call of the host's thread."""
    failures = []
    session = ardour.session("session")
    edit = ardour.run("edit", session, preset, "at-once")
    targets = [value for value, _ in edit["target"]]
    report(failures, "the program change reaches the host", program_change_missing(edit))
    report(failures, f"the edits stand 0.3 s after the program change ({preset})",
           differences(edit["soon"], targets, edit["preset"]))
    report(failures, "the edits stand 1.3 s after it", differences(edit["later"], targets, edit["preset"]))
    saved = saved_plugin_states(session)[0]
    report(failures, "the saved session holds the edits",
           differences(as_seen(saved[0], edit["preset"]), targets, edit["preset"]))
    return failures


def case_eight_instances(ardour, runs=8):
    """Eight tracks, each instance given its own preset right after insertion; repeated, as it fails at random."""
    failures = []
    shown = ardour.run("presets", ardour.session("presets"), *EIGHT_PRESETS)
    for run in range(1, runs + 1):
        seen = ardour.run("instances", ardour.session(f"run{run}"), *EIGHT_PRESETS)
        wrong = []
        for number, preset in enumerate(EIGHT_PRESETS, 1):
            found = differences(seen[f"instance{number}"], [v for v, _ in shown[f"preset{number}"]])
            if found:
                wrong.append(f"instance {number} ({preset}): {len(found)} of 8 differ: " + "; ".join(found))
        report(failures, f"run {run}: every instance holds its preset", wrong, count=len(EIGHT_PRESETS))
    return failures


def corrupt_own_state(chunk, how):
    """The session's plug-in chunk with the plug-in's own state (or the whole chunk) broken."""
    data = bytearray(base64.b64decode(chunk))
    start = data.find(b"VC2!")
    xml = data.find(b"<KorvaneState")
    if how == "the chunk cut in half":
        data = data[: len(data) // 2]
    elif how == "another magic":
        data[start:start + 4] = b"VC3!"
    elif how == "a negative length":
        data[start + 4:start + 8] = b"\xff\xff\xff\xff"
    elif how == "garbled text":
        end = data.find(b"</KorvaneState>")
        data[xml + 20:end] = bytes(0xFF for _ in range(end - xml - 20))
    elif how == "another root":
        data[xml + 1:xml + 13] = b"KorvaneStatf"
    return base64.b64encode(bytes(data)).decode("ascii")


CORRUPTIONS = ["the chunk cut in half", "another magic", "a negative length", "garbled text", "another root"]


def case_corrupt_chunk(ardour):
    """A saved session whose plug-in chunk is broken still opens, and host and plug-in agree afterwards on one
    of the states the host gave: the saved values (when Ardour cannot read the chunk and never hands it over) or
    the preset Ardour remembers (when the plug-in ignores the state it is handed and Ardour takes its values)."""
    failures = []
    original = ardour.session("session")
    edit = ardour.run("edit", original, "Cathedral", "later")
    targets = [value for value, _ in edit["target"]]
    edited = saved_plugin_states(original)[0][1]
    preset = saved_plugin_states(original, "preset")[0][1]
    for number, how in enumerate(CORRUPTIONS, 1):
        session = ardour.session(f"corrupt{number}")
        shutil.copytree(original, session)
        edit_saved_session(session, r"<chunk>([^<]*)</chunk>",
                           lambda chunk: f"<chunk>{corrupt_own_state(chunk.group(1), how)}</chunk>")
        try:
            shown = ardour.run("reopen", session)["reopened1"]
        except RuntimeError as error:
            report(failures, f"a session with {how} opens", [str(error)], count=1)
            continue
        own = saved_plugin_states(session)[0][1]
        as_saved = differences(shown, targets) + same_own_parameters(edited, own)
        as_preset = differences(shown, [v for v, _ in edit["preset"]]) + same_own_parameters(preset, own)
        found = [] if not as_saved or not as_preset else [
            "host: " + ("; ".join(differences(shown, targets, edit["preset"])) or "the saved values"),
            "plug-in: " + ("; ".join(same_own_parameters(edited, own)) or "the saved values")]
        report(failures, f"a session with {how} opens; host and plug-in hold one state", found, count=2)
    return failures


CASES = {
    "reopen-cathedral": lambda ardour: case_reopen(ardour, "Cathedral"),
    "reopen-airplane": lambda ardour: case_reopen(ardour, "P.A. System, Airplane"),
    # The same with no preset remembered by Ardour: the reopen goes without a program change.
    "reopen-no-preset-memory": lambda ardour: case_reopen(ardour, "Cathedral", remembered=False),
    "edits-at-once-cathedral": lambda ardour: case_edits_at_once(ardour, "Cathedral"),
    "edits-at-once-airplane": lambda ardour: case_edits_at_once(ardour, "P.A. System, Airplane"),
    "eight-instances": case_eight_instances,
    "corrupt-chunk": case_corrupt_chunk,
}


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in CASES:
        sys.exit(f"usage: run.py {{{'|'.join(CASES)}}} BUNDLE")
    bundle = os.environ.get("KORVANE_DAW_BUNDLE") or sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="korvane-daw.") as root:
        failures = CASES[sys.argv[1]](Ardour(root, bundle))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
