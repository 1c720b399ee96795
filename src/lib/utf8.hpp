#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace orvelle {

// True when `bytes` is well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// `bytes` as UTF-8 text, each ill-formed sequence replaced by U+FFFD (one per maximal bad prefix, as the
// WHATWG decoder does).
std::string to_utf8_lossy(std::string_view bytes);

// A file name made of `stem` and `suffix` within the file system's 255 bytes: the stem (valid UTF-8) is
// cut at a character's start when the whole would be longer, the suffix is kept.
std::string fitted_file_name(std::string_view stem, std::string_view suffix);

// JSON text with every unpaired UTF-16 surrogate escape replaced by the escape of U+FFFD, as the
// browser's own UTF-8 encoder does. JSON.stringify writes a lone surrogate (text cut inside an emoji)
// as such an escape, and a strict JSON reader refuses the whole text for it. Whole pairs and escaped
// backslashes are left as they are. Nothing (no copy) when there is nothing to mend.
std::optional<std::string> mend_lone_surrogate_escapes(std::string_view json);

}  // namespace orvelle
