// The study screens in Japanese at the small, default and maximised window
// sizes: see lib/study-layout.mjs for what is checked.
import { defineLayoutTests } from "./lib/study-layout.mjs";

defineLayoutTests("ja");
