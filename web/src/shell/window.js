// The shell's page interface for windows: queries, the window actions the
// application's windows are granted, monitors, and the resized and moved
// events of a window.
import { currentLabels, invoke, listen } from "./core.js";
import { PhysicalPosition, PhysicalSize } from "./dpi.js";

// Events the shell sends to the pages of one window.
export const WINDOW_RESIZED = "shell:window-resized";
export const WINDOW_MOVED = "shell:window-moved";
// {maximized, minimized, fullscreen, alwaysOnTop} whenever one of them changes.
export const WINDOW_STATE = "shell:window-state";

function toMonitor(monitor) {
  if (!monitor) return null;
  return {
    name: monitor.name,
    scaleFactor: monitor.scaleFactor,
    position: new PhysicalPosition(monitor.position.x, monitor.position.y),
    size: new PhysicalSize(monitor.size.width, monitor.size.height),
    workArea: {
      position: new PhysicalPosition(monitor.workArea.position.x, monitor.workArea.position.y),
      size: new PhysicalSize(monitor.workArea.size.width, monitor.workArea.size.height),
    },
  };
}

function sizeArgument(size) {
  return { type: size.type ?? "Logical", width: size.width, height: size.height };
}

function positionArgument(position) {
  return { type: position.type ?? "Logical", x: position.x, y: position.y };
}

export class Window {
  constructor(label) {
    this.label = label;
  }

  #call(operation, args = {}) {
    return invoke(`window.${operation}`, { label: this.label, ...args });
  }

  // queries
  scaleFactor() { return this.#call("scale_factor"); }
  async innerPosition() {
    const p = await this.#call("inner_position");
    return new PhysicalPosition(p.x, p.y);
  }
  async outerPosition() {
    const p = await this.#call("outer_position");
    return new PhysicalPosition(p.x, p.y);
  }
  async innerSize() {
    const s = await this.#call("inner_size");
    return new PhysicalSize(s.width, s.height);
  }
  async outerSize() {
    const s = await this.#call("outer_size");
    return new PhysicalSize(s.width, s.height);
  }
  isFullscreen() { return this.#call("is_fullscreen"); }
  isMinimized() { return this.#call("is_minimized"); }
  isMaximized() { return this.#call("is_maximized"); }
  isFocused() { return this.#call("is_focused"); }
  isDecorated() { return this.#call("is_decorated"); }
  isResizable() { return this.#call("is_resizable"); }
  isMaximizable() { return this.#call("is_maximizable"); }
  isMinimizable() { return this.#call("is_minimizable"); }
  isClosable() { return this.#call("is_closable"); }
  isVisible() { return this.#call("is_visible"); }
  isEnabled() { return this.#call("is_enabled"); }
  isAlwaysOnTop() { return this.#call("is_always_on_top"); }
  title() { return this.#call("title"); }
  theme() { return this.#call("theme"); }

  // actions
  minimize() { return this.#call("minimize"); }
  toggleMaximize() { return this.#call("toggle_maximize"); }
  unmaximize() { return this.#call("unmaximize"); }
  close() { return this.#call("close"); }
  startDragging() { return this.#call("start_dragging"); }
  setSize(size) { return this.#call("set_size", { size: sizeArgument(size) }); }
  setMinSize(size) {
    return this.#call("set_min_size", { size: size ? sizeArgument(size) : null });
  }
  setPosition(position) {
    return this.#call("set_position", { position: positionArgument(position) });
  }
  center() { return this.#call("center"); }
  setTheme(theme) { return this.#call("set_theme", { theme: theme ?? null }); }
  setEffects(effects) { return this.#call("set_effects", { effects }); }
  clearEffects() { return this.#call("set_effects", { effects: null }); }
  setFullscreen(fullscreen) { return this.#call("set_fullscreen", { value: !!fullscreen }); }
  setAlwaysOnTop(onTop) { return this.#call("set_always_on_top", { value: !!onTop }); }

  // events of this window; the handler gets {event, id, payload}
  onResized(handler) {
    return listen(WINDOW_RESIZED, (message) =>
      handler({ ...message, payload: new PhysicalSize(message.payload.width, message.payload.height) }),
    );
  }
  onMoved(handler) {
    return listen(WINDOW_MOVED, (message) =>
      handler({ ...message, payload: new PhysicalPosition(message.payload.x, message.payload.y) }),
    );
  }
  listen(event, handler) { return listen(event, handler); }
}

export function getCurrentWindow() {
  const labels = currentLabels();
  return new Window(labels ? labels.window : "");
}

export async function getAllWindows() {
  const labels = await invoke("window.labels", {});
  return labels.map((label) => new Window(label));
}

export async function currentMonitor() {
  return toMonitor(await invoke("window.current_monitor", { label: currentLabels()?.window }));
}

export async function primaryMonitor() {
  return toMonitor(await invoke("window.primary_monitor", {}));
}

export async function monitorFromPoint(x, y) {
  return toMonitor(await invoke("window.monitor_from_point", { x, y }));
}

export async function availableMonitors() {
  const monitors = await invoke("window.available_monitors", {});
  return monitors.map(toMonitor);
}

export async function cursorPosition() {
  const p = await invoke("window.cursor_position", {});
  return new PhysicalPosition(p.x, p.y);
}
