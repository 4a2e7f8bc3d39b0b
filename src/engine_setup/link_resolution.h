// Where the links of an unpacked tree lead once every link on their way is
// followed, as the system follows them.
#pragma once

#include <atomic>
#include <expected>

namespace ardevo {

// True when every link below the open folder `root` leads to a place inside
// it. A target is followed component by component: a component that is a link
// is replaced by where that link leads, ".." leaves the folder reached so far,
// and a component that does not exist counts as a folder. A link is refused
// when it is absolute or empty, climbs above `root`, goes on below a file,
// loops, or needs more than 40 links to resolve.
// The tree is read once and each link resolved once, so the work grows with
// the size of the tree and of the link texts, and no path is ever built:
// a deep tree or a long path resolves like any other. Fails with the error
// number when the tree cannot be read, and with ECANCELED once `cancel` is set.
std::expected<bool, int> every_link_stays_inside(int root, const std::atomic<bool>& cancel);

}  // namespace ardevo
