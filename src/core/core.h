// The spine every room builds on. Each header below is part of this room's
// public face; a room includes the ones it uses.
//
//   command_table.h  the command table: argument kinds and decoding, the
//                    registry, dispatch_command and the answer of a call
//   task_runtime.h   the task workers and the blocking pool
//   shared_states.h  the process-wide states the commands share
//   messages.h       the message language and the failure toolkit: Message
//                    pairs, system-error texts, command results from values
//   ui_language.h    the preferred UI languages and the decision made of them
//   utf8_text.h      UTF-8 checking, decoding and repair
//   path_parts.h     splitting and joining paths as text
//   file_checks.h    what a path names (regular file, folder, same file), and
//                    the lines of a program's printed text
//   handles.h        owned file descriptors, folder and file streams
//   ascii.h          ASCII case folding
//   siphash.h        SipHash, which names the cached files
//
// Process-wide state lives in SharedStates, made once by start-up. Besides
// it, a few values are made once per process where they are first needed:
// the message language (decided on first use, messages.h), the slot that
// carries ffmpeg's progress (ffmpeg.h) and the running playable conversion
// (media_convert); each sits with the code that owns it because nothing else
// may touch it.
#pragma once

#include "core/ascii.h"
#include "core/command_table.h"
#include "core/file_checks.h"
#include "core/handles.h"
#include "core/messages.h"
#include "core/path_parts.h"
#include "core/shared_states.h"
#include "core/siphash.h"
#include "core/task_runtime.h"
#include "core/ui_language.h"
#include "core/utf8_text.h"
