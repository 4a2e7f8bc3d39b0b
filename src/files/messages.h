// Every message of the files room, Japanese and English, in one place. A
// command answers text(message) or text(message, cause); the language follows
// ui_is_english().
#pragma once

#include "core/messages.h"

namespace ardevo::files_messages {

using ardevo::Message;
using ardevo::os_error_text;
using ardevo::text;

// Listing and places.
inline constexpr Message DESKTOP_NOT_FOUND{"デスクトップフォルダが見つかりません", "Desktop folder not found"};
// Answered by list_browser_dir and list_folder_media when the resolved folder is not an existing
// folder.
inline constexpr Message FOLDER_NOT_FOUND{"フォルダが見つかりません", "Folder not found"};
// Always given a cause here: both listings append os_error_text(errno) when opendir fails.
inline constexpr Message CANNOT_READ_FOLDER{"フォルダを読めません", "Couldn't read the folder"};
// Each Message pairs the Japanese text first with the English second, and that order is how text
// hands them to bilingual.
inline constexpr Message LIST_FOLDER_FAILED{"フォルダ一覧の取得に失敗しました", "Couldn't list the folder"};
// The six PLACE_ labels name the known folders in list_browser_places, in the same order as its
// table there.
inline constexpr Message PLACE_DESKTOP{"デスクトップ", "Desktop"};
inline constexpr Message PLACE_DOWNLOADS{"ダウンロード", "Downloads"};
inline constexpr Message PLACE_DOCUMENTS{"ドキュメント", "Documents"};
inline constexpr Message PLACE_PICTURES{"ピクチャ", "Pictures"};
inline constexpr Message PLACE_MUSIC{"ミュージック", "Music"};
inline constexpr Message PLACE_VIDEOS{"ビデオ", "Videos"};

// Entry operations.
inline constexpr Message ENTER_A_NAME{"名前を入力してください", "Enter a name"};
// Like the other entries in this group, it is shown through text, or through text with a cause
// when one is given.
inline constexpr Message NAME_NOT_USABLE{"この名前は使えません", "This name can't be used"};
inline constexpr Message NAME_HAS_SEPARATOR{"名前にパス区切り文字は使えません", "Names can't contain path separators"};
inline constexpr Message NAME_HAS_BAD_CHARS{"名前に使えない文字が含まれています", "The name contains characters that aren't allowed"};
inline constexpr Message PARENT_FOLDER_NOT_FOUND{"親フォルダが見つかりません", "Parent folder not found"};
inline constexpr Message SAME_NAME_EXISTS{"同じ名前の項目がすでにあります", "An item with the same name already exists"};
inline constexpr Message CANNOT_CREATE_FOLDER{"フォルダを作成できません", "Couldn't create the folder"};
inline constexpr Message ITEM_NOT_FOUND{"対象が見つかりません", "Item not found"};
inline constexpr Message NO_PARENT_FOLDER{"親フォルダを特定できません", "Couldn't determine the parent folder"};
inline constexpr Message SOURCE_NOT_FOUND{"移動元が見つかりません", "Source not found"};
inline constexpr Message DESTINATION_NOT_FOUND{"移動先フォルダが見つかりません", "Destination folder not found"};
inline constexpr Message NO_SOURCE_NAME{"移動元の名前を取得できません", "Couldn't get the source name"};
inline constexpr Message ALREADY_IN_LOCATION{"すでにその場所にあります", "It's already in that location"};
inline constexpr Message ALREADY_IN_FOLDER{"すでにそのフォルダにあります", "It's already in that folder"};
inline constexpr Message MOVE_INTO_ITSELF{"フォルダを自分自身の中へは移動できません", "A folder can't be moved into itself"};
inline constexpr Message SAME_NAME_IN_DESTINATION{"移動先に同名の項目があります", "An item with the same name already exists in the destination"};
inline constexpr Message CANNOT_REMOVE_SOURCE_FOLDER{"移動元フォルダを削除できません", "Couldn't remove the source folder"};
inline constexpr Message CANNOT_COPY_FILE{"ファイルをコピーできません", "Couldn't copy the file"};
inline constexpr Message CANNOT_REMOVE_SOURCE_FILE{"移動元ファイルを削除できません", "Couldn't remove the source file"};
inline constexpr Message CANNOT_MOVE{"移動できません", "Couldn't move the item"};
inline constexpr Message CANNOT_DELETE_FOLDER{"フォルダを削除できません", "Couldn't delete the folder"};
inline constexpr Message CANNOT_DELETE_FILE{"ファイルを削除できません", "Couldn't delete the file"};
// Has the same English text as CANNOT_CREATE_FOLDER; only the Japanese differs.
inline constexpr Message CREATE_FOLDER_FAILED{"フォルダの作成に失敗しました", "Couldn't create the folder"};
inline constexpr Message RENAME_FAILED{"名前の変更に失敗しました", "Couldn't rename the item"};
inline constexpr Message MOVE_FAILED{"移動処理に失敗しました", "Move failed"};
inline constexpr Message DELETE_FAILED{"削除処理に失敗しました", "Delete failed"};

// Folder sizes and ZIP extraction.
inline constexpr Message FOLDER_SIZE_FAILED{"フォルダサイズの計算に失敗しました", "Couldn't calculate the folder size"};
inline constexpr Message NOT_A_ZIP_FILE{"ZIP ファイルではありません", "Not a ZIP file"};
inline constexpr Message CANNOT_CREATE_EXTRACT_FOLDER{"解凍先フォルダを作成できません", "Couldn't create the extract folder"};
inline constexpr Message CANNOT_OPEN_ZIP{"ZIP を開けません", "Couldn't open the ZIP file"};
inline constexpr Message CANNOT_READ_ZIP{"ZIP を読めません", "Couldn't read the ZIP file"};
inline constexpr Message CANNOT_READ_ZIP_ENTRY{"ZIP エントリを読めません", "Couldn't read a ZIP entry"};
inline constexpr Message CANNOT_CREATE_A_FOLDER{"フォルダ作成に失敗", "Couldn't create a folder"};
inline constexpr Message CANNOT_CREATE_EXTRACTED_FILE{"展開先を作成できません", "Couldn't create the extracted file"};
inline constexpr Message EXTRACTION_FAILED{"展開に失敗しました", "Extraction failed"};
inline constexpr Message EXTRACT_ZIP_FAILED{"ZIP の解凍に失敗しました", "Couldn't extract the ZIP file"};
// Starts in lower case, unlike the full messages, which suits it to the cause part of
// text(message, cause).
inline constexpr Message ZIP_ENTRY_ENCRYPTED{"エントリが暗号化されています", "the entry is encrypted"};
// Also a lower-case fragment, fit to follow another message as its cause.
inline constexpr Message ZIP_CONTENTS_TOO_LARGE{"アーカイブの中身が展開できる容量を超えています", "the archive's contents exceed the space allowed for extraction"};

// Playlists and the picker.
inline constexpr Message NO_FOLDER_FOR_PATH{"フォルダを特定できません", "Couldn't determine the folder"};
inline constexpr Message LIST_AUDIO_FAILED{"音声一覧の取得に失敗しました", "Couldn't list audio files"};
inline constexpr Message LIST_IMAGES_FAILED{"画像一覧の取得に失敗しました", "Couldn't list images"};
// Returned by pick_media_file when the shell's answer is empty or not an absolute path.
inline constexpr Message PICKED_PATH_UNRESOLVED{"選択したファイルパスを解決できません", "Couldn't resolve the selected file path"};
inline constexpr Message FILE_SELECTION_FAILED{"ファイル選択に失敗しました", "File selection failed"};
// The dialog title and the four filter labels of media_picker_options, listed in the order the
// filters appear.
inline constexpr Message PICKER_TITLE{"動画 / 音声 / 画像を開く", "Open video / audio / image"};
inline constexpr Message FILTER_MEDIA{"メディア", "Media"};
inline constexpr Message FILTER_IMAGES{"画像", "Images"};
inline constexpr Message FILTER_AUDIO{"音声", "Audio"};
inline constexpr Message FILTER_VIDEO{"動画", "Video"};

// Text, companion, temporary and CSV files.
inline constexpr Message TEXT_FILE_NOT_FOUND{"テキストファイルが見つかりません", "Text file not found"};
inline constexpr Message CANNOT_READ_TEXT_FILE{"テキストファイルを読めません", "Couldn't read the text file"};
inline constexpr Message TEXT_FILE_TOO_LARGE{"テキストファイルが大きすぎます", "Text file is too large"};
inline constexpr Message NOT_IN_ORIGINAL_ENCODING{"この文字は元の文字コードでは保存できません", "This text can't be saved in the original encoding"};
inline constexpr Message CANNOT_SAVE_TEXT_FILE{"テキストファイルを保存できません", "Couldn't save the text file"};
inline constexpr Message DESTINATION_FOLDER_MISSING{"保存先のフォルダがありません", "The destination folder does not exist"};
inline constexpr Message CANNOT_OPEN_FILE{"ファイルを開けませんでした", "Couldn't open the file"};
inline constexpr Message CANNOT_CREATE_TEMP_FOLDER{"一時フォルダを作成できません", "Couldn't create a temporary folder"};
inline constexpr Message CANNOT_WRITE_TEMP_FILE{"一時ファイルを書けません", "Couldn't write the temporary file"};
// Another lower-case fragment suited to serve as a cause.
inline constexpr Message TEMP_KIND_REFUSED{"この種類のファイルは一時ファイルから開けません", "this kind of file is not opened from a temporary file"};
inline constexpr Message SAVE_AS_CSV{"CSV ファイルとして保存してください", "Save it as a CSV file"};
inline constexpr Message CANNOT_SAVE_FILE{"ファイルを保存できません", "Couldn't save the file"};

// Cursor preview.
inline constexpr Message CURSOR_NOT_FOUND{"カーソルファイルが見つかりません", "Cursor file not found"};
inline constexpr Message CANNOT_READ_CURSOR{"カーソルを読めません", "Couldn't read the cursor"};
inline constexpr Message CURSOR_TOO_LARGE{"カーソルファイルが大きすぎます", "Cursor file is too large"};

}  // namespace ardevo::files_messages
