#!/usr/bin/env python3
"""Lists names that two source files of one build target each keep to
themselves (anonymous namespaces, file-scope statics).

The build compiles a target's files in batches (one translation unit per batch,
cmake/Options.cmake), and which files share a batch changes as files come and
go: two files that both define a file-local `twoPi` or `clamp01` compile alone
but clash as soon as they land in one batch. This finds such pairs across the
whole target, whatever the batches are today.

    python3 tools/unity-names/find_clashes.py      # from the repository root

Prints one line per clash and exits 1 if there is any. Test files are exempt:
each keeps its helpers in a namespace named after the file.
"""
import os
import re
import sys

# Target name -> (folders, excluded path prefixes); mirrors cmake/*.cmake.
TARGETS = {
    "kd_core": (["source"], ["source/gui/", "source/plugin/", "source/dsp/core/",
                             "source/analysis/BreathForestTables.cpp"]),
    "kd_gui": (["source/gui"], []),
    "kd-host": (["tools/kd-host"], []),
    "kd_bench": (["bench"], ["bench/render/"]),
}

DECLARATION = re.compile(
    r"^(?:template\s*<[^>]*>\s*)?(?:(?:static|inline|constexpr|const|extern|alignas\s*\([^)]*\)|\[\[[^\]]*\]\])\s+)*"
    r"(?:(?:struct|class|union|enum(?:\s+class)?)\s+(?P<type>\w+)"
    r"|using\s+(?P<alias>\w+)\s*="
    r"|(?P<declarator>[^=({;\[]*?\b(?P<name>\w+)\s*(?:\(|=|\{|\[|;)))")
# Parameter lists of two functions of one name: overloads do not clash.
def parameter_types(declaration):
    inner = declaration.split("(", 1)[1] if "(" in declaration else ""
    depth, params, current = 0, [], ""
    for ch in inner:
        if ch in "<([":
            depth += 1
        elif ch in ">)]":
            if depth == 0 and ch == ")":
                break
            depth -= 1
        if ch == "," and depth == 0:
            params.append(current)
            current = ""
        else:
            current += ch
    params.append(current)
    types = []
    for param in params:
        param = param.split("=")[0].strip()
        param = re.sub(r"\b\w+\s*$", "", param).strip() if re.search(r"[\w>&*]\s+\w+\s*$", param) else param
        types.append(re.sub(r"\s+", "", param).replace("int32_t", "int").replace("int64_t", "long"))
    return ",".join(t for t in types if t)


NOT_NAMES = {"operator", "namespace", "return", "if", "for", "while", "switch", "case", "default", "public", "private"}


def strip_literals(line):
    """The line without its comment, string and character literals."""
    line = re.sub(r'"(?:\\.|[^"\\])*"', '""', line)
    line = re.sub(r"'(?:\\.|[^'\\])'", "''", line)
    return line.split("//")[0]


def file_local_names(path):
    """Names declared at file scope with internal linkage in one file."""
    names = set()
    depth = 0              # brace depth
    scopes = []            # (depth inside the namespace, anonymous?) of open namespaces
    in_comment = False
    pending_namespace = None
    for raw in open(path, encoding="utf-8", errors="replace").read().split("\n"):
        line = raw
        if in_comment:
            if "*/" not in line:
                continue
            line = line.split("*/", 1)[1]
            in_comment = False
        if "/*" in line and "*/" not in line.split("/*", 1)[1]:
            in_comment = True
            line = line.split("/*", 1)[0]
        code = strip_literals(line)
        namespace_scope = depth == (scopes[-1][0] if scopes else 0)
        anonymous = any(a for _, a in scopes)
        opener = re.match(r"^\s*namespace\s*(\w*)\s*(\{)?\s*$", code)
        if opener and namespace_scope:
            pending_namespace = opener.group(1) == ""
            if opener.group(2):
                depth += 1
                scopes.append((depth, pending_namespace))
                pending_namespace = None
            continue
        if pending_namespace is not None and code.strip() == "{":
            depth += 1
            scopes.append((depth, pending_namespace))
            pending_namespace = None
            continue
        if namespace_scope and code and not code[0].isspace() and not code.startswith(("#", "{", "}", "*")):
            local = anonymous or code.startswith("static ")
            skip = re.match(r"^using\s+(namespace\s+)?[\w:]+\s*;", code) or re.match(r"^[A-Z_]+\s*\(", code)
            match = DECLARATION.match(code) if local and not skip else None
            if match:
                name = match.group("type") or match.group("alias") or match.group("name")
                if name and name not in NOT_NAMES and not name[0].isdigit():
                    if match.group("alias"):
                        shape = "alias " + re.sub(r"\s+", "", code.split("=", 1)[1])
                    elif match.group("declarator") and match.group("declarator").rstrip().endswith("("):
                        shape = "function " + parameter_types(code[match.start("name"):])
                    else:
                        shape = "object"
                    names.add((name, shape))
        for ch in code:
            if ch == "{":
                depth += 1
            elif ch == "}":
                if scopes and depth == scopes[-1][0]:
                    scopes.pop()
                depth -= 1
    return names


def sources(folders, excluded):
    for folder in folders:
        for root, _, files in os.walk(folder):
            for f in sorted(files):
                path = os.path.join(root, f).replace(os.sep, "/")
                if path.endswith(".cpp") and not any(path.startswith(e) for e in excluded):
                    yield path


def main():
    clashes = 0
    for target, (folders, excluded) in TARGETS.items():
        owners = {}
        for path in sources(folders, excluded):
            for name, shape in file_local_names(path):
                owners.setdefault(name, []).append((path, shape))
        for name, found in sorted(owners.items()):
            # Two of one name clash unless both are functions with different
            # parameters (overloads) or both alias one type.
            clashing = set()
            for i, (path_a, shape_a) in enumerate(found):
                for path_b, shape_b in found[i + 1:]:
                    if path_a == path_b:
                        continue
                    overloads = shape_a.startswith("function") and shape_b.startswith("function") and shape_a != shape_b
                    same_alias = shape_a.startswith("alias") and shape_a == shape_b
                    if not overloads and not same_alias:
                        clashing.update((path_a, path_b))
            if clashing:
                clashes += 1
                print(f"{target}: {name}: {', '.join(sorted(clashing))}")
    return 1 if clashes else 0


if __name__ == "__main__":
    sys.exit(main())
