#!/usr/bin/env python3
"""Runs every lander-sim command that writes JSON and validates what it
wrote against the schemas in sim/schemas (draft 2020-12), and checks that a
broken output is refused, so the schemas are not vacuous.

Usage: validate_outputs.py LANDER_SIM PILOT CRASHING_PLUGIN SCHEMA_DIR WORK_DIR
Exit 77 (skipped) when the jsonschema module is missing, unless CI=true.
"""
import copy
import json
import os
import pathlib
import subprocess
import sys

try:
    import jsonschema
    from jsonschema import Draft202012Validator
except ImportError:
    print("validate_outputs: python3-jsonschema is not installed (scripts/install-deps.sh)")
    sys.exit(1 if os.environ.get("CI") == "true" else 77)

sim, pilot, crashing, schema_dir, work = sys.argv[1:6]
work = pathlib.Path(work)
work.mkdir(parents=True, exist_ok=True)
schemas = {}
for path in sorted(pathlib.Path(schema_dir).glob("*.schema.json")):
    schema = json.loads(path.read_text())
    Draft202012Validator.check_schema(schema)
    schemas[path.name.split(".")[0]] = schema


def validator(name):
    schema = schemas[name]
    try:  # jsonschema 4.18 and later
        from referencing import Registry, Resource
        registry = Registry().with_resources(
            [(s["$id"], Resource.from_contents(s)) for s in schemas.values()])
        return Draft202012Validator(schema, registry=registry)
    except ImportError:  # Debian bookworm's 4.10
        resolver = jsonschema.RefResolver.from_schema(
            schema, store={s["$id"]: s for s in schemas.values()})
        return Draft202012Validator(schema, resolver=resolver)


failures = []


def check(name, document, what):
    errors = sorted(validator(name).iter_errors(document), key=lambda e: list(e.path))
    for e in errors[:3]:
        failures.append(f"{what}: {name}: at {list(e.path)}: {e.message[:300]}")
    return not errors


def run(*args, expect=(0,)):
    r = subprocess.run([sim, *args], capture_output=True, text=True)
    if r.returncode not in expect:
        sys.exit(f"validate_outputs: lander-sim {' '.join(args)} exited {r.returncode}:\n{r.stderr}")
    return r.stdout


def lines(path):
    return [json.loads(l) for l in pathlib.Path(path).read_text().splitlines() if l.strip()]


for args in (["--scenario", "cave"], ["--scenario", "default"],
             ["--seed", "5", "--generator", "hard"], ["--seed", "9"]):
    check("scenario", json.loads(run("--print-scenario", *args)), "print-scenario " + " ".join(args))

report = work / "flight.json"
run("--plugin", pilot, "--scenario", "flat", "--json", str(report))
check("flight-report", json.loads(report.read_text()), "one flight")

records, summary = work / "r.jsonl", work / "s.json"
for f in (records, summary):
    f.unlink(missing_ok=True)
run("batch", "--plugin", pilot, "--seeds", "1..4", "--generator", "hard", "--scenarios", "flat",
    "--time-limit", "20", "-j", "2", "--by", "kind", "--jsonl", str(records), "--json", str(summary))
for r in lines(records):
    check("record", r, "batch record " + r["job"])
check("summary", json.loads(summary.read_text()), "batch summary")

errors = work / "e.jsonl"
errors.unlink(missing_ok=True)
run("batch", "--plugin", crashing, "--scenarios", "flat", "--time-limit", "20", "-j", "1",
    "--jsonl", str(errors), expect=(1,))
for r in lines(errors):
    if "error" not in r:
        failures.append("the crashing plug-in's batch wrote no error record")
    check("record", r, "error record " + r["job"])

merged = work / "m.json"
run("summarize", str(records), str(errors), "--by", "generator", "--json", str(merged))
check("summary", json.loads(merged.read_text()), "summarize")

comparison, pairs = work / "c.json", work / "p.jsonl"
pairs.unlink(missing_ok=True)
run("compare", "--plugin", pilot, "--plugin", pilot, "--seeds", "1..3", "--generator", "hard",
    "--time-limit", "10", "-j", "2", "--by", "kind", "--json", str(comparison),
    "--jsonl", str(pairs))
check("comparison", json.loads(comparison.read_text()), "compare")
for p in lines(pairs):
    check("pair-record", p, "paired record " + p["job"])
paired = work / "pc.json"
run("compare", "--records", str(records), str(records), "--json", str(paired))
check("comparison", json.loads(paired.read_text()), "compare --records")
merged_pairs = work / "mp.json"
run("summarize", str(pairs), "--json", str(merged_pairs))
check("comparison", json.loads(merged_pairs.read_text()), "summarize of paired records")

# Broken outputs must be refused: each schema catches a missing or wrong field.
flight = json.loads(report.read_text())
broken = [
    ("flight-report", {k: v for k, v in flight.items() if k != "outcome"}, "no outcome"),
    ("flight-report", dict(flight, failure="bounced"), "unknown failure cause"),
    ("flight-report", dict(flight, scenario_sha256="ABC"), "bad scenario hash"),
    ("record", flight, "a report without job and key"),
    ("summary", {"summary": dict(json.loads(summary.read_text())["summary"], landing_rate=1.5)},
     "a rate above 1"),
    ("scenario", {"ground": [[0, 0]], "pad": {"x0": 0, "x1": 1, "y": 0}, "start": {"x": 0}},
     "a start without y"),
]
for name, document, what in broken:
    if validator(name).is_valid(document):
        failures.append(f"{name} accepts a broken document: {what}")

for f in failures:
    print("validate_outputs:", f)
sys.exit(1 if failures else 0)
