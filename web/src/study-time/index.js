// The shared study-time asset: the counting rule and the stored study objects
// that the player windows and the YouTube study panel count into.
export {
  AFTER_PAUSE_MS,
  AFTER_STUDY_ACTION_MS,
  INPUT_IDLE_LIMIT_MS,
  is_study_counting,
  study_date_key,
  studyFileOf,
  tickSeconds,
} from "./rules.js";
export {
  STUDY_GOAL_MINUTES_KEY,
  STUDY_LAST_COUNTED_KEY,
  STUDY_TIME_KEY,
  add_study_seconds,
  createStudyRecorder,
  readLastCountedAt,
  read_study_files,
  read_study_goal_minutes,
  read_study_seconds,
  reportStudyWriteFailuresWith,
  watchStudyStore,
} from "./store.js";
