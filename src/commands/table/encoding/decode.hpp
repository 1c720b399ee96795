#pragma once
// Streaming conversion of a text file to UTF-8 with the WHATWG decoders' rules: a byte order mark
// overrides the given encoding (and is dropped), malformed sequences become U+FFFD, no mark is written.
// Memory does not grow with the file.
#include <filesystem>
#include <string>

#include "lib/result.hpp"

namespace orvelle::commands::table::encoding {

// The ICU converter whose table matches the WHATWG index of `whatwg_encoding`.
std::string icu_converter_for(const std::string& whatwg_encoding);

// Whether a decoder for `whatwg_encoding` exists here.
bool has_decoder(const std::string& whatwg_encoding);

// Decodes `bytes` (a whole text) to UTF-8; for tests and small inputs.
Result<std::string> decode_to_utf8(std::string_view bytes, const std::string& whatwg_encoding);

// Decodes `input` into `output`, which is replaced only when the whole text is written.
Status convert_file(const std::filesystem::path& input, const std::filesystem::path& output,
                    const std::string& whatwg_encoding);

}  // namespace orvelle::commands::table::encoding
