// The message for study time the storage refused to record.
import { translateText } from "../../i18n/index.js";
import { isQuotaError } from "../player/stored.js";

export function studyWriteFailureText(error) {
  return translateText(
    isQuotaError(error) ? "保存領域がいっぱいのため、学習時間を記録できませんでした" : "学習時間を記録できませんでした",
  );
}
