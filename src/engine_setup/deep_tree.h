// Walking and removing folder trees of any depth through descriptors, never
// by path: at most three descriptors are open at a time, so neither the
// open-file limit nor the path length limit stops a deep tree.
#pragma once

#include <functional>
#include <string>

namespace ardevo {

struct TreeWalkHandlers {
  // Each entry of the open folder `folder`, once the folder is listed whole;
  // `type` is a DT_ value, never DT_UNKNOWN. A non-zero answer (an error
  // number) ends the walk with it.
  std::function<int(int folder, const std::string& name, unsigned char type)> entry;
  // Before the entries of the sub-folder `name` of the folder last entered.
  std::function<void(const std::string& name)> enter;
  // After the whole sub-folder `name`, with its parent open as `parent`.
  std::function<int(int parent, const std::string& name)> leave;
};

// Visits the tree below the open folder `root` depth first: a folder's
// entries in listing order, then its sub-folders in that order. Links are
// never followed. Answers 0, or the error number that ended the walk (ESTALE
// when a folder moved while it was walked).
int walk_tree_at(int root, const TreeWalkHandlers& handlers);

// Removes `name` in the open folder `parent` with everything below it.
// Answers 0 (also when nothing is there) or the error number.
int remove_tree_at(int parent, const std::string& name);

}  // namespace ardevo
