# SPDX-License-Identifier: GPL-3.0-or-later
"""No two units of src include each other, directly or round a circle. A
unit is a .cpp with its .h (the same path without the extension); includes
are resolved as the build resolves them (src/core, src/app, src/cli, or the
including file's own folder). Prints each circle it finds."""
import os
import re
import sys

SRC = os.path.join(os.environ["BROVIK_SOURCE_DIR"], "src")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)

files = {}
for folder, _, names in os.walk(SRC):
    for name in names:
        if name.endswith((".h", ".cpp")):
            path = os.path.join(folder, name)
            files[os.path.relpath(path, SRC)] = path


def resolve(including, name):
    for base in (os.path.dirname(including), "core", "app", "cli", ""):
        candidate = os.path.normpath(os.path.join(base, name))
        if candidate in files:
            return candidate
    return None


def unit(path):
    return os.path.splitext(path)[0]


graph = {}
for rel, path in files.items():
    edges = graph.setdefault(unit(rel), set())
    with open(path, encoding="utf-8") as f:
        for name in INCLUDE.findall(f.read()):
            target = resolve(rel, name)
            if target and unit(target) != unit(rel):
                edges.add(unit(target))

# Tarjan's strongly connected components, without recursion.
index, low, on_stack, stack, circles = {}, {}, set(), [], []
counter = 0
for root in sorted(graph):
    if root in index:
        continue
    work = [(root, iter(sorted(graph[root])))]
    index[root] = low[root] = counter
    counter += 1
    stack.append(root)
    on_stack.add(root)
    while work:
        node, children = work[-1]
        child = next(children, None)
        if child is not None:
            if child not in index:
                index[child] = low[child] = counter
                counter += 1
                stack.append(child)
                on_stack.add(child)
                work.append((child, iter(sorted(graph.get(child, ())))))
            elif child in on_stack:
                low[node] = min(low[node], index[child])
            continue
        work.pop()
        if work:
            low[work[-1][0]] = min(low[work[-1][0]], low[node])
        if low[node] == index[node]:
            component = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.append(member)
                if member == node:
                    break
            if len(component) > 1:
                circles.append(sorted(component))

for circle in circles:
    print("FAIL: units include each other:", ", ".join(circle))
sys.exit(1 if circles else 0)
