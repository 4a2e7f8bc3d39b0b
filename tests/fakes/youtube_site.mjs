// A local stand-in for the YouTube and Google sites under their real host
// names: an HTTP proxy that answers CONNECT for those hosts by ending TLS
// itself with a throw-away certificate made by openssl, and serves the
// fixture pages of tests/e2e/fixtures/youtube. Plain http requests for the
// same hosts are answered too. Every request is recorded as {host, path,
// scheme}, and gets the status of its answer once that has been sent.
import { execFileSync } from "node:child_process";
import { mkdtemp, readFile, rm, stat } from "node:fs/promises";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { TLSSocket } from "node:tls";
import { fileURLToPath } from "node:url";

// The sites' hosts, and one outside them that the player refuses to load.
export const SITE_HOSTS = ["www.youtube.com", "m.youtube.com", "music.youtube.com", "www.google.com", "www.example.org"];

const FIXTURES = path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "e2e", "fixtures", "youtube");

function openssl(...args) {
  execFileSync("openssl", args, { stdio: ["ignore", "ignore", "pipe"] });
}

// One self-signed certificate naming every site host.
async function makeCertificate(folder) {
  const file = (name) => path.join(folder, name);
  openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=www.youtube.com",
    "-addext", `subjectAltName=${SITE_HOSTS.map((host) => `DNS:${host}`).join(",")}`,
    "-keyout", file("site.key"), "-out", file("site.pem"));
  return { certFile: file("site.pem"), key: await readFile(file("site.key")), cert: await readFile(file("site.pem")) };
}

// YouTube's two caption formats: JSON ("json3") and the XML transcript.
function timedText(query) {
  const from = query.get("fmt") === "json3" ? "fetch" : "XHR";
  const video = query.get("v") ?? "";
  if (query.get("fmt") === "json3") {
    return { type: "application/json", body: JSON.stringify({ events: [
      { tStartMs: 0, dDurationMs: 1500, segs: [{ utf8: `first line of ${video} from ${from}` }] },
      { tStartMs: 1500, dDurationMs: 2000, segs: [{ utf8: "second\nline " }, { utf8: "<b>as text</b>" }] },
    ] }) };
  }
  return { type: "text/xml", body: `<?xml version="1.0" encoding="utf-8"?><transcript>` +
    `<text start="0" dur="1.5">first line of ${video} from ${from}</text>` +
    `<text start="1.5" dur="2">second &amp; last &lt;b&gt;line&lt;/b&gt;</text></transcript>` };
}

const PAGES = {
  "www.youtube.com": { "/watch": "watch.html", "/embed/frame": "frame.html" },
  "m.youtube.com": { "/watch": "watch.html" },
  "music.youtube.com": { "/": "music.html" },
  "www.google.com": { "/": "google.html" },
};

// The script every watch page loads, as YouTube's own scripts are served:
// cacheable for a day, with validators a revalidation can send back (and be
// answered 304 without the body).
const SHARED_SCRIPT_ETAG = '"shared-script-1"';
const SHARED_SCRIPT_MODIFIED = "Mon, 01 Jan 2024 00:00:00 GMT";

async function sendSharedScript(request, response) {
  const headers = { "Cache-Control": "public, max-age=86400", ETag: SHARED_SCRIPT_ETAG,
    "Last-Modified": SHARED_SCRIPT_MODIFIED };
  if (request.headers["if-none-match"] === SHARED_SCRIPT_ETAG ||
      (!request.headers["if-none-match"] && request.headers["if-modified-since"] === SHARED_SCRIPT_MODIFIED)) {
    response.writeHead(304, headers).end();
    return;
  }
  const body = await readFile(path.join(FIXTURES, "shared.js"));
  response.writeHead(200, { ...headers, "Content-Type": "text/javascript", "Content-Length": body.length }).end(body);
}

async function sendFile(request, response, file, type) {
  const size = (await stat(file)).size;
  const range = /^bytes=(\d+)-(\d*)$/.exec(request.headers.range ?? "");
  const body = await readFile(file);
  if (!range) {
    response.writeHead(200, { "Content-Type": type, "Content-Length": size, "Accept-Ranges": "bytes" }).end(body);
    return;
  }
  const start = Number(range[1]);
  const end = range[2] ? Math.min(Number(range[2]), size - 1) : size - 1;
  response.writeHead(206, { "Content-Type": type, "Content-Length": end - start + 1, "Accept-Ranges": "bytes",
    "Content-Range": `bytes ${start}-${end}/${size}` }).end(body.subarray(start, end + 1));
}

// `video` is the path of a short video file served as /fixture/video.mp4.
export async function startYoutubeSite({ video }) {
  const folder = await mkdtemp(path.join(tmpdir(), "ardevo-youtube-site-"));
  const { certFile, key, cert } = await makeCertificate(folder);
  const requests = [];
  const connects = [];

  async function serve(request, response) {
    const host = (request.headers.host ?? "").replace(/:\d+$/, "");
    const url = new URL(request.url, `https://${host}`);
    const record = { host, path: url.pathname + url.search, scheme: request.socket.encrypted ? "https" : "http" };
    requests.push(record);
    response.on("finish", () => {
      record.status = response.statusCode;
    });
    try {
      if (url.pathname === "/api/timedtext") {
        const { type, body } = timedText(url.searchParams);
        response.writeHead(200, { "Content-Type": type }).end(body);
      } else if (url.pathname === "/fixture/player.js") {
        await sendFile(request, response, path.join(FIXTURES, "player.js"), "text/javascript");
      } else if (url.pathname === "/fixture/shared.js") {
        await sendSharedScript(request, response);
      } else if (url.pathname === "/fixture/video.mp4") {
        await sendFile(request, response, video, "video/mp4");
      } else if (PAGES[host]?.[url.pathname]) {
        await sendFile(request, response, path.join(FIXTURES, PAGES[host][url.pathname]), "text/html; charset=utf-8");
      } else {
        response.writeHead(404, { "Content-Type": "text/plain" }).end("not found");
      }
    } catch (error) {
      response.writeHead(500, { "Content-Type": "text/plain" }).end(String(error));
    }
  }

  const site = createServer(serve);
  const proxy = createServer(serve);
  // Offline: no tunnel is opened and the open ones are cut, as when the
  // network goes away.
  let offline = false;
  const tunnels = new Set();
  proxy.on("connect", (request, socket, head) => {
    const [host, port] = request.url.split(":");
    connects.push(request.url);
    if (offline) {
      socket.destroy();
      return;
    }
    if (!SITE_HOSTS.includes(host) || port !== "443") {
      socket.end("HTTP/1.1 403 Forbidden\r\n\r\n");
      return;
    }
    tunnels.add(socket);
    socket.on("close", () => tunnels.delete(socket));
    socket.write("HTTP/1.1 200 Connection Established\r\n\r\n");
    if (head.length) socket.unshift(head);
    const secure = new TLSSocket(socket, { isServer: true, key, cert });
    secure.on("error", () => secure.destroy());
    site.emit("connection", secure);
  });
  await new Promise((resolve) => proxy.listen(0, "127.0.0.1", resolve));
  return {
    proxyUrl: `http://127.0.0.1:${proxy.address().port}`,
    certFile,
    requests,
    connects,
    setOffline(on) {
      offline = on;
      if (on) for (const socket of tunnels) socket.destroy();
    },
    async stop() {
      proxy.closeAllConnections?.();
      site.closeAllConnections?.();
      await new Promise((resolve) => proxy.close(resolve));
      await rm(folder, { recursive: true, force: true });
    },
  };
}
