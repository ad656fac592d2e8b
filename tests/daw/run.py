#!/usr/bin/env python3
"""Runs one DAW case: Ardour 7 from Debian, headless (ardour7-lua on the Dummy backend), hosting the bundle.

Usage: run.py CASE BUNDLE   (KORVANE_DAW_BUNDLE, when set, names another bundle to host)
Each case works in a temporary HOME that holds the bundle in ~/.vst3, scanned by Ardour's own scanner,
and removes it afterwards. A case prints what it saw and exits 1 when a value does not stand.
"""
import array
import base64
import math
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import wave

ARDOUR_LIBS = "/usr/lib/ardour7"
SESSION_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "session.lua")
PLUGIN_ID = "ABCDEF019182FAEB5476726E4B72766E"
TOLERANCE = 1e-4  # values pass through single precision and Ardour's text form
SECONDS_PER_RUN = 180  # a run takes a few seconds; this only stops a hung Ardour

# The exports' format, an export preset of Ardour's own format "BWAV 32float Export" at the session's rate; its ID is
# what session.lua asks for.
EXPORT_PRESET = """<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="6b6f7276-616e-6500-0000-000000000001" name="Float WAV at the session rate">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="0"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="1"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
"""

SESSION_RATE = 48000  # session.lua's sessions
SUPERCLOCKS_PER_SECOND = 282240000  # Ardour 7 saves audio times in these ticks

# The export case: clicks 2 s apart through a preset whose reverb rings for seconds, exported once with the reverb
# length fixed and once with a gentle ramp of it played from automation, and what each click's tail may lose.
CLICK_TIMES = [1.0 + 2.0 * number for number in range(12)]
EXPORT_SECONDS = 26.0
REVERB_LENGTH_RAMP = ("Reverb Length", 0.50, 0.55, 20.0)  # parameter, from, to (normalised), over seconds
TAIL_WINDOWS = [(0.3, 0.6), (0.6, 0.9), (0.9, 1.2), (1.2, 1.5)]  # seconds after a click
TAIL_LEVEL_DB = 6.0
LONGEST_SILENCE = 0.005  # seconds of exact zeros on both channels that a tail may hold
# Ardour 7.3 aborts on a corrupted heap in its export's teardown in 1 of 10 to 1 of 4 headless exports on a busy
# machine, also of a track without any plug-in: enough attempts that a run never fails for it.
EXPORT_ATTEMPTS = 8

# Eight presets that differ from each other and from the state a new instance starts in.
EIGHT_PRESETS = ["Cathedral", "P.A. System, Airplane", "Room", "Hallway", "Party Downstairs",
                 "Haunted Cave", "Megaphone, Outdoor", "Neighbor's Radio"]


def free_display():
    """A display number with no X server, so that the plug-in's display connection fails at once."""
    for number in range(300, 400):
        if not os.path.exists(f"/tmp/.X{number}-lock") and not os.path.exists(f"/tmp/.X11-unix/X{number}"):
            return f":{number}"
    raise RuntimeError("no free display number")


class HostCrashed(RuntimeError):
    """A process of Ardour's ended on a signal."""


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
        export_presets = os.path.join(home, ".config", "ardour7", "export")
        os.makedirs(export_presets)
        with open(os.path.join(export_presets, "korvane-float.preset"), "w", encoding="utf-8") as file:
            file.write(EXPORT_PRESET)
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
            kind = HostCrashed if process.returncode < 0 else RuntimeError
            raise kind(f"{command[0]} exited with {process.returncode}:\n{output}")
        return output

    def run(self, action, *args, attempts=1):
        """Runs one action of the session script, again after a crash of Ardour's while attempts are left; gives
        {tag: [(value, name)]} of the printed values."""
        for attempt in range(1, attempts + 1):
            try:
                output = self.execute(["ardour7-lua", SESSION_SCRIPT, action, *args], self.env)
                break
            except HostCrashed as crash:
                if attempt == attempts:
                    raise
                print(f"note: the {action} action crashed ({str(crash).strip().splitlines()[-1]}); it runs again")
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


def write_clicks(path, times, seconds):
    """A stereo 16-bit WAV at the session's rate: silence with a click of four samples at each time."""
    samples = array.array("h", bytes(4 * int(seconds * SESSION_RATE)))
    for moment in times:
        start = 2 * int(moment * SESSION_RATE)
        samples[start:start + 8] = array.array("h", [16000] * 8)
    with wave.open(path, "wb") as file:
        file.setnchannels(2)
        file.setsampwidth(2)
        file.setframerate(SESSION_RATE)
        file.writeframes(samples.tobytes())
    return len(samples) // 2


def place_region(session, file_name, length):
    """Puts a file of the session's audio folder on its one track from the start, both channels, and makes it the
    session's range: an import, which Ardour 7's Lua cannot do, written into the saved session."""
    path = os.path.join(session, "daw.ardour")
    with open(path, encoding="utf-8") as file:
        text = file.read()
    first = int(re.search(r'<Session [^>]*id-counter="(\d+)"', text).group(1))
    text = re.sub(r'(<Session [^>]*id-counter=")\d+', lambda found: found.group(1) + str(first + 4), text, count=1)
    end = f"a{length * SUPERCLOCKS_PER_SECOND // SESSION_RATE}"
    sources = "".join(f'<Source name="{file_name}" type="audio" flags="" id="{first + channel}" channel="{channel}" '
                      f'origin="" gain="1"/>' for channel in range(2))
    region = (f'<Region name="{file_name}" start="a0" length="{end}@a0" position="a0" layering-index="0" '
              f'whole-file="0" id="{first + 2}" type="audio" channels="2" source-0="{first}" source-1="{first + 1}" '
              f'master-source-0="{first}" master-source-1="{first + 1}"/>')
    location = (f'<Location id="{first + 3}" name="session" start="a0" end="{end}" flags="IsSessionRange" '
                f'locked="0" cue="0"/>')
    for empty, content in (("<Sources/>", sources), ("<Locations/>", location)):
        if empty not in text:
            raise RuntimeError(f"the new session has no {empty}")
        text = text.replace(empty, empty[:-2] + ">" + content + "</" + empty[1:-2] + ">", 1)
    text, count = re.subn(r'(<Playlist [^>]*type="audio"[^>]*?)/>', lambda found: found.group(1) + ">" + region + "</Playlist>",
                          text, count=1)
    if count != 1:
        raise RuntimeError("the new session has no empty audio playlist")
    with open(path, "w", encoding="utf-8") as file:
        file.write(text)


def read_float_wav(path):
    """The channels of a WAV file of 32-bit float samples."""
    with open(path, "rb") as file:
        data = file.read()
    position, channels, samples = 12, 0, None
    while position + 8 <= len(data):
        chunk, size = data[position:position + 4], struct.unpack("<I", data[position + 4:position + 8])[0]
        body = data[position + 8:position + 8 + size]
        if chunk == b"fmt ":
            kind, channels, _, _, _, bits = struct.unpack("<HHIIHH", body[:16])
            if kind != 3 or bits != 32:
                raise RuntimeError(f"{path} is not 32-bit float (format {kind}, {bits} bits)")
        elif chunk == b"data":
            samples = array.array("f", body)
        position += 8 + size + (size & 1)
    if data[:4] != b"RIFF" or not channels or samples is None:
        raise RuntimeError(f"{path} is no WAV file")
    return [samples[channel::channels] for channel in range(channels)]


def level_db(channels, start, end):
    """The energy of all channels between two times, in dB; None for exact silence."""
    first, last = int(start * SESSION_RATE), int(end * SESSION_RATE)
    energy = sum(x * x for samples in channels for x in samples[first:last])
    return 10 * math.log10(energy) if energy > 0 else None


def longest_silence(channels, start, end):
    """The longest run of samples that are exactly zero on every channel between two times: (seconds, its start)."""
    longest, begins, run = 0, start, 0
    for index in range(int(start * SESSION_RATE), int(end * SESSION_RATE)):
        run = run + 1 if all(samples[index] == 0.0 for samples in channels) else 0
        if run > longest:
            longest, begins = run, index + 1 - run
    return longest / SESSION_RATE, begins / SESSION_RATE if longest else start


def tail_faults(export, click, reference=None):
    """What the export's tail of a click lacks: a window of TAIL_WINDOWS that is silent, or further than TAIL_LEVEL_DB
    from the reference export's level there; a run of exact zeros longer than LONGEST_SILENCE. Also its figures: each
    window's level (against the reference's) in dB and the longest run of zeros."""
    faults, levels = [], []
    for start, end in TAIL_WINDOWS:
        level = level_db(export, click + start, click + end)
        wanted = level_db(reference, click + start, click + end) if reference else None
        if level is None:
            levels.append("silent")
        elif wanted is None:
            levels.append(f"{level:.1f}")
        else:
            levels.append(f"{level - wanted:+.1f}")
        if level is None or (wanted is not None and abs(level - wanted) > TAIL_LEVEL_DB):
            faults.append(f"{start}-{end} s {levels[-1]}")
    silence, begins = longest_silence(export, click, click + TAIL_WINDOWS[-1][1])
    if silence > LONGEST_SILENCE:
        faults.append(f"exact zeros for {silence * 1000:.0f} ms from {begins - click:+.3f} s")
    return faults, " ".join(levels) + f" dB; longest exact zeros {silence * 1000:.1f} ms"


def case_automated_export(ardour, preset, ramp):
    """Ardour's own export of a track of clicks through the preset with a gentle automated ramp of one parameter:
    every click's tail sounds as in the same export without automation, within TAIL_LEVEL_DB and without silence."""
    failures = []
    session = ardour.session("session")
    name, start, end, seconds = ramp
    ardour.run("automate", session, preset, name, str(start), str(end), str(seconds))
    audio = os.path.join(session, "interchange", os.path.basename(session), "audiofiles")
    place_region(session, "clicks.wav", write_clicks(os.path.join(audio, "clicks.wav"), CLICK_TIMES, EXPORT_SECONDS))
    ardour.run("export", session, "static", attempts=EXPORT_ATTEMPTS)
    ardour.run("export", session, "automated", name, attempts=EXPORT_ATTEMPTS)
    static, automated = (read_float_wav(os.path.join(session, "export", f"{file}.wav")) for file in ("static", "automated"))
    report(failures, f"the automation of {name} plays", [] if static != automated else ["both exports are the same"], 1)
    rings, follows = [], []
    print(f"Each click's tail ({preset}, {name} {start} -> {end} over {seconds:g} s): the automated export against "
          f"the static one in windows of {', '.join(f'{a}-{b}' for a, b in TAIL_WINDOWS)} s after the click")
    for number, click in enumerate(CLICK_TIMES, 1):
        for export, reference, found in ((static, None, rings), (automated, static, follows)):
            faults, figures = tail_faults(export, click, reference)
            if faults:
                found.append(f"click {number} at {click:g} s: " + "; ".join(faults))
        print(f"  click {number:2} at {click:4.1f} s: {figures}")
    report(failures, "the static export rings on after every click", rings, len(CLICK_TIMES))
    report(failures, f"every tail of the automated export stays within {TAIL_LEVEL_DB:g} dB of the static one, "
                     f"without {LONGEST_SILENCE * 1000:g} ms of silence", follows, len(CLICK_TIMES))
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
    "export-reverb-length-ramp": lambda ardour: case_automated_export(ardour, "Cathedral", REVERB_LENGTH_RAMP),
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
