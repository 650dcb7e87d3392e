#!/usr/bin/env python3
"""Folder-level include graph of source/ and its cycles.

Each folder under source/ that holds code is a node (source/dsp/clean and
source/dsp are two nodes). An #include "..." from a file in folder A of a file
in folder B (A != B) is an edge A -> B. Includes are resolved against the
including file's folder first, then against source/, as the compiler does;
framework and system headers are not in source/ and are ignored.

Prints the edges with their include counts, then every cycle: the strongly
connected groups of folders, each simple cycle in them, and the includes that
make up each edge of a cycle.

With --allow FILE, the includes that FILE lists (lines "includer -> included",
paths relative to source/, the includer may be a glob such as "*") are set
aside: they are printed apart, and the cycles are computed without them.

    python3 tools/include-graph/include_graph.py                # whole report
    python3 tools/include-graph/include_graph.py --cycles       # cycles only
    python3 tools/include-graph/include_graph.py --cycles \
        --allow tools/include-graph/allowed-includes.txt --check  # exit 1 on a cycle left
"""

import argparse
import collections
import fnmatch
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".inl"}


def source_files(root):
    return sorted(p for p in root.rglob("*") if p.is_file() and p.suffix in SUFFIXES)


def resolve(root, includer, name):
    for base in (includer.parent, root):
        candidate = (base / name).resolve()
        if candidate.is_file() and root in candidate.parents:
            return candidate
    return None


def folder_of(root, path):
    return path.parent.relative_to(root).as_posix() or "."


def read_allowed(path):
    """(includer glob, included path) pairs from an allow file; '#' starts a comment."""
    pairs = []
    for raw in pathlib.Path(path).read_text(encoding="utf-8").splitlines():
        line = raw.split("#", 1)[0].strip()
        if line:
            includer, included = (part.strip() for part in line.split("->"))
            pairs.append((includer, included))
    return pairs


def is_allowed(allowed, includer, included):
    return any(fnmatch.fnmatch(includer, a) and included == b for a, b in allowed)


def include_edges(root, allowed=()):
    """Maps (from folder, to folder) to the list of 'file -> included' lines,
    and the allowed includes to a second such map."""
    edges = collections.defaultdict(list)
    set_aside = collections.defaultdict(list)
    for path in source_files(root):
        text = path.read_text(encoding="utf-8", errors="replace")
        for name in INCLUDE.findall(text):
            target = resolve(root, path, name)
            if target is None:
                continue
            a, b = folder_of(root, path), folder_of(root, target)
            if a == b:
                continue
            includer, included = path.relative_to(root).as_posix(), target.relative_to(root).as_posix()
            into = set_aside if is_allowed(allowed, includer, included) else edges
            into[(a, b)].append(f"{includer} -> {included}")
    return edges, set_aside


def strongly_connected(nodes, succ):
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in succ[v]:
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                group.append(w)
                if w == v:
                    break
            groups.append(sorted(group))

    for v in sorted(nodes):
        if v not in index:
            visit(v)
    return [g for g in groups if len(g) > 1]


def simple_cycles(group, succ, limit=200):
    """Simple cycles inside one group, each started at its smallest folder."""
    members, cycles = set(group), []
    for start in sorted(group):
        def walk(node, path):
            for nxt in sorted(succ[node]):
                if len(cycles) >= limit or nxt not in members or nxt < start:
                    continue
                if nxt == start:
                    cycles.append(path + [start])
                elif nxt not in path:
                    walk(nxt, path + [nxt])
        walk(start, [start])
    return cycles


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=str(pathlib.Path(__file__).resolve().parents[2] / "source"))
    parser.add_argument("--cycles", action="store_true", help="print only the cycles")
    parser.add_argument("--allow", help="file of allowed includes, set aside before looking for cycles")
    parser.add_argument("--check", action="store_true", help="exit with 1 when there is a cycle")
    args = parser.parse_args()

    root = pathlib.Path(args.root).resolve()
    edges, set_aside = include_edges(root, read_allowed(args.allow) if args.allow else ())
    succ = collections.defaultdict(set)
    nodes = {folder_of(root, p) for p in source_files(root)}
    for a, b in edges:
        succ[a].add(b)

    if not args.cycles:
        print(f"Folder include graph of {root.name}/ (includes per edge)")
        for a in sorted(nodes):
            targets = ", ".join(f"{b} ({len(edges[(a, b)])})" for b in sorted(succ[a]))
            print(f"  {a} -> {targets or '-'}")
        print()

    if args.allow:
        print(f"Allowed includes, set aside ({args.allow}):")
        for (a, b), lines in sorted(set_aside.items()):
            print(f"  {a} -> {b}:")
            for line in lines:
                print(f"      {line}")
        print()

    groups = strongly_connected(nodes, succ)
    if not groups:
        print("No cycles between folders.")
        return 0

    print(f"Cycles: {len(groups)} group(s) of folders that reach each other")
    for group in groups:
        print(f"  group: {', '.join(group)}")
        cycles = simple_cycles(group, succ)
        for cycle in cycles:
            print(f"    cycle: {' -> '.join(cycle)}")
        cycle_edges = sorted({(c[i], c[i + 1]) for c in cycles for i in range(len(c) - 1)})
        for a, b in cycle_edges:
            print(f"    {a} -> {b}:")
            for line in edges[(a, b)]:
                print(f"      {line}")
    return 1 if args.check else 0


if __name__ == "__main__":
    sys.exit(main())
