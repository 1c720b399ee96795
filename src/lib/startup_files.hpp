#pragma once
// Which command-line arguments are data files handed over by the operating system (file association).
#include <optional>
#include <string>
#include <vector>

namespace orvelle {

// Arguments after the program name, in order. Options and deep links are skipped; URLs count only when
// they are "file" URLs with a local path; everything else is a path taken unchanged. Paths that are not
// valid UTF-8 are dropped; duplicates stay.
std::vector<std::string> collect_startup_files(const std::vector<std::string>& args_after_program);

// The local path of a "file" URL, or nothing when the URL names another host or cannot be converted.
std::optional<std::string> file_url_to_path(const std::string& url);

// The same, and only when the path is valid UTF-8: a name the UI can hold and hand back unchanged (a
// dropped or picked file).
std::optional<std::string> local_file_of(const std::string& url);

}  // namespace orvelle
