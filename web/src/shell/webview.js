// The shell's page interface for web views: labels, position and size, and
// files dragged onto the web view with their paths.
import { currentLabels, invoke, listen } from "./core.js";
import { PhysicalPosition, PhysicalSize } from "./dpi.js";
import { Window } from "./window.js";

// {type: "enter"|"over"|"drop"|"leave", paths?: [...], position?: {x, y}}
export const DRAG_DROP = "shell:drag-drop";

export class Webview {
  constructor(label, windowLabel) {
    this.label = label;
    this.window = new Window(windowLabel);
  }

  async position() {
    const p = await invoke("webview.position", { label: this.label });
    return new PhysicalPosition(p.x, p.y);
  }

  async size() {
    const s = await invoke("webview.size", { label: this.label });
    return new PhysicalSize(s.width, s.height);
  }

  toggleDevtools() {
    return invoke("webview.toggle_devtools", { label: this.label });
  }

  onDragDropEvent(handler) {
    return listen(DRAG_DROP, (message) => {
      const payload = { ...message.payload };
      if (payload.position) {
        payload.position = new PhysicalPosition(payload.position.x, payload.position.y);
      }
      handler({ ...message, payload });
    });
  }
}

export function getCurrentWebview() {
  const labels = currentLabels();
  return new Webview(labels?.webview ?? "", labels?.window ?? "");
}

export async function getAllWebviews() {
  const views = await invoke("webview.labels", {});
  return views.map((view) => new Webview(view.label, view.windowLabel));
}
