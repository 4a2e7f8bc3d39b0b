// The shell's page interface for desktop notifications.
import { invoke } from "./core.js";

export function isPermissionGranted() {
  return invoke("notification.is_permission_granted", {});
}

export function requestPermission() {
  return invoke("notification.request_permission", {});
}

// `options` is a title, or {title, body}.
export function sendNotification(options) {
  const { title = "", body = "" } = typeof options === "string" ? { title: options } : options;
  return invoke("notification.notify", { title, body });
}
