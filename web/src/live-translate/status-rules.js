// What a session phase looks like on the page.
export const LIVE_PHASES = ["listening", "starting"];

export function isLivePhase(phase) {
  return LIVE_PHASES.includes(phase);
}

export function statusView(phase) {
  const live = isLivePhase(phase);
  return {
    live,
    dotClass: `is-${phase}`,
    toggleKey: live ? "■ 止める" : "● 聞く",
    showSettingsNote: live,
    errorInFooter: phase === "error",
  };
}

// Ctrl+Alt+L in any letter case.
export function isToggleShortcut(event) {
  return event.ctrlKey && event.altKey && String(event.key).toLowerCase() === "l";
}
