// The study screens in English at the small, default and maximised window
// sizes: see lib/study-layout.mjs for what is checked.
import { defineLayoutTests } from "./lib/study-layout.mjs";

defineLayoutTests("en");
