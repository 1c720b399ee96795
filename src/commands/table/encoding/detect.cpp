#include "commands/table/encoding/detect.hpp"

#include <fcntl.h>
#include <uchardet.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "commands/table/encoding/decode.hpp"
#include "lib/input_file.hpp"
#include "lib/os_error.hpp"
#include "lib/utf8.hpp"

namespace orvelle::commands::table::encoding {
namespace {

std::string upper(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Korean text in CP949 often reads as plausible windows-1252; count its double-byte pairs. Hangul
// syllables pair two bytes of 0xA1..0xFE, while an accented Western letter is a high byte followed by
// ASCII, so only a high second byte makes a pair.
bool looks_korean(std::string_view sample) {
  std::size_t valid = 0, invalid = 0;
  const auto* b = reinterpret_cast<const unsigned char*>(sample.data());
  std::size_t n = sample.size();
  for (std::size_t i = 0; i < n;) {
    unsigned char c = b[i];
    if (c < 0x80 || c == 0x80 || c == 0xFF) {
      ++i;
    } else if (i + 1 < n && b[i + 1] >= 0xA1 && b[i + 1] <= 0xFE) {
      ++valid;
      i += 2;
    } else {
      ++invalid;
      ++i;
    }
  }
  return valid > 10 && 2 * invalid < valid;
}

}  // namespace

std::string whatwg_name(std::string_view detector_name) {
  static const std::map<std::string, std::string> names = {
      {"UTF-8", "UTF-8"}, {"ASCII", "UTF-8"}, {"UTF-16LE", "UTF-16LE"}, {"UTF-16BE", "UTF-16BE"},
      {"UTF-16", "UTF-16LE"}, {"ISO-8859-1", "windows-1252"}, {"ISO-8859-9", "windows-1254"},
      {"ISO-8859-11", "windows-874"}, {"TIS-620", "windows-874"}, {"SHIFT_JIS", "Shift_JIS"}, {"EUC-JP", "EUC-JP"},
      {"ISO-2022-JP", "ISO-2022-JP"}, {"EUC-KR", "EUC-KR"}, {"UHC", "EUC-KR"}, {"CP949", "EUC-KR"},
      {"GB18030", "GBK"}, {"GB2312", "GBK"}, {"GBK", "GBK"}, {"HZ-GB-2312", "GBK"}, {"BIG5", "Big5"},
      {"EUC-TW", "Big5"}, {"KOI8-R", "KOI8-R"}, {"KOI8-U", "KOI8-U"}, {"IBM866", "IBM866"}, {"CP866", "IBM866"},
      {"IBM855", "windows-1251"}, {"MAC-CYRILLIC", "x-mac-cyrillic"}, {"MAC-CENTRALEUROPE", "windows-1250"},
      {"MACINTOSH", "macintosh"}, {"VISCII", "windows-1258"},
  };
  std::string key = upper(detector_name);
  std::string name = "windows-1252";  // nothing better known: the web's default for legacy text
  if (auto it = names.find(key); it != names.end()) name = it->second;
  else if (key.starts_with("WINDOWS-")) name = "windows-" + key.substr(8);
  else if (key.starts_with("ISO-8859-")) name = key;
  // A name without a decoder here would make the conversion fail: it falls back like an unknown label.
  return has_decoder(name) ? name : "windows-1252";
}

std::string detect_sample_encoding(std::string_view sample) {
  const auto* b = reinterpret_cast<const unsigned char*>(sample.data());
  if (sample.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return "UTF-8";
  if (sample.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF) return "UTF-16BE";
  if (sample.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE) return "UTF-16LE";
  if (is_valid_utf8(sample)) return "UTF-8";
  uchardet_t detector = uchardet_new();
  uchardet_handle_data(detector, sample.data(), sample.size());
  uchardet_data_end(detector);
  std::string guess = whatwg_name(uchardet_get_charset(detector));
  uchardet_delete(detector);
  if (guess == "windows-1252" && looks_korean(sample)) return "EUC-KR";
  return guess;
}

Result<std::string> detect_file_encoding(const std::filesystem::path& file) {
  auto in = InputFile::open(file);  // a FIFO or a device is refused before the read could hang
  if (!in) return fail(in.error());
  int fd = in->fd();
  // Three bytes more than the sample: a character that starts in the sample ends in it, so a file
  // whose 8192nd byte falls inside a character is not taken for one that is not UTF-8.
  std::string sample(sample_bytes + 3, '\0');
  ssize_t n;
  do {
    n = ::read(fd, sample.data(), sample.size());  // one read: the sample is what it returns
  } while (n < 0 && errno == EINTR);
  int read_errno = errno;
  if (n < 0) return fail(os_error_text(read_errno));
  std::size_t end = std::min(static_cast<std::size_t>(n), sample_bytes);
  auto continues = [&](std::size_t i) { return (static_cast<unsigned char>(sample[i]) & 0xC0) == 0x80; };
  while (end < static_cast<std::size_t>(n) && continues(end)) ++end;
  sample.resize(end);
  return detect_sample_encoding(sample);
}

}  // namespace orvelle::commands::table::encoding
