// The youtube-study window's script. Its page parts join here.
import "../i18n/index.js";
