import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { test } from "node:test";
import { avifPictureSize } from "../../../web/src/main/browser/avif-size.js";

// ISO base media boxes, built by hand.
const u8 = (value) => Buffer.from([value]);
const u16 = (value) => Buffer.from([value >> 8, value & 0xff]);
const u32 = (value) => {
  const bytes = Buffer.alloc(4);
  bytes.writeUInt32BE(value);
  return bytes;
};
const box = (type, ...content) => {
  const body = Buffer.concat(content);
  return Buffer.concat([u32(body.length + 8), Buffer.from(type, "latin1"), body]);
};
const fullBox = (type, version, flags, ...content) =>
  box(type, u8(version), Buffer.from([flags >> 16, (flags >> 8) & 0xff, flags & 0xff]), ...content);
const ispe = (width, height) => fullBox("ispe", 0, 0, u32(width), u32(height));

// A still picture's header: `properties` in ipco order and, for each item,
// the 1-based indexes of its properties; the media data follows.
function pictureHeader({ brand = "avif", primary = 1, properties, items }) {
  const associations = Object.entries(items).map(([id, indexes]) =>
    Buffer.concat([u16(Number(id)), u8(indexes.length), ...indexes.map((index) => u8(0x80 | index))]));
  return Buffer.concat([
    box("ftyp", Buffer.from(`${brand}\0\0\0\0mif1${brand}`, "latin1")),
    fullBox("meta", 0, 0,
      fullBox("hdlr", 0, 0, u32(0), Buffer.from("pict"), Buffer.alloc(13)),
      fullBox("pitm", 0, 0, u16(primary)),
      box("iprp",
        box("ipco", ...properties),
        fullBox("ipma", 0, 0, u32(associations.length), ...associations))),
    box("mdat", Buffer.alloc(64, 7)),
  ]);
}

const bytesOf = (buffer) => new Uint8Array(buffer.buffer, buffer.byteOffset, buffer.length);

test("the pixel size is read from the primary item's own properties", () => {
  const cases = [
    { why: "one item", header: { properties: [ispe(3000, 2000)], items: { 1: [1] } }, size: { width: 3000, height: 2000 } },
    { why: "a quarter turn swaps the sides", header: { properties: [ispe(3000, 2000), box("irot", u8(1))], items: { 1: [1, 2] } }, size: { width: 2000, height: 3000 } },
    { why: "a half turn keeps them", header: { properties: [ispe(3000, 2000), box("irot", u8(2))], items: { 1: [1, 2] } }, size: { width: 3000, height: 2000 } },
    { why: "another item's size is not the picture's", header: { primary: 2, properties: [ispe(160, 120), ispe(4000, 3000)], items: { 1: [1], 2: [2] } }, size: { width: 4000, height: 3000 } },
    { why: "a crop the header does not resolve", header: { properties: [ispe(3000, 2000), box("clap", Buffer.alloc(32))], items: { 1: [1, 2] } }, size: null },
    { why: "another image format", header: { brand: "heic", properties: [ispe(3000, 2000)], items: { 1: [1] } }, size: null },
    { why: "no size for the primary item", header: { primary: 3, properties: [ispe(3000, 2000)], items: { 1: [1] } }, size: null },
  ];
  for (const { why, header, size } of cases) {
    assert.deepEqual(avifPictureSize(bytesOf(pictureHeader(header))), size, why);
  }
});

test("bytes that stop inside the header or are no header at all give no size", () => {
  const whole = pictureHeader({ properties: [ispe(3000, 2000)], items: { 1: [1] } });
  const metaEnd = whole.indexOf(Buffer.from("mdat")) - 4;
  assert.deepEqual(avifPictureSize(bytesOf(whole.subarray(0, metaEnd + 10))), { width: 3000, height: 2000 },
    "the media data may be cut");
  for (const cut of [0, 7, 40, metaEnd - 1]) assert.equal(avifPictureSize(bytesOf(whole.subarray(0, cut))), null, `cut at ${cut}`);
  assert.equal(avifPictureSize(bytesOf(Buffer.from("not a picture at all, just some text"))), null);
  const lying = Buffer.from(whole);
  lying.writeUInt32BE(0xffff, whole.indexOf(Buffer.from("ipco")) - 4);
  assert.equal(avifPictureSize(bytesOf(lying)), null, "a box longer than its parent");
});

test("a picture written by ffmpeg has its size read from the start of the file", () => {
  const folder = mkdtempSync(path.join(tmpdir(), "ardevo-avif-"));
  try {
    const file = path.join(folder, "picture.avif");
    execFileSync("ffmpeg", ["-loglevel", "error", "-f", "lavfi", "-i", "testsrc2=size=96x64", "-frames:v", "1",
      "-c:v", "libaom-av1", "-still-picture", "1", "-cpu-used", "8", file]);
    const bytes = readFileSync(file);
    assert.deepEqual(avifPictureSize(bytesOf(bytes)), { width: 96, height: 64 });
    const mediaData = bytes.indexOf(Buffer.from("mdat"));
    assert.deepEqual(avifPictureSize(bytesOf(bytes.subarray(0, mediaData + 20))), { width: 96, height: 64 });
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});
