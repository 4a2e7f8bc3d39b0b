// The small vector icons of the file browser, built as elements (never from
// markup text). Each is a 24 x 24 drawing in the current text colour.
const SVG = "http://www.w3.org/2000/svg";

const ICON_PATHS = {
  folder: ["M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z"],
  media: ["M5 3h10l4 4v14H5z", "M10 10.5v6l5-3z"],
  zip: ["M5 3h10l4 4v14H5z", "M11 3v2h2v2h-2v2h2v2h-2v2", "M10 14h3v3h-3z"],
  text: ["M5 3h10l4 4v14H5z", "M8.5 11h7M8.5 14h7M8.5 17h4"],
  cursor: ["M6 3.5 18.5 14H12l-1.2 5.2L6 3.5Z"],
  list: ["M8 6h12M8 12h12M8 18h12", "M4 6h.01M4 12h.01M4 18h.01"],
  tiles: ["M4 5h5v5H4zM4 14h5v5H4z", "M12 7h8M12 16h8"],
  icons: ["M4 4h6v6H4zM14 4h6v6h-6zM4 14h6v6H4zM14 14h6v6h-6z"],
  "large-icons": ["M3 3h18v18H3z", "M3 15l5-5 5 5 3-3 5 5"],
};

export function icon(name, className = "icon") {
  const svg = document.createElementNS(SVG, "svg");
  svg.setAttribute("class", className);
  svg.setAttribute("viewBox", "0 0 24 24");
  svg.setAttribute("aria-hidden", "true");
  for (const d of ICON_PATHS[name] ?? ICON_PATHS.media) {
    const path = document.createElementNS(SVG, "path");
    path.setAttribute("d", d);
    svg.append(path);
  }
  return svg;
}

// The arrow shown for cursor files while their picture loads or when it fails.
export function cursorIcon() {
  return icon("cursor", "icon file-browser-cursor-icon");
}
