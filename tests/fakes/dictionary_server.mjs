// A stand-in for the public English dictionary over TLS on 127.0.0.1, with a
// throw-away certificate authority and server certificate made by openssl.
// It answers GET /api/v2/entries/en/<word> from a table of words (404 for the
// rest) and records every request path.
import { execFileSync } from "node:child_process";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { createServer } from "node:https";
import { tmpdir } from "node:os";
import path from "node:path";

function openssl(...args) {
  execFileSync("openssl", args, { stdio: ["ignore", "ignore", "pipe"] });
}

// A CA and a certificate for 127.0.0.1 signed by it.
async function makeCertificates(folder) {
  const file = (name) => path.join(folder, name);
  openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Ardevo test CA",
    "-keyout", file("ca.key"), "-out", file("ca.pem"));
  openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", file("server.key"), "-out", file("server.csr"));
  await writeFile(file("ext.cnf"), "subjectAltName=IP:127.0.0.1\n");
  openssl("x509", "-req", "-in", file("server.csr"), "-CA", file("ca.pem"), "-CAkey", file("ca.key"), "-CAcreateserial",
    "-days", "2", "-extfile", file("ext.cnf"), "-out", file("server.pem"));
  return { caFile: file("ca.pem"), key: await readFile(file("server.key")), cert: await readFile(file("server.pem")) };
}

export async function startDictionaryServer(words) {
  const folder = await mkdtemp(path.join(tmpdir(), "ardevo-dictionary-"));
  const { caFile, key, cert } = await makeCertificates(folder);
  const requests = [];
  const server = createServer({ key, cert }, (request, response) => {
    requests.push({ path: request.url, userAgent: request.headers["user-agent"] });
    const word = decodeURIComponent(request.url.replace(/^\/api\/v2\/entries\/en\//, ""));
    const answer = request.url.startsWith("/api/v2/entries/en/") && Object.hasOwn(words, word) ? words[word] : null;
    if (answer === null) {
      response.writeHead(404, { "Content-Type": "application/json" }).end('{"title":"No Definitions Found"}');
    } else if (typeof answer === "number") {
      response.writeHead(answer).end();
    } else {
      response.writeHead(200, { "Content-Type": "application/json" }).end(JSON.stringify(answer));
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    url: `https://127.0.0.1:${server.address().port}`,
    caFile,
    requests,
    async stop() {
      await new Promise((resolve) => server.close(resolve));
      await rm(folder, { recursive: true, force: true });
    },
  };
}
