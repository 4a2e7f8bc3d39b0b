// Where the links of an unpacked tree lead once every link on their way is
// followed, as the system follows them.
#pragma once

#include <expected>

namespace ardevo {

// True when every link below the open folder `root` leads to a place inside
// it. A target is followed component by component: a component that is a link
// is replaced by that link's target, ".." leaves the folder reached so far,
// and a component that does not exist counts as a folder. A link is refused
// when it is absolute, climbs above `root`, or needs more than 40 links to
// resolve. Fails with the error number when the tree cannot be read.
std::expected<bool, int> every_link_stays_inside(int root);

}  // namespace ardevo
