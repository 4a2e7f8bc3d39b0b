// Whether a list of display adapter names holds a GPU worth offering for
// transcription: an NVIDIA adapter, or an AMD adapter whose name marks a
// discrete card. Integrated AMD graphics, Intel and other vendors do not
// count.
#pragma once

#include <string_view>

namespace ardevo {

// `names` holds one adapter name a line ("\n", a "\r" before it dropped).
bool names_offer_gpu(std::string_view names);

}  // namespace ardevo
