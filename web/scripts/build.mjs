// Bundles the pages into the exact asset paths the application configuration
// lists, one esbuild build per asset. Imports of another asset's module stay
// imports of that asset's file, so each page loads shared modules once. Each
// page names every asset its script reaches in <link rel="modulepreload">, so
// that they load beside the script instead of after it; the build checks the
// lists.
//
//   node scripts/build.mjs --config <app_config.h> --out <dist folder>
import { copyFile, mkdir, readFile, rm } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { ASSET_SOURCES, SHARED_MODULES } from "./asset-sources.mjs";

const webRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");

function option(name) {
  const at = process.argv.indexOf(name);
  if (at < 0 || at + 1 >= process.argv.length) {
    throw new Error(`missing option ${name}`);
  }
  return path.resolve(process.argv[at + 1]);
}

// The quoted paths of EMBEDDED_ASSET_PATHS in the configuration header.
export function configuredAssetPaths(headerText) {
  const start = headerText.indexOf("EMBEDDED_ASSET_PATHS");
  if (start < 0) throw new Error("EMBEDDED_ASSET_PATHS not found in the configuration");
  const open = headerText.indexOf("{", start);
  const close = headerText.indexOf("};", open);
  return [...headerText.slice(open, close).matchAll(/"([^"]+)"/g)].map((m) => m[1]);
}

function checkSameAssets(configured) {
  const known = new Set(Object.keys(ASSET_SOURCES));
  const missing = configured.filter((p) => !known.has(p));
  const extra = [...known].filter((p) => !configured.includes(p));
  if (missing.length || extra.length) {
    throw new Error(
      `asset table out of step with the configuration; no source for: ${missing.join(", ") || "-"}; ` +
        `not configured: ${extra.join(", ") || "-"}`,
    );
  }
}

// Absolute source path -> the asset that holds it.
function moduleOwners() {
  const owners = new Map();
  for (const [asset, source] of Object.entries(ASSET_SOURCES)) {
    if (source.endsWith(".js")) owners.set(path.join(webRoot, source), asset);
  }
  for (const [source, asset] of Object.entries(SHARED_MODULES)) {
    owners.set(path.join(webRoot, source), asset);
  }
  return owners;
}

function keepOtherAssetsExternal(currentAsset, owners) {
  return {
    name: "keep-other-assets-external",
    setup(pluginBuild) {
      pluginBuild.onResolve({ filter: /^\.\.?\// }, (args) => {
        let resolved = path.resolve(args.resolveDir, args.path);
        if (!path.extname(resolved)) resolved += ".js";
        const owner = owners.get(resolved);
        if (!owner || owner === currentAsset) return undefined;
        return { path: `./${path.posix.basename(owner)}`, external: true };
      });
    },
  };
}

async function loadEsbuild() {
  try {
    return await import("esbuild");
  } catch {
    throw new Error(`esbuild is not installed: run "npm ci" in ${webRoot} first`);
  }
}

// The asset paths that a page's markup loads as its module script and
// preloads.
export function pageScripts(html) {
  const attribute = (tag, name) => new RegExp(`\\b${name}="([^"]*)"`).exec(tag)?.[1] ?? null;
  const tags = (name) => [...html.matchAll(new RegExp(`<${name}\\b[^>]*>`, "g"))].map((m) => m[0]);
  return {
    scripts: tags("script").filter((tag) => attribute(tag, "type") === "module").map((tag) => attribute(tag, "src")),
    preloads: tags("link").filter((tag) => attribute(tag, "rel") === "modulepreload").map((tag) => attribute(tag, "href")),
  };
}

// Every asset reached from `entry` through the assets' imports of each other.
export function assetsReachedFrom(entry, importsOf) {
  const reached = new Set();
  const queue = [...(importsOf.get(entry) ?? [])];
  while (queue.length > 0) {
    const asset = queue.shift();
    if (reached.has(asset)) continue;
    reached.add(asset);
    queue.push(...(importsOf.get(asset) ?? []));
  }
  return reached;
}

function checkPreloads(pages, importsOf) {
  for (const [page, html] of pages) {
    const { scripts, preloads } = pageScripts(html);
    const wanted = new Set(scripts.flatMap((script) => [...assetsReachedFrom(script, importsOf)]));
    const missing = [...wanted].filter((asset) => !preloads.includes(asset));
    const extra = preloads.filter((asset) => !wanted.has(asset));
    if (missing.length || extra.length) {
      throw new Error(
        `modulepreload links of ${page} out of step with its script's imports; missing: ${missing.join(", ") || "-"}; ` +
          `not imported: ${extra.join(", ") || "-"}`,
      );
    }
  }
}

// Builds one asset; answers the asset paths a script asset imports.
async function buildAsset(build, asset, source, outDir, owners) {
  const outfile = path.join(outDir, asset);
  await mkdir(path.dirname(outfile), { recursive: true });
  if (source.endsWith(".html")) {
    await copyFile(path.join(webRoot, source), outfile);
    return [];
  }
  const result = await build({
    entryPoints: [path.join(webRoot, source)],
    outfile,
    bundle: true,
    format: source.endsWith(".js") ? "esm" : undefined,
    minify: true,
    target: "es2022",
    charset: "utf8",
    legalComments: "none",
    logLevel: "warning",
    plugins: source.endsWith(".js") ? [keepOtherAssetsExternal(asset, owners)] : [],
    metafile: true,
  });
  const output = Object.values(result.metafile.outputs)[0];
  return (output?.imports ?? [])
    .filter((entry) => entry.external)
    .map((entry) => path.posix.join(path.posix.dirname(asset), entry.path));
}

async function main() {
  const header = await readFile(option("--config"), "utf8");
  const outDir = option("--out");
  const configured = configuredAssetPaths(header);
  checkSameAssets(configured);
  await rm(outDir, { recursive: true, force: true });
  const { build } = await loadEsbuild();
  const owners = moduleOwners();
  const imports = await Promise.all(
    configured.map((asset) => buildAsset(build, asset, ASSET_SOURCES[asset], outDir, owners)),
  );
  const importsOf = new Map(configured.map((asset, index) => [asset, imports[index]]));
  const pages = await Promise.all(
    configured
      .filter((asset) => asset.endsWith(".html"))
      .map(async (asset) => [asset, await readFile(path.join(webRoot, ASSET_SOURCES[asset]), "utf8")]),
  );
  checkPreloads(pages, importsOf);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  main().catch((error) => {
    console.error(`web build failed: ${error.message}`);
    process.exit(1);
  });
}
