// The live translation commands: start, stop and info of a live session, the
// caption bridge's token and the extension folder.
#pragma once

#include "live_translate/live_session.h"

namespace ardevo {
class CommandRegistry;
}

namespace ardevo::live {

// `pieces` are the session's parts; tests replace some of them.
void register_live_commands(CommandRegistry& registry, SessionPieces pieces = {});

}  // namespace ardevo::live
