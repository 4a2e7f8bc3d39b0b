// The rules that keep an archive entry inside its extract folder, shared by
// every unpacking in the program.
#pragma once

#include <locale.h>

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/handles.h"

namespace ardevo {

// The components an entry name leads to below the extract folder, or none
// when the name is unsafe: it holds a NUL, begins with "/" or "\", carries a
// drive prefix ("C:"), or climbs above the start with "..". Both "/" and
// "\" separate components; "." and empty components are dropped.
std::optional<std::vector<std::string>> safe_entry_components(std::string_view name);

// A name ending in "/" or "\" is a folder entry.
bool is_folder_entry_name(std::string_view name);

// Opens (creating where missing, mode `mode`) the folders of `parts` below
// the open folder `root`, never passing through a link: a link on the way
// fails with ELOOP or ENOTDIR. Fails with the error number.
std::expected<UniqueFd, int> open_entry_folders(int root, std::span<const std::string> parts,
                                                unsigned mode = 0777);

// libarchive converts entry names to the thread's character set; while this
// lives that is UTF-8 (from UTF-8 for flagged entries, from the archive's
// declared set for the others).
class Utf8EntryNames {
 public:
  Utf8EntryNames();
  ~Utf8EntryNames();
  Utf8EntryNames(const Utf8EntryNames&) = delete;
  Utf8EntryNames& operator=(const Utf8EntryNames&) = delete;

 private:
  locale_t locale_;
  locale_t previous_ = LC_GLOBAL_LOCALE;
};

}  // namespace ardevo
