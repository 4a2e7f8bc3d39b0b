// The transcript list #audio-transcript-list. A transcript of a long film has
// thousands of sentences, so rows are made only near the view: the list is
// cut into chunks of rows, each an empty block of its estimated height until
// it comes near the view, and emptied again (keeping its height) when it
// has gone far away, unless one of its rows holds an open editor or panel
// (an element marked data-keeps-row), whose typed text would be lost.
// Following playback changes two lines' classes and scrolls only when the
// playing sentence changes.
import { requireElement } from "../dom.js";
import { openState } from "../open-state.js";
import { askPageHooks, runPageHooks } from "../page-hooks.js";
import { blanksOf } from "./blanks.js";
import { fillLine } from "./line-view.js";
import { rowToolsTemplate } from "./row-tools.js";
import { captionJaOn, isRevealed, japaneseLines, sentenceAtTime, transcriptSentences } from "./state.js";

const CHUNK_ROWS = 20;
// Rows within this distance of the view are made.
const NEAR_PX = 600;
const NEAR = `${NEAR_PX}px 0px`;
const USER_SCROLL_HOLD_MS = 6000;

let list = null;
let empty = null;
let video = null;
let observer = null;
let chunks = [];
let rowHeight = 48;
let toolsTemplate = null;
let shown = () => false;
let activeRow = -1;
let renderedSentences = null;
let lastUserScroll = -Infinity;
// Rows are not dropped while a drag over their words runs.
let holdRows = false;
let sweepPending = false;

export function initListView(isShown) {
  list = requireElement("#audio-transcript-list");
  empty = requireElement("#audio-transcript-empty");
  video = requireElement("#video");
  shown = isShown;
  observer = new IntersectionObserver(onIntersection, { root: list, rootMargin: NEAR });
  const userScrolled = () => {
    lastUserScroll = performance.now();
  };
  list.addEventListener("wheel", userScrolled, { passive: true });
  list.addEventListener("touchmove", userScrolled, { passive: true });
  list.addEventListener("pointerdown", (event) => {
    if (event.target === list || event.target.classList?.contains("audio-transcript-chunk")) userScrolled();
  });
}

export function holdRenderedRows(hold) {
  holdRows = hold;
}

function onIntersection(entries) {
  for (const entry of entries) {
    const chunk = chunks[Number(entry.target.dataset.chunk)];
    if (!chunk || chunk.element !== entry.target) continue;
    if (entry.isIntersecting) fillChunk(chunk);
    else emptyChunk(chunk);
  }
}

function lineFacts(row, pointedAt) {
  const sentence = transcriptSentences()[row];
  const fileKey = openState.mediaKey;
  const japanese = japaneseLines();
  const blanked = fileKey ? blanksOf(fileKey, sentence) : new Set();
  return {
    sentence,
    words: pointedAt || blanked.size > 0 || askPageHooks("transcript-line-detail", row),
    japanese: captionJaOn() && japanese ? japanese[row] : "",
    hidden: askPageHooks("transcript-line-hidden", row),
    dictation: askPageHooks("transcript-dictation-mode"),
    blanked,
    revealed: (word) => isRevealed(row, word),
  };
}

function renderLine(button, row, pointedAt = false) {
  fillLine(button, lineFacts(row, pointedAt));
  button.classList.toggle("is-active", row === activeRow);
  runPageHooks("transcript-line-rendered", row, button);
}

function makeRow(row) {
  const item = document.createElement("div");
  item.className = "audio-transcript-row";
  item.setAttribute("role", "listitem");
  const line = document.createElement("button");
  line.type = "button";
  line.className = "audio-transcript-line";
  line.dataset.index = String(row);
  renderLine(line, row);
  item.append(line);
  if (toolsTemplate) {
    item.classList.add("has-tools");
    const tools = toolsTemplate.cloneNode(true);
    for (const button of tools.children) button.dataset.index = String(row);
    item.append(tools);
  }
  return item;
}

// The first made chunk that reaches the view's top or below it: what the
// user sees stays in place when a chunk before it is made.
function viewAnchor(except) {
  const top = list.scrollTop;
  for (const chunk of chunks) {
    if (!chunk.filled || chunk === except) continue;
    if (chunk.element.offsetTop + chunk.element.offsetHeight > top) return chunk.element;
  }
  return null;
}

function fillChunk(chunk) {
  if (chunk.filled) return;
  const element = chunk.element;
  const before = element.offsetHeight;
  const aboveView = element.offsetTop + before <= list.scrollTop;
  const anchor = viewAnchor(chunk);
  const anchorTop = anchor?.offsetTop ?? 0;
  const rows = document.createDocumentFragment();
  for (let row = chunk.first; row < chunk.first + chunk.count; row += 1) rows.append(makeRow(row));
  element.replaceChildren(rows);
  element.style.height = "";
  chunk.filled = true;
  const after = element.offsetHeight;
  if (chunk.count > 0) rowHeight = after / chunk.count;
  // A chunk before what is shown that grew or shrank would move it.
  if (anchor) {
    if (anchor.offsetTop !== anchorTop) list.scrollTop += anchor.offsetTop - anchorTop;
  } else if (aboveView && after !== before) {
    list.scrollTop += after - before;
  }
}

function emptyChunk(chunk) {
  if (!chunk.filled || holdRows || chunk.element.contains(document.activeElement)) return;
  if (chunk.element.querySelector("[data-keeps-row]")) return;
  chunk.element.style.height = `${chunk.element.offsetHeight}px`;
  chunk.element.replaceChildren();
  chunk.filled = false;
}

// Drops every row and lays the list out again from the transcript. A new
// transcript starts at the top; the same one keeps its scroll position. The
// rows in view are made at once, those near it as they come close.
export function renderTranscriptList() {
  const sentences = transcriptSentences();
  const count = shown() ? sentences.length : 0;
  // An empty list reads no layout: the page's first render would otherwise
  // lay out the whole page once more before it has even been painted.
  const keepScroll = count > 0 && sentences === renderedSentences ? list.scrollTop : 0;
  renderedSentences = sentences;
  observer.disconnect();
  chunks = [];
  empty.hidden = count > 0;
  toolsTemplate = count > 0 ? rowToolsTemplate() : null;
  const blocks = document.createDocumentFragment();
  for (let first = 0, index = 0; first < count; first += CHUNK_ROWS, index += 1) {
    const element = document.createElement("div");
    element.className = "audio-transcript-chunk";
    element.setAttribute("role", "presentation");
    element.dataset.chunk = String(index);
    const rows = Math.min(CHUNK_ROWS, count - first);
    element.style.height = `${Math.round(rows * rowHeight)}px`;
    chunks.push({ element, first, count: rows, filled: false });
    blocks.append(element);
  }
  list.replaceChildren(blocks);
  if (count > 0) fillChunksInView(keepScroll);
  for (const chunk of chunks) observer.observe(chunk.element);
  activeRow = -1;
  runPageHooks("transcript-list-rendered");
  updateActiveLine();
}

function fillChunksInView(scrollTop) {
  list.scrollTop = scrollTop;
  const viewTop = list.scrollTop;
  const viewBottom = viewTop + list.clientHeight;
  for (const chunk of chunks) {
    const top = chunk.element.offsetTop;
    if (top >= viewBottom) break;
    if (top + chunk.element.offsetHeight > viewTop) fillChunk(chunk);
  }
}

function chunkOf(row) {
  return chunks[Math.floor(row / CHUNK_ROWS)] ?? null;
}

// The line button of a row when it is made, else null.
export function lineElement(row) {
  const chunk = chunkOf(row);
  if (!chunk?.filled) return null;
  return chunk.element.children[row - chunk.first]?.querySelector(".audio-transcript-line") ?? null;
}

// The row element (line and tools) of a row when it is made, else null.
export function rowElement(row) {
  const chunk = chunkOf(row);
  return chunk?.filled ? (chunk.element.children[row - chunk.first] ?? null) : null;
}

// Every made row element with its index.
export function* renderedRows() {
  for (const chunk of chunks) {
    if (!chunk.filled) continue;
    for (let i = 0; i < chunk.count; i += 1) yield [chunk.first + i, chunk.element.children[i]];
  }
}

// Renders every made line again (after a change of the blanks).
export function refreshRenderedLines() {
  for (const [row, item] of renderedRows()) {
    const line = item.querySelector(".audio-transcript-line");
    if (line) renderLine(line, row);
  }
}

// Renders a line again; `pointedAt` gives its words their own spans even
// when nothing marks them (the pointer is over the line).
export function renderTranscriptLine(row, pointedAt = false) {
  const line = lineElement(row);
  if (line) renderLine(line, row, pointedAt);
}

// A chunk made at once for a jump may be left far behind by the next jump
// before the observer ever saw it near the view, so it would never hear of
// it leaving: after jumps, chunks far from the view are emptied here.
function sweepFarChunks() {
  sweepPending = false;
  const top = list.scrollTop - NEAR_PX;
  const bottom = list.scrollTop + list.clientHeight + NEAR_PX;
  for (const chunk of chunks) {
    if (!chunk.filled) continue;
    const chunkTop = chunk.element.offsetTop;
    if (chunkTop > bottom || chunkTop + chunk.element.offsetHeight < top) emptyChunk(chunk);
  }
}

// Scrolls the list, and only the list, so that the row is in view with the
// least movement.
function scrollRowIntoView(row) {
  const chunk = chunkOf(row);
  if (!chunk) return;
  if (!chunk.filled && !sweepPending) {
    sweepPending = true;
    requestAnimationFrame(sweepFarChunks);
  }
  fillChunk(chunk);
  const item = chunk.element.children[row - chunk.first];
  if (!item) return;
  const top = item.getBoundingClientRect().top - list.getBoundingClientRect().top + list.scrollTop;
  const bottom = top + item.offsetHeight;
  const viewTop = list.scrollTop;
  const viewBottom = viewTop + list.clientHeight;
  if (top < viewTop) list.scrollTop = top;
  else if (bottom > viewBottom) list.scrollTop = Math.min(top, bottom - list.clientHeight);
}

export function activeTranscriptRow() {
  return activeRow;
}

// Marks the sentence playing now (or `row` when the caller knows it) and
// brings it into view, unless the user scrolled the list in the last six
// seconds.
export function updateActiveLine(row = sentenceAtTime(video.currentTime)) {
  if (row === activeRow) return;
  lineElement(activeRow)?.classList.remove("is-active");
  activeRow = row;
  if (row < 0 || chunks.length === 0) return;
  lineElement(row)?.classList.add("is-active");
  if (performance.now() - lastUserScroll >= USER_SCROLL_HOLD_MS) {
    scrollRowIntoView(row);
    lineElement(row)?.classList.add("is-active");
  }
}
