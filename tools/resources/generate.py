#!/usr/bin/env python3
"""Generates the embedded resource set into resources/ (or checks it).

Every generator module exposes generate(out_dir) and writes its files into
out_dir. Outputs are deterministic: --check regenerates into a temporary
folder and reports every file that differs from the committed set, then measures
the committed impulse responses against their targets.
"""
import argparse
import filecmp
import importlib
import pathlib
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent
RESOURCES = ROOT / "resources"
EXPECTED_COUNT = 208

MODULES = ["catalogue_lists", "factory_presets", "trims", "responses", "artwork", "fonts"]


def run_generators(out_dir, only):
    sys.path.insert(0, str(HERE))
    for name in MODULES:
        if only and name not in only:
            continue
        module = importlib.import_module(name)
        module.generate(out_dir)


def compare(generated, committed, only):
    problems = []
    gen = {p.name for p in generated.iterdir() if p.is_file()}
    com = {p.name for p in committed.iterdir() if p.is_file()}
    for name in sorted(gen - com):
        problems.append(f"missing from resources/: {name}")
    if not only:
        for name in sorted(com - gen):
            problems.append(f"not generated: {name}")
    for name in sorted(gen & com):
        if not filecmp.cmp(generated / name, committed / name, shallow=False):
            problems.append(f"differs: {name}")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--check", action="store_true", help="regenerate into a temporary folder and compare")
    parser.add_argument("--only", nargs="*", choices=MODULES, help="run only these generators")
    parser.add_argument("--out", type=pathlib.Path, help="write here instead of resources/")
    args = parser.parse_args()

    if args.check:
        with tempfile.TemporaryDirectory() as tmp:
            run_generators(pathlib.Path(tmp), args.only)
            problems = compare(pathlib.Path(tmp), RESOURCES, args.only)
        count = sum(1 for p in RESOURCES.iterdir() if p.is_file())
        if not args.only and count != EXPECTED_COUNT:
            problems.append(f"resources/ holds {count} files, expected {EXPECTED_COUNT}")
        if not args.only or "responses" in args.only:
            measured = subprocess.run([sys.executable, str(HERE / "measure_responses.py"), str(RESOURCES)])
            if measured.returncode == 1:
                problems.append("the impulse responses have hard faults (see the measurement above)")
            elif measured.returncode != 0:
                problems.append("the impulse responses miss targets (see the measurement above)")
        for line in problems:
            print(line)
        print("resources: no difference" if not problems else f"resources: {len(problems)} problem(s)")
        return 1 if problems else 0

    out = args.out or RESOURCES
    out.mkdir(parents=True, exist_ok=True)
    run_generators(out, args.only)
    return 0


if __name__ == "__main__":
    sys.exit(main())
