// The pixel size of an AVIF picture read from the start of its file (the
// ISO base media boxes of its primary item), so that the browser can show it
// without handing the file to the web engine, which holds on to memory for
// each AVIF file it reads the size of. Null when the bytes do not tell it
// plainly (another layout, a clean aperture that crops the picture, or a
// header longer than the bytes given): the engine is then asked instead.

// The boxes in bytes[start, end): {type, start (of the content), end}; null
// when one runs past the end, unless `cut` allows the last one to (the start
// of a file whose media data is not read).
function boxesIn(bytes, start, end, cut = false) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const boxes = [];
  let at = start;
  while (at + 8 <= end) {
    let size = view.getUint32(at);
    const type = String.fromCharCode(...bytes.subarray(at + 4, at + 8));
    let header = 8;
    if (size === 1) {
      if (at + 16 > end || view.getUint32(at + 8) !== 0) return null;
      size = view.getUint32(at + 12);
      header = 16;
    } else if (size === 0) {
      size = end - at;
    }
    if (size < header) return null;
    if (at + size > end) return cut ? boxes : null;
    boxes.push({ type, start: at + header, end: at + size });
    at += size;
  }
  return boxes;
}

const child = (boxes, type) => boxes?.find((box) => box.type === type) ?? null;

// The property indexes (1-based) associated with `itemId` in an ipma box.
function propertiesOf(bytes, ipma, itemId) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const version = bytes[ipma.start];
  const wideIndexes = (bytes[ipma.start + 3] & 1) === 1;
  let at = ipma.start + 4;
  const entries = view.getUint32(at);
  at += 4;
  for (let entry = 0; entry < entries; entry += 1) {
    const id = version < 1 ? view.getUint16(at) : view.getUint32(at);
    at += version < 1 ? 2 : 4;
    const count = bytes[at];
    at += 1;
    const indexes = [];
    for (let n = 0; n < count; n += 1) {
      indexes.push(wideIndexes ? view.getUint16(at) & 0x7fff : bytes[at] & 0x7f);
      at += wideIndexes ? 2 : 1;
    }
    if (at > ipma.end) return null;
    if (id === itemId) return indexes;
  }
  return null;
}

// {width, height} of the primary item, turned as its irot box says, or null.
export function avifPictureSize(bytes) {
  try {
    const top = boxesIn(bytes, 0, bytes.length, true);
    const ftyp = child(top, "ftyp");
    const meta = child(top, "meta");
    if (!ftyp || !meta) return null;
    const brands = String.fromCharCode(...bytes.subarray(ftyp.start, ftyp.end));
    if (!brands.includes("avif")) return null;
    const inMeta = boxesIn(bytes, meta.start + 4, meta.end);
    const pitm = child(inMeta, "pitm");
    const iprp = child(inMeta, "iprp");
    if (!pitm || !iprp) return null;
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const primary = bytes[pitm.start] === 0 ? view.getUint16(pitm.start + 4) : view.getUint32(pitm.start + 4);
    const inIprp = boxesIn(bytes, iprp.start, iprp.end);
    const ipco = child(inIprp, "ipco");
    const ipma = child(inIprp, "ipma");
    if (!ipco || !ipma) return null;
    const properties = boxesIn(bytes, ipco.start, ipco.end);
    const indexes = propertiesOf(bytes, ipma, primary);
    if (!properties || !indexes) return null;
    const own = indexes.map((index) => properties[index - 1]).filter(Boolean);
    const ispe = child(own, "ispe");
    if (!ispe || child(own, "clap")) return null;
    const width = view.getUint32(ispe.start + 4);
    const height = view.getUint32(ispe.start + 8);
    if (width === 0 || height === 0) return null;
    const irot = child(own, "irot");
    const quarterTurns = irot ? bytes[irot.start] & 3 : 0;
    return quarterTurns % 2 === 1 ? { width: height, height: width } : { width, height };
  } catch {
    return null;
  }
}
