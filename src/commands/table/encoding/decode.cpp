/*
 * Turns text in a named encoding into UTF-8, either in memory or from file to file. Both entry
 * points supply a reader and a writer callback to one streaming routine, which lets a byte order
 * mark override the given name, maps the name to an ICU converter and then picks one of two paths.
 * Single-byte encodings go through a 256-entry lookup table, the others through ICU's converter
 * pair with a UTF-16 pivot. A reader that returns 0 ends the input, and a writer that returns
 * false stops the work. Malformed input does not fail the conversion but shows up as U+FFFD.
 */
#include "commands/table/encoding/decode.hpp"

#include "lib/atomic_file.hpp"
#include "lib/read_buffer.hpp"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace orvelle::commands::table::encoding {
namespace {

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// Every malformed or unmapped sequence becomes one U+FFFD, whatever the converter's own substitute is.
void replacement_callback(const void*, UConverterToUnicodeArgs* args, const char*, int32_t, UConverterCallbackReason reason,
                          UErrorCode* err) {
  // Reasons up to UCNV_IRREGULAR report bad input; the later ones are lifecycle notices that must
  // write nothing. Clearing the error for bad input is what lets ICU carry on past it.
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone
  *err = U_ZERO_ERROR;
  static const UChar fffd = 0xFFFD;
  ucnv_cbToUWriteUChars(args, &fffd, 1, 0, err);
}

// Fails when ICU does not know the name. The callback is set for the decoding direction only, so
// it matters on the source converter and not on the UTF-8 target.
Result<Converter> open_converter(const std::string& name) {
  UErrorCode err = U_ZERO_ERROR;
  Converter c(ucnv_open(name.c_str(), &err));
  if (U_FAILURE(err) || !c) return fail("no decoder for " + name + ": " + u_errorName(err));
  err = U_ZERO_ERROR;
  ucnv_setToUCallBack(c.get(), replacement_callback, nullptr, nullptr, nullptr, &err);
  return c;
}

// windows-1252's five bytes without a character in ICU's table decode to the C1 controls of the same
// value in the WHATWG index.
bool is_1252_gap(unsigned char b) { return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D; }

// A single-byte encoding as a table of 256 UTF-8 texts, read from ICU one byte at a time.
std::vector<std::string> byte_table(UConverter* source, bool windows_1252) {
  std::vector<std::string> table(256);
  auto target = open_converter("UTF-8");
  for (int b = 0; b < 256; ++b) {
    if (windows_1252 && is_1252_gap(static_cast<unsigned char>(b))) {
      // U+0080 to U+00BF are encoded in UTF-8 as 0xC2 followed by the same byte value, so 0x81
      // becomes C2 81.
      table[b] = {static_cast<char>(0xC2), static_cast<char>(b)};
      continue;
    }
    char in = static_cast<char>(b);
    const char* src = &in;
    char out[8];
    char* dst = out;
    UErrorCode err = U_ZERO_ERROR;
    // Each byte is decoded as a complete text of its own, with no state from the byte before. The
    // null pivot arguments below make ICU use an internal buffer, which it permits only with flush
    // set.
    ucnv_reset(source);
    ucnv_convertEx(target->get(), source, &dst, out + sizeof out, &src, &in + 1, nullptr, nullptr, nullptr, nullptr, true,
                   true, &err);
    table[b] = U_SUCCESS(err) ? std::string(out, static_cast<std::size_t>(dst - out)) : "\xEF\xBF\xBD";
  }
  return table;
}

// Feeds `next(buffer)`'s chunks through the decoder and hands UTF-8 output to `sink`.
Status stream(const std::string& whatwg, const std::function<std::size_t(ReadBuffer&)>& next,
              const std::function<bool(std::string_view)>& sink) {
  ReadBuffer in(1 << 20);
  // The first chunk is read before a converter is opened, because its leading bytes may change the
  // encoding.
  std::size_t n = next(in);
  std::string encoding = whatwg;
  std::size_t skip = 0;
  const auto* b = reinterpret_cast<const unsigned char*>(in.data());
  // Byte order mark sniffing, as the standard's decode does (a UTF-8 source keeps its mark).
  if (whatwg != "UTF-8") {
    // The mark wins over the given name and is skipped, so it does not reach the output: FF FE 41
    // 00 labelled windows-1252 is read as UTF-16LE and gives just "A".
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) encoding = "UTF-8", skip = 3;
    else if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) encoding = "UTF-16LE", skip = 2;
    else if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) encoding = "UTF-16BE", skip = 2;
  }
  auto source = open_converter(icu_converter_for(encoding));
  if (!source) return fail(source.error());
  // With one byte per character, no character can straddle two chunks, so a plain lookup per byte
  // is enough: 0xE9 in windows-1252 appends C3 A9.
  if (ucnv_getMaxCharSize(source->get()) == 1) {
    auto table = byte_table(source->get(), encoding == "windows-1252");
    std::string text;
    while (n > 0) {
      text.clear();
      for (std::size_t i = skip; i < n; ++i) text += table[static_cast<unsigned char>(in[i])];
      skip = 0;
      if (!sink(text)) return fail("Failed to write output file");
      n = next(in);
    }
    return ok_status();
  }
  auto target = open_converter("UTF-8");
  if (!target) return fail(target.error());
  // Four Big5 byte pairs are two code points each in the WHATWG index; ICU gives private-use stand-ins.
  std::string fixed;
  std::function<bool(std::string_view)> emit = sink;
  if (encoding == "Big5") {
    emit = [&](std::string_view text) {
      static const std::pair<std::string_view, std::string_view> pairs[] = {
          {"\xEF\x8C\xA5", "\u00CA\u0304"}, {"\xEF\x8C\xA7", "\u00CA\u030C"},
          {"\xEF\x8D\x84", "\u00EA\u0304"}, {"\xEF\x8D\x86", "\u00EA\u030C"}};
      if (text.find("\xEF\x8C") == std::string_view::npos && text.find("\xEF\x8D") == std::string_view::npos)
        return sink(text);
      fixed.assign(text);
      // The search resumes after the inserted text, since a replacement is longer (four bytes for
      // three) and need not be scanned again.
      for (const auto& [from, to] : pairs)
        for (auto at = fixed.find(from); at != std::string::npos; at = fixed.find(from, at + to.size()))
          fixed.replace(at, from.size(), to);
      return sink(fixed);
    };
  }
  std::vector<char> out(4 << 20);
  std::vector<UChar> pivot(1 << 16);
  // Both pivot pointers must outlive the loop: UTF-16 units decoded but not yet written as UTF-8
  // wait between them for the next call.
  UChar* pivot_source = pivot.data();
  UChar* pivot_target = pivot.data();
  for (;;) {
    // The end of input still gets one round, with no bytes and flush set, so that a character cut
    // off at the end comes out as U+FFFD instead of vanishing. Before that, the converter keeps an
    // unfinished character between chunks: Shift_JIS 82 at the end of one chunk and A0 at the
    // start of the next still make one character.
    bool flush = n == 0;
    const char* src = in.data() + skip;
    const char* src_end = in.data() + n;
    skip = 0;
    for (;;) {
      char* dst = out.data();
      UErrorCode err = U_ZERO_ERROR;
      ucnv_convertEx(target->get(), source->get(), &dst, out.data() + out.size(), &src, src_end, pivot.data(),
                     &pivot_source, &pivot_target, pivot.data() + pivot.size(), false, flush, &err);
      // Overflow counts as a failure code in ICU but only means the output buffer is full. The
      // inner loop hands that part on and calls again, with src already advanced; decode_to_utf8
      // can need this, as it passes its whole text as one chunk.
      if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) return fail(std::string("decoding failed: ") + u_errorName(err));
      if (dst > out.data() && !emit(std::string_view(out.data(), static_cast<std::size_t>(dst - out.data()))))
        return fail("Failed to write output file");
      if (err != U_BUFFER_OVERFLOW_ERROR) break;
    }
    if (flush) break;
    n = next(in);
  }
  return ok_status();
}

}  // namespace

// Names without a case of their own pass through unchanged, and one that ICU does not know fails
// later in open_converter.
std::string icu_converter_for(const std::string& whatwg) {
  if (whatwg == "Shift_JIS") return "windows-31j";  // ASCII at 0x5C and 0x7E, as the WHATWG index
  if (whatwg == "EUC-KR") return "windows-949";     // the standard's EUC-KR is Microsoft's extended table
  // The standard decodes GBK with the gb18030 decoder, so both names share a converter.
  if (whatwg == "GBK" || whatwg == "gb18030") return "gb18030";
  if (whatwg == "Big5") return "Big5-HKSCS";
  if (whatwg == "EUC-JP") return "EUC-JP";
  if (whatwg == "macintosh") return "macos-0_2-10.2";
  if (whatwg == "x-mac-cyrillic") return "x-mac-cyrillic";
  return whatwg;  // UTF-8, UTF-16LE/BE, windows-125x, ISO-8859-x, KOI8-R/U, IBM866, ISO-2022-JP
}

// Opens a converter and closes it at once, so the answer follows the ICU data present at run time.
bool has_decoder(const std::string& whatwg) { return open_converter(icu_converter_for(whatwg)).ok(); }

Result<std::string> decode_to_utf8(std::string_view bytes, const std::string& whatwg_encoding) {
  std::string out;
  bool given = false;
  auto status = stream(
      whatwg_encoding,
      [&](ReadBuffer& buf) -> std::size_t {
        // The whole input is handed over on the first call; the second call's 0 ends the stream.
        // Empty input returns 0 straight away and gives an empty string.
        if (given) return 0;
        given = true;
        buf.assign(bytes.begin(), bytes.end());
        return bytes.size();
      },
      [&](std::string_view chunk) {
        out.append(chunk);
        return true;
      });
  if (!status) return fail(status.error());
  return out;
}

Status convert_file(const std::filesystem::path& input, const std::filesystem::path& output,
                    const std::string& whatwg_encoding) {
  std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(input.c_str(), "rb"), &std::fclose);
  if (!in) return fail(std::string("Failed to open file: ") + std::strerror(errno));
  auto out = AtomicFile::create(output);
  if (!out) return fail("Failed to create output file: " + out.error());
  // The stream sees only a byte count and a bool from the callbacks, so the causes of failure are
  // kept out here.
  bool read_error = false;
  std::string write_error;
  auto status = stream(
      whatwg_encoding,
      [&](ReadBuffer& buf) -> std::size_t {
        buf.resize(1 << 20);
        std::size_t n = std::fread(buf.data(), 1, buf.size(), in.get());
        if (n == 0 && std::ferror(in.get())) read_error = true;
        return n;
      },
      [&](std::string_view chunk) {
        auto written = out->write(chunk);
        if (!written) write_error = written.error();
        return written.ok();
      });
  // This check must come before the commit: the stream takes a failed read for the normal end of
  // input and can report success on a truncated text.
  if (read_error) return fail(std::string("Failed to read file: ") + std::strerror(errno));
  if (!status) return fail(write_error.empty() ? status.error() : "Failed to write output file: " + write_error);
  // The output takes its final name only here, after the whole input has been converted.
  if (auto s = out->commit(); !s) return fail("Failed to write output file: " + s.error());
  return ok_status();
}

}  // namespace orvelle::commands::table::encoding
