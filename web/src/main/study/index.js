// The study records of the player window: study-time counting, the goal panel
// with its reminders, the reports menu and the webhook settings.
import { initStudyCounting } from "./counting.js";
import { goalState, initGoalPanel } from "./goal-panel.js";
import { initIntegrationSettings } from "./integrations-settings.js";
import { startReminders } from "./reminder.js";
import { initReportsMenu } from "./reports-menu.js";

export function initStudyRecords() {
  initStudyCounting();
  initGoalPanel();
  initIntegrationSettings();
  initReportsMenu();
  startReminders(goalState);
}
