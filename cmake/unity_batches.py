#!/usr/bin/env python3
"""Packs the sources of each subfolder into unity batches whose files declare no name twice.

Usage: unity_batches.py ROOT BATCH_SIZE LIST OUT
LIST holds "path target" lines (path relative to ROOT); OUT gets "path group" lines.

A unity batch is one translation unit, so two of its files must not both declare the same name at
namespace scope (helpers of anonymous namespaces, statics, constants, local classes, macros). The
names are read with a light scan of each file (comments and literals dropped, braces followed);
files are taken in sorted order and each goes into the first batch of its subfolder that is not
full and shares none of its names. The files that find no batch-mate in their subfolder (the only
file there, or a clash with every batch) are packed the same way a second time, across the
subfolders of their target. A file that defines a macro before its first include, or
anything the scan cannot follow, stays on its own. Whatever the scan misses fails to compile
inside Unity/unity_*.cxx; ORVIK_UNITY_SKIP in CMakeLists.txt then keeps that file on its own.
"""
import os
import re
import sys

IDENT = re.compile(r"[A-Za-z_]\w*")
SKIP_HEADS = ("TEST", "TEST_F", "TEST_P", "TYPED_TEST", "TYPED_TEST_SUITE", "INSTANTIATE_TEST_SUITE_P",
              "REGISTER_TYPED_TEST_SUITE_P", "TYPED_TEST_P", "Q_DECLARE_METATYPE", "Q_DECLARE_FLAGS",
              "Q_DECLARE_OPERATORS_FOR_FLAGS", "static_assert", "extern", "friend", "return")
KEYWORDS = {"const", "constexpr", "static", "inline", "volatile", "unsigned", "signed", "long", "short",
            "int", "char", "bool", "void", "double", "float", "auto", "thread_local", "mutable",
            "struct", "class", "enum", "union", "typename", "template", "operator", "noexcept",
            "override", "final", "explicit", "virtual", "consteval", "constinit", "decltype", "sizeof",
            "alignas", "namespace", "using", "typedef", "std", "public", "private", "protected"}


LEXEMES = re.compile(r"""//[^\n]*|/\*.*?\*/|\bR"([^(\s]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*'""", re.S)


FORWARD = re.compile(r"(class|struct|union|enum(\s+class)?)\s+\w+$")
NAMESPACE = re.compile(r'(^|\s)(namespace(\s+[\w:]+)?|extern\s+""\s*)$')


def strip_code(text):
    """The text without comments, string and character literals (kept as empty quotes), lines kept."""
    def blank(m):
        seg = m.group(0)
        keep = "" if seg.startswith("/") else '""'
        return keep + "\n" * seg.count("\n")
    return LEXEMES.sub(blank, text)


def declared_name(stmt):
    """The name a namespace-scope declaration introduces, or None (member definitions, uses)."""
    stmt = stmt.strip()
    if not stmt or stmt.startswith("#"):
        return None
    while stmt.startswith("template"):
        depth, k = 0, len("template")
        while k < len(stmt):
            if stmt[k] == "<":
                depth += 1
            elif stmt[k] == ">":
                depth -= 1
                if depth == 0:
                    break
            k += 1
        stmt = stmt[k + 1:].strip()
    head = IDENT.match(stmt)
    if not head or head.group(0) in SKIP_HEADS or stmt.startswith("using namespace"):
        return None
    m = re.match(r"using\s+(\w+)\s*=", stmt)
    if m:
        return m.group(1)
    m = re.match(r"(?:typedef\b.*?)(\w+)\s*(?:\[.*)?$", stmt, re.S)
    if stmt.startswith("typedef") and m:
        return m.group(1)
    m = re.match(r"(?:enum\s+(?:class|struct)\s+|enum\s+|class\s+|struct\s+|union\s+)(?:\[\[.*?\]\]\s*)?(\w+)", stmt)
    if m:
        return m.group(1)
    # A variable or function: the identifier before the first "(", "=", "{", "[" or the end.
    depth = 0
    cut = len(stmt)
    for k, ch in enumerate(stmt):
        if ch == "<":
            depth += 1
        elif ch == ">" and depth > 0:
            depth -= 1
        elif depth == 0 and ch in "(={[":
            cut = k
            break
    before = stmt[:cut].rstrip()
    m = re.search(r"(operator\s*\S+|~?\w+)$", before)
    if not m:
        return None
    name = m.group(1)
    if before[:m.start()].rstrip().endswith("::") or name in KEYWORDS or name[0].isdigit():
        return None
    if before == name and cut < len(stmt) and stmt[cut] == "(":
        return None  # a call or a macro use at namespace scope (Q_LOGGING_CATEGORY(...), ...)
    return name


def seen_include(raw, pos):
    return re.search(r"^[ \t]*#[ \t]*include", raw[:pos], re.M) is not None


def file_names(path):
    """(names declared at namespace scope and macros, whether the file can share a batch, the files
    it includes by "...")."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            raw = f.read()
    except OSError:
        return set(), False, []
    names = set()
    shareable = True
    includes = re.findall(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', raw, re.M)
    for m in re.finditer(r"^[ \t]*#[ \t]*(include|define)[ \t]*(\w*)", raw, re.M):
        if m.group(1) == "define":
            # A macro meant for the headers that follow it would reach them only in its own unit.
            shareable = shareable and seen_include(raw, m.start())
            names.add(m.group(2))
    code = re.sub(r"^[ \t]*#.*$", "", strip_code(raw), flags=re.M)
    stack = []  # True for a namespace (or extern "C") block, False for any other
    last = 0
    for m in re.finditer(r"[{};]", code):
        ch = m.group(0)
        text = code[last:m.start()].strip()
        last = m.end()
        at_ns = all(stack)
        if ch == "{":
            is_ns = at_ns and bool(NAMESPACE.search(text))
            if at_ns and not is_ns:
                name = declared_name(text)
                if name:
                    names.add(name)
            stack.append(is_ns)
        elif ch == "}":
            if stack:
                stack.pop()
        elif at_ns and not FORWARD.match(text):
            name = declared_name(text)
            if name:
                names.add(name)
    return names, shareable, includes


class Headers:
    """The names the project's headers declare, and what each file sees through its includes."""

    def __init__(self, root):
        self.root = root
        self.own = {}
        self.seen = {}

    def resolve(self, base, inc):
        for cand in (os.path.join(self.root, inc), os.path.join(base, inc), os.path.join(self.root, "tests", inc)):
            if os.path.isfile(cand):
                return os.path.normpath(cand)
        return None

    def visible(self, path, includes):
        """The names declared in the headers a file includes, directly or not."""
        found = set()
        todo = [h for h in (self.resolve(os.path.dirname(path), i) for i in includes) if h]
        done = set()
        while todo:
            h = todo.pop()
            if h in done:
                continue
            done.add(h)
            if h not in self.own:
                names, _, incs = file_names(h)
                self.own[h] = (names, [r for r in (self.resolve(os.path.dirname(h), i) for i in incs) if r])
            found |= self.own[h][0]
            todo.extend(self.own[h][1])
        return found


def pack(files, batch, headers, root):
    """Batches of the files in the order given: [files, local names, every name declared or seen]."""
    batches = []
    for rel in files:
        path = os.path.join(root, rel)
        names, shareable, includes = file_names(path)
        if not shareable:
            continue
        seen = headers.visible(path, includes)
        # A file's own names that no header it includes declares are its file-local ones: they
        # clash with any name a batch-mate declares or sees, and the other way round.
        local = names - seen
        every = names | seen
        for b in batches:
            if len(b[0]) < batch and not (b[1] & every) and not (local & b[2]):
                b[0].append(rel)
                b[1] |= local
                b[2] |= every
                break
        else:
            batches.append([[rel], set(local), set(every)])
    return batches


def main():
    root, batch, listing, out = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    target_of = {}
    with open(listing, encoding="utf-8") as f:
        for ln in f:
            parts = ln.split()
            if len(parts) == 2:
                # A source of several targets (a shared test main) stays in its subfolder's batches.
                target_of[parts[0]] = parts[1] if target_of.get(parts[0], parts[1]) == parts[1] else None
    sources = sorted(target_of)
    by_dir = {}
    for rel in sources:
        by_dir.setdefault(os.path.dirname(rel), []).append(rel)
    headers = Headers(root)
    lines = []
    alone = {}  # target -> the files that share no batch of their subfolder
    for folder in sorted(by_dir):
        key = re.sub(r"\W", "_", folder)
        for i, b in enumerate(pack(by_dir[folder], batch, headers, root)):
            if len(b[0]) > 1:
                lines.extend(f"{rel} {key}_{i}" for rel in b[0])
            elif target_of[b[0][0]]:
                alone.setdefault(target_of[b[0][0]], []).append(b[0][0])
    for target in sorted(alone):
        for i, b in enumerate(pack(alone[target], batch, headers, root)):
            if len(b[0]) > 1:
                lines.extend(f"{rel} {target}_rest_{i}" for rel in b[0])
    text = "".join(ln + "\n" for ln in lines)
    try:
        with open(out, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(out, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
