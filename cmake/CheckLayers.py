#!/usr/bin/env python3
"""Checks the layer rules of the source tree (run by ctest as LayerCheck).

- An include names its layer from src/ and never goes up or sideways against the layer order:
  foundation < docx < office < data < ui < app < workspace < views < word (UI side) <
  publish. tests/ and bench/ of a layer see that layer and those below; tools/ sees everything.
- A layer's logic never includes its own forms/ (they are a target above it) nor widget headers.
- The publish framework knows nothing of the website compiler.
- A header includes the JSON forward header only; the full one stays in the sources.
- Our own headers are included in double quotes ("data/X.h"), never in angle brackets, so that the
  rules above see every one of them.
- Every connect(), QTimer::singleShot(), QTimer::callOnTimeout() and QMetaObject::invokeMethod() in
  src/ names a context object (never nullptr), so that a callback never outlives what it touches
  (Qt 6.4 ignores QT_NO_CONTEXTLESS_CONNECT, so the rule is kept here), and a lambda handed to one
  goes through the exception guard (QzCallbackGuard::Guard, or its Connect and Later helpers), so no
  exception reaches the event loop.

Usage: CheckLayers.py <source root> | --self-test. Prints one line per violation; exits 1 when there is any.
"""

import os
import re
import sys

# Lowest first. A folder of src/ belongs to the longest layer path that prefixes it.
LAYERS = ["foundation", "docx", "office", "data", "ui", "app", "workspace", "views", "word",
          "publish"]
RANK = {name: i for i, name in enumerate(LAYERS)}
TOP = len(LAYERS)  # the executable (src/main.cpp) and tools/

# bench/ folders are named after their target where that differs from the layer.
BENCH_LAYER = {}

# Folders of a layer that a lower part of the same layer must not see: (layer part, forbidden part).
SIDEWAYS = [("publish/framework/", "publish/website/")]

WIDGET_HEADERS = re.compile(r"^(QtWidgets/|QWidget$|QApplication$|QMainWindow$|QDialog$|QMessageBox$|"
                            r"QLabel$|QPushButton$|QLineEdit$|QTreeView$|QTreeWidget$|QListWidget$|"
                            r"QAbstractButton$|QLayout$|QVBoxLayout$|QHBoxLayout$|QGridLayout$|QMenu$|"
                            r"QAction$|QStyle$|QFileDialog$)")
# Layers whose code has no widgets (their forms/ excepted).
NO_WIDGETS = {"foundation", "docx", "office", "data", "app", "publish"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def layer_of_src_path(rel):
    """The layer of a path relative to src/ ("data/MetadataDb.h"), or None."""
    best = None
    for name in LAYERS:
        if rel == name or rel.startswith(name + "/"):
            if best is None or len(name) > len(best):
                best = name
    return best


def is_forms(rel):
    return "/forms/" in "/" + rel


def owner_of(root, path):
    """(rank, layer part relative to src/ or None, may include forms, may include widgets) of a file."""
    rel = os.path.relpath(path, root).replace(os.sep, "/")
    top, _, rest = rel.partition("/")
    if top == "src":
        layer = layer_of_src_path(rest)
        if layer is None:
            return TOP, rest, True, True  # main.cpp and the like
        forms = is_forms(rest[len(layer):])
        return RANK[layer], rest, forms, forms or layer not in NO_WIDGETS
    if top == "tests":
        folder = rest.split("/")[0]
        if folder == "common":
            return RANK["foundation"], None, False, True
        if folder == "standins":  # forms the workspace's tests and benchmark register
            return RANK["workspace"], None, True, True
        layer = folder.replace("_", "/")
        if layer not in RANK:
            raise ValueError("tests/%s names no layer" % folder)
        return RANK[layer], None, True, True
    if top == "bench":
        if "/" not in rest:  # the benchmarks' own helpers, shared by every layer's
            return RANK["foundation"], None, False, False
        folder = rest.split("/")[0]
        layer = BENCH_LAYER.get(folder, folder)
        if layer not in RANK:
            raise ValueError("bench/%s names no layer" % folder)
        return RANK[layer], None, True, True
    return TOP, None, True, True  # tools/


def strip_comments_and_strings(text):
    """The text with comments and the contents of string and character literals blanked out (line
    breaks kept, so that line numbers stay right)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = text.find(")" + m.group(1) + '"', i)
            end = n if end < 0 else end + len(m.group(1)) + 2
            out.append('""' + "\n" * text.count("\n", i, end))
            i = end
        elif c in "\"'":
            if c == "'":
                k = i
                while k > 0 and (text[k - 1].isalnum() or text[k - 1] == "_"):
                    k -= 1
                if text[k:i][:1].isdigit():  # a digit separator: 1'000
                    out.append(c)
                    i += 1
                    continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j if j < n and text[j] == "\n" else j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def split_args(text, start):
    """The top-level arguments of the call whose "(" is at `start`, and the index after its ")"."""
    depth, i, args, cur = 0, start, [], []
    while i < len(text):
        c = text[i]
        if c in "([{":
            depth += 1
            if depth > 1:
                cur.append(c)
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                args.append("".join(cur).strip())
                return args, i + 1
            cur.append(c)
        elif c == "," and depth == 1:
            args.append("".join(cur).strip())
            cur = []
        else:
            cur.append(c)
        i += 1
    return args, i


CONNECT = re.compile(r"(?<![\w:])(?:QObject::|\w+->|\w+\.)?connect\s*\(")
SINGLE_SHOT = re.compile(r"\bQTimer::singleShot\s*\(")
CALL_ON_TIMEOUT = re.compile(r"\bcallOnTimeout\s*\(")
INVOKE_METHOD = re.compile(r"\bQMetaObject::invokeMethod\s*\(")
GUARD_HELPERS = re.compile(r"\bQzCallbackGuard::(Connect|Later)\s*\(")
GUARD = "QzCallbackGuard::Guard("
NO_CONTEXT = ("nullptr", "NULL", "0")


def unguarded(arg):
    return arg.startswith("[") and not arg.startswith(GUARD)


def check_callbacks(rel, text, problems):
    for m in CONNECT.finditer(text):
        args, _ = split_args(text, m.end() - 1)
        line = text.count("\n", 0, m.start()) + 1
        if len(args) == 3 and not re.match(r"(SLOT|SIGNAL)\s*\(", args[2]):
            problems.append("%s:%d: connect() without a context object" % (rel, line))
        elif len(args) >= 4 and args[2] in NO_CONTEXT:
            problems.append("%s:%d: connect() with a null context object" % (rel, line))
        elif len(args) >= 4 and unguarded(args[3]):
            problems.append("%s:%d: a lambda slot goes through QzCallbackGuard::Guard" % (rel, line))
    for m in SINGLE_SHOT.finditer(text):
        args, _ = split_args(text, m.end() - 1)
        line = text.count("\n", 0, m.start()) + 1
        if len(args) == 2 or (len(args) == 3 and args[1].startswith("Qt::")):
            problems.append("%s:%d: QTimer::singleShot() without a context object" % (rel, line))
        elif len(args) >= 3 and args[-2] in NO_CONTEXT:
            problems.append("%s:%d: QTimer::singleShot() with a null context object" % (rel, line))
        elif args and unguarded(args[-1]):
            problems.append("%s:%d: a lambda slot goes through QzCallbackGuard::Guard" % (rel, line))
    for m in CALL_ON_TIMEOUT.finditer(text):
        args, _ = split_args(text, m.end() - 1)
        line = text.count("\n", 0, m.start()) + 1
        # callOnTimeout(functor[, type]) has no context; callOnTimeout(context, functor[, type]) has.
        if len(args) == 1 or (len(args) == 2 and args[1].startswith("Qt::")):
            problems.append("%s:%d: callOnTimeout() without a context object" % (rel, line))
        elif args[0] in NO_CONTEXT:
            problems.append("%s:%d: callOnTimeout() with a null context object" % (rel, line))
        elif unguarded(args[1]):
            problems.append("%s:%d: a lambda slot goes through QzCallbackGuard::Guard" % (rel, line))
    for m in INVOKE_METHOD.finditer(text):
        args, _ = split_args(text, m.end() - 1)
        line = text.count("\n", 0, m.start()) + 1
        if args and args[0] in NO_CONTEXT:
            problems.append("%s:%d: invokeMethod() with a null context object" % (rel, line))
        elif len(args) >= 2 and unguarded(args[1]):
            problems.append("%s:%d: a lambda slot goes through QzCallbackGuard::Guard" % (rel, line))
    for m in GUARD_HELPERS.finditer(text):
        args, _ = split_args(text, m.end() - 1)
        line = text.count("\n", 0, m.start()) + 1
        context = args[2] if m.group(1) == "Connect" and len(args) > 2 else args[0] if args else ""
        if context in NO_CONTEXT:
            problems.append("%s:%d: QzCallbackGuard::%s() with a null context object" % (rel, line, m.group(1)))


def check_file(root, path, problems):
    rel = os.path.relpath(path, root).replace(os.sep, "/")
    rank, src_rel, may_forms, may_widgets = owner_of(root, path)
    with open(path, encoding="utf-8", errors="replace") as f:
        raw = f.read()
    for m in INCLUDE.finditer(raw):
        kind, inc = m.group(1), m.group(2)
        line = raw.count("\n", 0, m.start()) + 1
        if kind == "<" and layer_of_src_path(inc) is not None and os.path.exists(os.path.join(root, "src", inc)):
            problems.append('%s:%d: <%s>: our own headers are included as "%s"' % (rel, line, inc, inc))
            kind = '"'  # and it is held to the layer order like any other
        if kind == "<":
            if not may_widgets and WIDGET_HEADERS.match(inc):
                problems.append("%s:%d: <%s>: this layer has no widgets" % (rel, line, inc))
            if inc == "nlohmann/json.hpp" and rel.endswith(".h"):
                problems.append("%s:%d: a header needs only <nlohmann/json_fwd.hpp>" % (rel, line))
            continue
        target_layer = layer_of_src_path(inc)
        if target_layer is None or not os.path.exists(os.path.join(root, "src", inc)):
            # A header beside the file (tests' own helpers, generated .moc files) is no layer's.
            local = os.path.join(os.path.dirname(path), inc)
            if rel.startswith("src/") and not inc.endswith(".moc"):
                problems.append('%s:%d: "%s" does not name its layer from src/' % (rel, line, inc))
            elif not os.path.exists(local) and not inc.endswith(".moc") and not rel.startswith("src/"):
                if not any(os.path.exists(os.path.join(root, "tests", d, inc)) for d in ("common", "standins")):
                    problems.append('%s:%d: "%s" is not found' % (rel, line, inc))
            continue
        target_rank = RANK[target_layer]
        if target_rank > rank:
            problems.append('%s:%d: "%s" goes up (layer %s above this file\'s)' % (rel, line, inc, target_layer))
            continue
        if is_forms(inc[len(target_layer):]) and target_rank == rank and not may_forms:
            problems.append('%s:%d: "%s": a layer\'s logic does not see its forms' % (rel, line, inc))
        if src_rel is not None:
            for part, forbidden in SIDEWAYS:
                if src_rel.startswith(part) and inc.startswith(forbidden):
                    problems.append('%s:%d: "%s": %s does not depend on %s' % (rel, line, inc, part, forbidden))
    if rel.startswith("src/"):
        check_callbacks(rel, strip_comments_and_strings(raw), problems)


def self_test():
    """Runs the rules on a small tree with one fault of each kind (and some lawful lines); true when
    exactly the faults are found."""
    import tempfile
    files = {
        "src/foundation/A.h": '#include "data/B.h"\n#include "foundation/C.h"\n#include <QWidget>\n',
        "src/foundation/C.h": "// a comment with connect(a, b, c)\n",
        "src/data/B.h": '#include "office/D.h"\n#include "Local.h"\n',
        "src/data/Local.h": "",
        "src/office/D.h": '#include "docx/E.h"\n',
        "src/docx/E.h": "",
        "src/publish/framework/F.cpp": '#include "publish/website/G.h"\n#include "publish/forms/H.h"\n'
                                       'void f() { QObject::connect(a, &A::s, [] {});\n'
                                       'connect(a, &A::s, this, [] {});\n'
                                       'connect(a, &A::s, this, QzCallbackGuard::Guard("x", [] {}));\n'
                                       'connect(a, SIGNAL(s()), SLOT(t()));\n'
                                       "QTimer::singleShot(0, [] {}); char c = u'\\''; }\n",
        "src/ui/K.cpp": '#include <foundation/C.h>\n#include <data/B.h>\n#include <ui/K.h>\n#include <QTimer>\n'
                        'void g() {\n'
                        't->callOnTimeout([] {});\n'
                        't->callOnTimeout(this, [] {});\n'
                        't->callOnTimeout(this, QzCallbackGuard::Guard("t", [] {}));\n'
                        'QObject::connect(a, &A::s, nullptr, QzCallbackGuard::Guard("x", [] {}));\n'
                        'QTimer::singleShot(5, nullptr, QzCallbackGuard::Guard("x", [] {}));\n'
                        'QMetaObject::invokeMethod(this, [] {}, Qt::QueuedConnection);\n'
                        'QMetaObject::invokeMethod(nullptr, QzCallbackGuard::Guard("x", [] {}));\n'
                        'QMetaObject::invokeMethod(this, QzCallbackGuard::Guard("x", [] {}), Qt::QueuedConnection);\n'
                        'QMetaObject::invokeMethod(obj, "done", Qt::QueuedConnection);\n'
                        'QzCallbackGuard::Connect(a, &A::s, nullptr, "x", [] {});\n'
                        'QzCallbackGuard::Connect(a, &A::s, this, "x", [] {});\n'
                        'QzCallbackGuard::Later(nullptr, "x", [] {});\n'
                        'QzCallbackGuard::Later(this, "x", [] {}); }\n',
        "src/ui/K.h": '#include <publish/framework/F.h>\n',
        "src/publish/website/G.h": '#include "publish/framework/F.h"\n#include <nlohmann/json.hpp>\n',
        "src/publish/framework/F.h": "",
        "src/publish/forms/H.h": '#include "publish/website/G.h"\n#include <QDialog>\n',
        "tests/data/T.cpp": '#include "publish/website/G.h"\n#include "data/B.h"\n',
        "bench/docx/B.cpp": '#include "office/D.h"\n',
        "tools/shots/S.cpp": '#include "publish/forms/H.h"\n',
    }
    expected = {
        "src/foundation/A.h:1", "src/foundation/A.h:3", "src/data/B.h:2",
        "src/publish/framework/F.cpp:1", "src/publish/framework/F.cpp:2", "src/publish/framework/F.cpp:3",
        "src/publish/framework/F.cpp:4", "src/publish/framework/F.cpp:7", "tests/data/T.cpp:1", "src/publish/website/G.h:2",
        "bench/docx/B.cpp:1",
        # angle brackets: each flagged, and the one that goes up also as going up
        "src/ui/K.cpp:1", "src/ui/K.cpp:2", "src/ui/K.cpp:3", "src/ui/K.h:1",
        "src/ui/K.cpp:6", "src/ui/K.cpp:7", "src/ui/K.cpp:9", "src/ui/K.cpp:10", "src/ui/K.cpp:11",
        "src/ui/K.cpp:12", "src/ui/K.cpp:15", "src/ui/K.cpp:17",
    }
    with tempfile.TemporaryDirectory() as root:
        for rel, content in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
            with open(os.path.join(root, rel), "w") as f:
                f.write(content)
        problems = check_tree(root)
    found = {":".join(p.split(":")[:2]) for p in problems}
    for p in problems:
        print("found:", p)
    if found != expected:
        print("missed:", sorted(expected - found), "wrongly flagged:", sorted(found - expected))
        return False
    return True


def check_tree(root):
    problems = []
    for top in ("src", "tests", "bench", "tools"):
        for dirpath, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if name.endswith((".cpp", ".h", ".hpp", ".cc")):
                    try:
                        check_file(root, os.path.join(dirpath, name), problems)
                    except ValueError as e:
                        problems.append("%s: %s" % (os.path.relpath(os.path.join(dirpath, name), root), e))
    return problems


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--self-test":
        ok = self_test()
        print("the checker finds each fault" if ok else "the checker is wrong")
        return 0 if ok else 1
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    problems = check_tree(root)
    for p in problems:
        print(p)
    if problems:
        print("%d layer rule violation(s)" % len(problems))
        return 1
    print("layer rules hold")
    return 0


if __name__ == "__main__":
    sys.exit(main())
