// How the page modules import each other: without cycles (a module in a
// cycle can run before the modules it uses have run, and such a tangle grows
// with every page part joined to it), and the layer shared by every window
// without any one page's modules (which every window's bundle would carry).
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

const SOURCE_ROOT = fileURLToPath(new URL("../../web/src/", import.meta.url));

// Relative specifiers of static imports, re-exports, side-effect imports and
// dynamic imports with a literal path.
const IMPORT_FORMS = [
  /\b(?:import|export)\s[^;]*?\bfrom\s*["'](\.{1,2}\/[^"']+)["']/g,
  /\bimport\s*["'](\.{1,2}\/[^"']+)["']/g,
  /\bimport\s*\(\s*["'](\.{1,2}\/[^"']+)["']\s*\)/g,
];

function importsOf(text) {
  const withoutComments = text.replace(/\/\*[\s\S]*?\*\//g, "").replace(/^\s*\/\/.*$/gm, "");
  return IMPORT_FORMS.flatMap((form) => [...withoutComments.matchAll(form)].map((match) => match[1]));
}

function moduleGraph(root) {
  const graph = new Map();
  const files = readdirSync(root, { recursive: true })
    .filter((name) => name.endsWith(".js"))
    .map((name) => path.join(root, name));
  for (const file of files) {
    const targets = importsOf(readFileSync(file, "utf8")).map((specifier) => path.resolve(path.dirname(file), specifier));
    graph.set(file, targets);
  }
  return graph;
}

// Every cycle found by a depth-first walk, as a list of modules that starts
// and ends with the same one.
function findCycles(graph) {
  const state = new Map();
  const stack = [];
  const cycles = [];
  const visit = (node) => {
    state.set(node, "open");
    stack.push(node);
    for (const next of graph.get(node) ?? []) {
      if (state.get(next) === "open") cycles.push([...stack.slice(stack.indexOf(next)), next]);
      else if (!state.has(next)) visit(next);
    }
    stack.pop();
    state.set(node, "done");
  };
  for (const node of graph.keys()) if (!state.has(node)) visit(node);
  return cycles;
}

test("the walk finds imports in every form and reports a cycle", () => {
  const text = `import { a } from "./a.js";
import {
  b,
} from "../b.js";
export { c } from "./c.js";
import "./d.js";
// import { e } from "./commented.js";
const f = await import("./f.js");
import { g } from "shared-package";`;
  assert.deepEqual(importsOf(text).sort(), ["../b.js", "./a.js", "./c.js", "./d.js", "./f.js"]);
  const graph = new Map([["a", ["b"]], ["b", ["c"]], ["c", ["a", "d"]], ["d", []]]);
  assert.deepEqual(findCycles(graph), [["a", "b", "c", "a"]]);
  assert.deepEqual(findCycles(new Map([["a", ["b", "c"]], ["b", ["c"]], ["c", []]])), []);
});

test("no page module is part of an import cycle", () => {
  const graph = moduleGraph(SOURCE_ROOT);
  assert.ok(graph.size > 50, "the page sources were found");
  const named = findCycles(graph).map((cycle) => cycle.map((file) => path.relative(SOURCE_ROOT, file)).join(" -> "));
  assert.deepEqual(named, []);
});

function reachedFrom(graph, starts) {
  const seen = new Set(starts);
  const queue = [...starts];
  while (queue.length > 0) {
    for (const next of graph.get(queue.shift()) ?? []) {
      if (!seen.has(next)) {
        seen.add(next);
        queue.push(next);
      }
    }
  }
  return seen;
}

test("the shared layer imports no page's own modules", () => {
  const graph = moduleGraph(SOURCE_ROOT);
  const shared = [...graph.keys()].filter((file) => /^(i18n|shell)\//.test(path.relative(SOURCE_ROOT, file)));
  assert.ok(shared.some((file) => file.endsWith(path.join("i18n", "index.js"))));
  const outside = [...reachedFrom(graph, shared)]
    .map((file) => path.relative(SOURCE_ROOT, file))
    .filter((name) => !/^(i18n|shell)\//.test(name));
  assert.deepEqual(outside, []);
});

test("a page's module script and preloads are read from its markup, and the assets its script reaches are found", async () => {
  const { assetsReachedFrom, pageScripts } = await import("../../web/scripts/build.mjs");
  const html = `<head>
    <link rel="stylesheet" href="/assets/p.css" />
    <script type="module" src="/assets/p.js"></script>
    <link rel="modulepreload" href="/assets/a.js" />
    <script src="/assets/classic.js"></script>
  </head>`;
  assert.deepEqual(pageScripts(html), { scripts: ["/assets/p.js"], preloads: ["/assets/a.js"] });
  const importsOf = new Map([
    ["/assets/p.js", ["/assets/a.js", "/assets/b.js"]],
    ["/assets/a.js", ["/assets/c.js"]],
    ["/assets/b.js", ["/assets/c.js"]],
  ]);
  assert.deepEqual([...assetsReachedFrom("/assets/p.js", importsOf)].sort(), ["/assets/a.js", "/assets/b.js", "/assets/c.js"]);
  assert.deepEqual([...assetsReachedFrom("/assets/c.js", importsOf)], []);
});
