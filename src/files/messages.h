// Every message of the files room, English and Japanese, in one place. A
// command answers text(pair) or text(pair, cause); the language follows
// ui_is_english().
#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace ardevo::files_messages {

struct MessagePair {
  std::string_view english;
  std::string_view japanese;
};

// The pair's text in the message language.
std::string text(const MessagePair& pair);
// "<text>: <cause>".
std::string text(const MessagePair& pair, std::string_view cause);

// The system's text for an error number: "<strerror> (os error <n>)".
std::string os_error_text(int error_number);
// The same for an error code; other categories give their own message.
std::string os_error_text(const std::error_code& error);

// Listing and places.
inline constexpr MessagePair DESKTOP_NOT_FOUND{"Desktop folder not found", "デスクトップフォルダが見つかりません"};
inline constexpr MessagePair FOLDER_NOT_FOUND{"Folder not found", "フォルダが見つかりません"};
inline constexpr MessagePair CANNOT_READ_FOLDER{"Couldn't read the folder", "フォルダを読めません"};
inline constexpr MessagePair LIST_FOLDER_FAILED{"Couldn't list the folder", "フォルダ一覧の取得に失敗しました"};
inline constexpr MessagePair PLACE_DESKTOP{"Desktop", "デスクトップ"};
inline constexpr MessagePair PLACE_DOWNLOADS{"Downloads", "ダウンロード"};
inline constexpr MessagePair PLACE_DOCUMENTS{"Documents", "ドキュメント"};
inline constexpr MessagePair PLACE_PICTURES{"Pictures", "ピクチャ"};
inline constexpr MessagePair PLACE_MUSIC{"Music", "ミュージック"};
inline constexpr MessagePair PLACE_VIDEOS{"Videos", "ビデオ"};

// Entry operations.
inline constexpr MessagePair ENTER_A_NAME{"Enter a name", "名前を入力してください"};
inline constexpr MessagePair NAME_NOT_USABLE{"This name can't be used", "この名前は使えません"};
inline constexpr MessagePair NAME_HAS_SEPARATOR{"Names can't contain path separators", "名前にパス区切り文字は使えません"};
inline constexpr MessagePair NAME_HAS_BAD_CHARS{"The name contains characters that aren't allowed", "名前に使えない文字が含まれています"};
inline constexpr MessagePair PARENT_FOLDER_NOT_FOUND{"Parent folder not found", "親フォルダが見つかりません"};
inline constexpr MessagePair SAME_NAME_EXISTS{"An item with the same name already exists", "同じ名前の項目がすでにあります"};
inline constexpr MessagePair CANNOT_CREATE_FOLDER{"Couldn't create the folder", "フォルダを作成できません"};
inline constexpr MessagePair ITEM_NOT_FOUND{"Item not found", "対象が見つかりません"};
inline constexpr MessagePair NO_PARENT_FOLDER{"Couldn't determine the parent folder", "親フォルダを特定できません"};
inline constexpr MessagePair SOURCE_NOT_FOUND{"Source not found", "移動元が見つかりません"};
inline constexpr MessagePair DESTINATION_NOT_FOUND{"Destination folder not found", "移動先フォルダが見つかりません"};
inline constexpr MessagePair NO_SOURCE_NAME{"Couldn't get the source name", "移動元の名前を取得できません"};
inline constexpr MessagePair ALREADY_IN_LOCATION{"It's already in that location", "すでにその場所にあります"};
inline constexpr MessagePair ALREADY_IN_FOLDER{"It's already in that folder", "すでにそのフォルダにあります"};
inline constexpr MessagePair MOVE_INTO_ITSELF{"A folder can't be moved into itself", "フォルダを自分自身の中へは移動できません"};
inline constexpr MessagePair SAME_NAME_IN_DESTINATION{"An item with the same name already exists in the destination", "移動先に同名の項目があります"};
inline constexpr MessagePair CANNOT_REMOVE_SOURCE_FOLDER{"Couldn't remove the source folder", "移動元フォルダを削除できません"};
inline constexpr MessagePair CANNOT_COPY_FILE{"Couldn't copy the file", "ファイルをコピーできません"};
inline constexpr MessagePair CANNOT_REMOVE_SOURCE_FILE{"Couldn't remove the source file", "移動元ファイルを削除できません"};
inline constexpr MessagePair CANNOT_MOVE{"Couldn't move the item", "移動できません"};
inline constexpr MessagePair CANNOT_DELETE_FOLDER{"Couldn't delete the folder", "フォルダを削除できません"};
inline constexpr MessagePair CANNOT_DELETE_FILE{"Couldn't delete the file", "ファイルを削除できません"};
inline constexpr MessagePair CREATE_FOLDER_FAILED{"Couldn't create the folder", "フォルダの作成に失敗しました"};
inline constexpr MessagePair RENAME_FAILED{"Couldn't rename the item", "名前の変更に失敗しました"};
inline constexpr MessagePair MOVE_FAILED{"Move failed", "移動処理に失敗しました"};
inline constexpr MessagePair DELETE_FAILED{"Delete failed", "削除処理に失敗しました"};

// Folder sizes and ZIP extraction.
inline constexpr MessagePair FOLDER_SIZE_FAILED{"Couldn't calculate the folder size", "フォルダサイズの計算に失敗しました"};
inline constexpr MessagePair NOT_A_ZIP_FILE{"Not a ZIP file", "ZIP ファイルではありません"};
inline constexpr MessagePair CANNOT_CREATE_EXTRACT_FOLDER{"Couldn't create the extract folder", "解凍先フォルダを作成できません"};
inline constexpr MessagePair CANNOT_OPEN_ZIP{"Couldn't open the ZIP file", "ZIP を開けません"};
inline constexpr MessagePair CANNOT_READ_ZIP{"Couldn't read the ZIP file", "ZIP を読めません"};
inline constexpr MessagePair CANNOT_READ_ZIP_ENTRY{"Couldn't read a ZIP entry", "ZIP エントリを読めません"};
inline constexpr MessagePair CANNOT_CREATE_A_FOLDER{"Couldn't create a folder", "フォルダ作成に失敗"};
inline constexpr MessagePair CANNOT_CREATE_EXTRACTED_FILE{"Couldn't create the extracted file", "展開先を作成できません"};
inline constexpr MessagePair EXTRACTION_FAILED{"Extraction failed", "展開に失敗しました"};
inline constexpr MessagePair EXTRACT_ZIP_FAILED{"Couldn't extract the ZIP file", "ZIP の解凍に失敗しました"};
inline constexpr MessagePair ZIP_ENTRY_ENCRYPTED{"the entry is encrypted", "エントリが暗号化されています"};
inline constexpr MessagePair ZIP_CONTENTS_TOO_LARGE{"the archive's contents exceed the space allowed for extraction", "アーカイブの中身が展開できる容量を超えています"};

// Playlists and the picker.
inline constexpr MessagePair NO_FOLDER_FOR_PATH{"Couldn't determine the folder", "フォルダを特定できません"};
inline constexpr MessagePair LIST_AUDIO_FAILED{"Couldn't list audio files", "音声一覧の取得に失敗しました"};
inline constexpr MessagePair LIST_IMAGES_FAILED{"Couldn't list images", "画像一覧の取得に失敗しました"};
inline constexpr MessagePair PICKED_PATH_UNRESOLVED{"Couldn't resolve the selected file path", "選択したファイルパスを解決できません"};
inline constexpr MessagePair FILE_SELECTION_FAILED{"File selection failed", "ファイル選択に失敗しました"};
inline constexpr MessagePair PICKER_TITLE{"Open video / audio / image", "動画 / 音声 / 画像を開く"};
inline constexpr MessagePair FILTER_MEDIA{"Media", "メディア"};
inline constexpr MessagePair FILTER_IMAGES{"Images", "画像"};
inline constexpr MessagePair FILTER_AUDIO{"Audio", "音声"};
inline constexpr MessagePair FILTER_VIDEO{"Video", "動画"};

// Text, companion, temporary and CSV files.
inline constexpr MessagePair TEXT_FILE_NOT_FOUND{"Text file not found", "テキストファイルが見つかりません"};
inline constexpr MessagePair CANNOT_READ_TEXT_FILE{"Couldn't read the text file", "テキストファイルを読めません"};
inline constexpr MessagePair TEXT_FILE_TOO_LARGE{"Text file is too large", "テキストファイルが大きすぎます"};
inline constexpr MessagePair NOT_IN_ORIGINAL_ENCODING{"This text can't be saved in the original encoding", "この文字は元の文字コードでは保存できません"};
inline constexpr MessagePair CANNOT_SAVE_TEXT_FILE{"Couldn't save the text file", "テキストファイルを保存できません"};
inline constexpr MessagePair DESTINATION_FOLDER_MISSING{"The destination folder does not exist", "保存先のフォルダがありません"};
inline constexpr MessagePair CANNOT_OPEN_FILE{"Couldn't open the file", "ファイルを開けませんでした"};
inline constexpr MessagePair CANNOT_CREATE_TEMP_FOLDER{"Couldn't create a temporary folder", "一時フォルダを作成できません"};
inline constexpr MessagePair CANNOT_WRITE_TEMP_FILE{"Couldn't write the temporary file", "一時ファイルを書けません"};
inline constexpr MessagePair TEMP_KIND_REFUSED{"this kind of file is not opened from a temporary file", "この種類のファイルは一時ファイルから開けません"};
inline constexpr MessagePair SAVE_AS_CSV{"Save it as a CSV file", "CSV ファイルとして保存してください"};
inline constexpr MessagePair CANNOT_SAVE_FILE{"Couldn't save the file", "ファイルを保存できません"};

// Cursor preview.
inline constexpr MessagePair CURSOR_NOT_FOUND{"Cursor file not found", "カーソルファイルが見つかりません"};
inline constexpr MessagePair CANNOT_READ_CURSOR{"Couldn't read the cursor", "カーソルを読めません"};
inline constexpr MessagePair CURSOR_TOO_LARGE{"Cursor file is too large", "カーソルファイルが大きすぎます"};

}  // namespace ardevo::files_messages
