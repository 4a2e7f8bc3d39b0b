// The back end's thumbnail answer for each image path, shared by the file
// browser's icons and the image list, so that neither asks again for a path
// either has asked for while the file is unchanged.
import { assetUrl, invoke } from "../../shell/core.js";
import { fileVersions, versionedAssetUrl } from "../file-versions.js";
import { imageThumbnailAnswers } from "./item-rules.js";

export const imageThumbnails = imageThumbnailAnswers({
  thumbnail: (path) => invoke("get_image_thumbnail", { path }),
  assetUrl,
  fileUrl: versionedAssetUrl,
  versions: fileVersions,
});
