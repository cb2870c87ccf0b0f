#!/usr/bin/env python3
"""Turns the benchmark suite's JSON into the tables of docs/performance.md.

Usage: bench_table.py RESULTS.json DOCUMENT.md [COMMAND]

Everything between the document's two generated-section markers is replaced;
the rest of the document is left as it is. Benchmarks are named
<path>/<case...>/<implementation> (ours, floor or peer); each figure is the
median over the run's repetitions. Benchmarks timed on the wall clock (their
names end in real_time or manual_time: the HTTP exchanges and unload) use
real time, the others the benchmark thread's CPU time.
"""

import json
import os
import re
import sys

BEGIN = "<!-- bench_table.py: begin -->"
END = "<!-- bench_table.py: end -->"

IMPLEMENTATIONS = ("ours", "floor", "peer")

# Per path: the ratio each case must meet, as (case test, against, limit).
TIME_TARGETS = {
    "pickup": lambda case: [("floor", 1.1 if case[0] in ("miss", "hit_16B") else 1.2)],
    "send_query": lambda case: [("floor", 1.3)] if case[1] in ("0_results", "100000_results") or case[0] == "past_full_queue" else [],
    "purge": lambda case: [("floor", 1.2)],
    "filing": lambda case: [("floor", 1.5)],
    "http_get": lambda case: [("floor", 1.1), ("peer", 0.9)],
}
UNLOAD_IDLE_LIMIT_MS = 2.0
UNLOAD_LIMIT_MS = 750.0  # the unload's own bound, met with both tables at their bounds
WORKER_PEAK_LIMIT = 1.1  # of the body
PICKUP_PEAK_LIMIT = 3.0  # of the body
# Below this body size the worker's peak is its first block of storage and
# whole pages, not a share of the body: no ratio target applies.
PEAK_TARGET_FROM_BYTES = 1024 * 1024
RECORD_OVERHEAD_LIMIT = 100  # bytes over the payload

TIME_SCALE = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def parse_name(run_name):
    parts = [p for p in run_name.split("/") if ":" not in p and p not in ("real_time", "manual_time")]
    return parts[0], tuple(parts[1:-1]), parts[-1]


def load(results_path):
    with open(results_path) as results_file:
        results = json.load(results_file)
    figures = {}  # (path, case, implementation) -> {median, q1, q3, counters}
    for run in results["benchmarks"]:
        if run.get("error_occurred"):
            path, case, implementation = parse_name(run["run_name"])
            figures[(path, case, implementation)] = {"error": run.get("error_message", "failed"),
                                                     "order": run.get("family_index", 0)}
            continue
        kind = run.get("aggregate_name") if run["run_type"] == "aggregate" else "single"
        if kind not in ("median", "q1", "q3", "single"):
            continue
        path, case, implementation = parse_name(run["run_name"])
        entry = figures.setdefault((path, case, implementation), {"counters": {}})
        entry["order"] = run.get("family_index", 0)
        if "error" in entry:
            continue
        wall = run["run_name"].endswith(("real_time", "manual_time"))
        nanoseconds = (run["real_time"] if wall else run["cpu_time"]) * TIME_SCALE[run["time_unit"]]
        if kind in ("q1", "q3"):
            entry[kind] = nanoseconds
            continue
        counters = {k: v for k, v in run.items() if isinstance(v, (int, float)) and k not in (
            "family_index", "per_family_instance_index", "repetitions", "repetition_index",
            "threads", "iterations", "real_time", "cpu_time")}
        batch = counters.get("batch", 1) or 1
        entry["median"] = nanoseconds / batch
        entry["counters"] = counters
    return results["context"], figures


def format_time(nanoseconds):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("µs", 1e3)):
        if nanoseconds >= scale:
            return f"{nanoseconds / scale:.3g} {unit}"
    return f"{nanoseconds:.3g} ns"


def format_bytes(count):
    for unit, scale in (("MiB", 1 << 20), ("KiB", 1 << 10)):
        if count >= scale:
            return f"{count / scale:.3g} {unit}"
    return f"{count:.4g} B"


def time_cell(entry):
    if entry is None:
        return "—"
    if "error" in entry:
        return "failed: " + entry["error"]
    cell = format_time(entry["median"])
    if "q1" in entry and "q3" in entry and entry["median"] > 0:
        batch = entry["counters"].get("batch", 1) or 1
        spread = (entry["q3"] - entry["q1"]) / batch / 2 / entry["median"]
        cell += f" ±{spread * 100:.0f}%"
    return cell


def ratio(figures, key, against):
    ours = figures.get(key + ("ours",))
    other = figures.get(key + (against,))
    if not ours or not other or "median" not in ours or "median" not in other:
        return None
    return ours["median"] / other["median"]


def verdict(checks):
    if not checks:
        return "—"
    return "met" if all(checks) else "**missed**"


def case_label(case):
    return ", ".join(part.replace("_", " ") for part in case)


# Cases in the order the suite registers them.
def ordered_cases(figures, path):
    order = {}
    for (figure_path, case, _), entry in figures.items():
        if figure_path == path:
            order[case] = min(order.get(case, entry.get("order", 0)), entry.get("order", 0))
    return sorted(order, key=order.get)


# Ratios are judged as the table shows them, to two decimals.
def within(measured, limit):
    return measured is not None and round(measured, 2) <= limit


def timing_table(figures):
    lines = [
        "| path | case | ours | floor | peer (libcurl) | ours ÷ floor | ours ÷ peer | target | |",
        "|---|---|---|---|---|---|---|---|---|",
    ]
    for path in ("pickup", "purge", "send_query", "filing", "http_get"):
        for case in ordered_cases(figures, path):
            key = (path, case)
            floor_ratio = ratio(figures, key, "floor")
            peer_ratio = ratio(figures, key, "peer")
            targets = TIME_TARGETS[path](case)
            checks = []
            for against, limit in targets:
                measured = floor_ratio if against == "floor" else peer_ratio
                checks.append(within(measured, limit))
            target_text = ", ".join(f"≤ {limit}× {against}" for against, limit in targets) or "—"
            lines.append("| {} | {} | {} | {} | {} | {} | {} | {} | {} |".format(
                path, case_label(case), time_cell(figures.get(key + ("ours",))),
                time_cell(figures.get(key + ("floor",))), time_cell(figures.get(key + ("peer",))),
                f"{floor_ratio:.2f}" if floor_ratio is not None else "—",
                f"{peer_ratio:.2f}" if peer_ratio is not None else "—", target_text,
                verdict(checks)))
    for case in ordered_cases(figures, "unload"):
        entry = figures.get(("unload", case, "ours"))
        checks = []
        target_text = "—"
        if case == ("idle",):
            target_text = f"< {UNLOAD_IDLE_LIMIT_MS:g} ms"
            checks.append(entry is not None and entry.get("median", float("inf")) < UNLOAD_IDLE_LIMIT_MS * 1e6)
        elif case == ("tables_at_bounds",):
            target_text = f"< {UNLOAD_LIMIT_MS:g} ms"
            checks.append(entry is not None and entry.get("median", float("inf")) < UNLOAD_LIMIT_MS * 1e6)
        lines.append(f"| unload | {case_label(case)} | {time_cell(entry)} | — | — | — | — | {target_text} | {verdict(checks)} |")
    return lines


def counter(figures, key, name):
    entry = figures.get(key)
    if not entry or "counters" not in entry:
        return None
    return entry["counters"].get(name)


def bytes_cell(value):
    return format_bytes(value) if value is not None else "—"


def memory_tables(figures):
    lines = [
        "Peak memory of one exchange (growth of the resident high-water mark, in a process of its own):",
        "",
        "| body | ours: exchange | ours: filed | ours: through pickup | floor | peer (libcurl) | ours ÷ body | through pickup ÷ body | target | |",
        "|---|---|---|---|---|---|---|---|---|---|",
    ]
    for case in ordered_cases(figures, "http_memory"):
        key = ("http_memory", case)
        body = counter(figures, key + ("ours",), "body_bytes")
        exchange = counter(figures, key + ("ours",), "exchange_peak_bytes")
        filed = counter(figures, key + ("ours",), "filed_peak_bytes")
        picked_up = counter(figures, key + ("ours",), "pickup_peak_bytes")
        worker = max(v for v in (exchange, filed) if v is not None) if exchange is not None else None
        worker_ratio = worker / body if worker is not None and body else None
        pickup_ratio = picked_up / body if picked_up is not None and body else None
        checks = []
        target_text = f"≤ {WORKER_PEAK_LIMIT}× body; ≤ {PICKUP_PEAK_LIMIT:g}× through pickup"
        if body is not None and body >= PEAK_TARGET_FROM_BYTES:
            checks = [within(worker_ratio, WORKER_PEAK_LIMIT), within(pickup_ratio, PICKUP_PEAK_LIMIT)]
        else:
            target_text = "— (whole pages and a first 16 KiB block)"
        lines.append("| {} | {} | {} | {} | {} | {} | {} | {} | {} | {} |".format(
            case_label(case), bytes_cell(exchange), bytes_cell(filed), bytes_cell(picked_up),
            bytes_cell(counter(figures, key + ("floor",), "exchange_peak_bytes")),
            bytes_cell(counter(figures, key + ("peer",), "exchange_peak_bytes")),
            f"{worker_ratio:.2f}" if worker_ratio is not None else "—",
            f"{pickup_ratio:.2f}" if pickup_ratio is not None else "—",
            target_text, verdict(checks)))
    lines += [
        "",
        "Memory per filed record (100 000 records in one table):",
        "",
        "| payload | ours: asked of the allocator | ours: heap in use | floor: heap in use | ours asked − payload | target | |",
        "|---|---|---|---|---|---|---|",
    ]
    for case in ordered_cases(figures, "record_memory"):
        key = ("record_memory", case)
        payload = counter(figures, key + ("ours",), "payload_bytes")
        asked = counter(figures, key + ("ours",), "asked_per_record")
        over = asked - payload if asked is not None and payload is not None else None
        checks = [over is not None and over <= RECORD_OVERHEAD_LIMIT]
        lines.append("| {} | {} | {} | {} | {} | ≤ payload + {} B | {} |".format(
            case_label(case), f"{asked:.1f} B" if asked is not None else "—",
            f"{counter(figures, key + ('ours',), 'heap_per_record'):.1f} B"
            if counter(figures, key + ("ours",), "heap_per_record") is not None else "—",
            f"{counter(figures, key + ('floor',), 'heap_per_record'):.1f} B"
            if counter(figures, key + ("floor",), "heap_per_record") is not None else "—",
            f"{over:.1f} B" if over is not None else "—", RECORD_OVERHEAD_LIMIT, verdict(checks)))
    return lines


def read_first(path, pattern):
    try:
        with open(path) as source:
            for line in source:
                match = re.match(pattern, line)
                if match:
                    return match.group(1).strip()
    except OSError:
        pass
    return "unknown"


def machine_lines(context, command):
    cores = os.cpu_count()
    model = read_first("/proc/cpuinfo", r"model name\s*:\s*(.*)")
    memory_kib = read_first("/proc/meminfo", r"MemTotal:\s*(\d+)")
    memory = f"{int(memory_kib) / (1 << 20):.1f} GiB" if memory_kib.isdigit() else "unknown"
    load = context.get("load_avg", [])
    lines = [
        f"- Machine: {cores} cores (`nproc`), {model} (/proc/cpuinfo), {memory} of memory; "
        f"benchmark library built as {context.get('library_build_type', 'unknown')}.",
        f"- Run: {context.get('date', 'unknown')}, `{command}`.",
    ]
    if load:
        busy = load[0] >= 0.5 * cores
        lines.append("- Load average when the run began: " + ", ".join(f"{x:.2f}" for x in load) +
                     (f" on {cores} cores: **a loaded machine**, so single figures move by tens of per cent "
                      "from run to run; the medians and their ratios are steadier." if busy else "."))
    lines.append("- Each time is the median over the run's repetitions; ± is half the range of the "
                 "middle half of the repetitions, as a share of the median. Pickups are per pickup.")
    return lines


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    results_path, document_path = sys.argv[1], sys.argv[2]
    command = sys.argv[3] if len(sys.argv) > 3 else "make bench"
    context, figures = load(results_path)
    generated = [BEGIN, ""] + machine_lines(context, command) + [""] + timing_table(figures) + [""] + \
        memory_tables(figures) + ["", END]
    try:
        with open(document_path) as document_file:
            document = document_file.read()
    except FileNotFoundError:
        document = f"# Performance\n\n{BEGIN}\n{END}\n"
    if BEGIN not in document or END not in document:
        document = document.rstrip("\n") + f"\n\n{BEGIN}\n{END}\n"
    os.makedirs(os.path.dirname(document_path) or ".", exist_ok=True)
    head, rest = document.split(BEGIN, 1)
    _, tail = rest.split(END, 1)
    with open(document_path, "w") as document_file:
        document_file.write(head + "\n".join(generated) + tail)


if __name__ == "__main__":
    main()
