// Encoding detection and UTF-8 conversion, and JSON to JSONL, through the real command table.
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include "commands/table/encoding/conversions.hpp"
#include "commands/table/encoding/decode.hpp"
#include "commands/table/encoding/detect.hpp"
#include "app/host_setup.hpp"
#include "support/file_size_limit.hpp"
#include "support/test_host.hpp"
#include "lib/utf8.hpp"

namespace orvelle::commands::table::encoding {
namespace {

using command::json;
using testing::call;

// Turns UTF-8 test text into the bytes of the named ICU converter. Four output bytes for each
// input byte plus 16 leave ample room, and a failed conversion, such as one with an unknown
// converter name, gives an empty string instead of an error.
std::string encode(const std::string& utf8, const char* converter) {
  std::string out(utf8.size() * 4 + 16, '\0');
  UErrorCode err = U_ZERO_ERROR;
  int32_t n = ucnv_convert(converter, "UTF-8", out.data(), static_cast<int32_t>(out.size()), utf8.data(),
                           static_cast<int32_t>(utf8.size()), &err);
  out.resize(U_SUCCESS(err) ? static_cast<std::size_t>(n) : 0);
  return out;
}

TEST(EncodingDetection, FollowsTheFixedSteps) {
  EXPECT_EQ(detect_sample_encoding(""), "UTF-8");
  EXPECT_EQ(detect_sample_encoding("plain ascii"), "UTF-8");
  // A mark at the start settles the answer, even when the bytes after it are not valid UTF-8.
  EXPECT_EQ(detect_sample_encoding("\xEF\xBB\xBF\xFF\xFE garbage"), "UTF-8");
  EXPECT_EQ(detect_sample_encoding("\xFF\xFEh\0i\0"), "UTF-16LE");
  EXPECT_EQ(detect_sample_encoding("\xFE\xFF\0h\0i"), "UTF-16BE");
  EXPECT_EQ(detect_sample_encoding("\xFF"), "windows-1252");  // one byte: no mark is checked
  std::string korean;
  // Without a mark the answer rests on the bytes themselves, so the sample is made long. The
  // answer is the WHATWG name, in which EUC-KR also covers windows-949, just as Shift_JIS covers
  // windows-31j below.
  for (int i = 0; i < 40; ++i) korean += "안녕하세요 데이터 분석을 시작합니다. 매출 합계와 지역별 통계. ";
  EXPECT_EQ(detect_sample_encoding(encode(korean, "windows-949")), "EUC-KR");
  std::string western = encode("Le café du coin est très agréable, même en été. The weather report was fine. ", "windows-1252");
  std::string text;
  for (int i = 0; i < 20; ++i) text += western;
  EXPECT_EQ(detect_sample_encoding(text), "windows-1252");
  std::string japanese;
  for (int i = 0; i < 30; ++i) japanese += "日本語のテキストです。データを分析しています。";
  EXPECT_EQ(detect_sample_encoding(encode(japanese, "windows-31j")), "Shift_JIS");
}

TEST(EncodingDetection, OnlyTheFirst8192BytesCount) {
  testing::TempHome home;
  auto host = make_host({}).value();
  auto file = home.path() / "late.csv";
  // The é sits at offset 8195, past the sample, so the detector sees plain ASCII and answers
  // UTF-8, although the file as a whole is not valid UTF-8.
  testing::write_file(file, std::string(8192, 'a') + "caf\xE9\n");
  auto r = call(host->commands(), "check_file_encoding", {{"filePath", file.string()}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, (json{{"encoding", "UTF-8"}, {"is_utf8", true}}));
  // A UTF-8 file whose 8192nd byte falls inside a character is still UTF-8; a stray byte stays one.
  for (std::string character : {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}) {
    // The loop variable is how many bytes of the character fall inside the sample, from one to all
    // but the last. For the three-byte euro sign and a value of 2 the file starts with 8190
    // letters and the sample ends on E2 82.
    for (std::size_t before = 1; before < character.size(); ++before) {
      auto cut = home.path() / "cut.csv";
      testing::write_file(cut, std::string(8192 - before, 'a') + character + "bc\n" + character);
      auto c = call(host->commands(), "check_file_encoding", {{"filePath", cut.string()}});
      ASSERT_TRUE(c.ok()) << c.error();
      EXPECT_EQ((*c)["is_utf8"], true) << character.size() << "-byte character, " << before << " byte(s) in the sample";
    }
  }
  // E9 80 80 at offsets 8190 to 8192 is a whole character across the sample's edge, but the third
  // 80, at 8193, continues nothing. Tolerance for a cut character must not hide a stray byte right
  // behind it.
  testing::write_file(home.path() / "stray.csv", std::string(8190, 'a') + "\xE9\x80\x80\x80x");
  auto stray = call(host->commands(), "check_file_encoding", {{"filePath", (home.path() / "stray.csv").string()}});
  EXPECT_EQ((*stray)["is_utf8"], false);
  auto missing = call(host->commands(), "check_file_encoding", {{"filePath", (home.path() / "nope.csv").string()}});
  EXPECT_TRUE(missing.error().starts_with("Failed to detect encoding: No such file or directory")) << missing.error();
  testing::write_file(home.path() / "random.bin", encode(std::string(3000, 'x'), "UTF-16BE") + "\x80\x81\xFE");
  EXPECT_TRUE(call(host->commands(), "check_file_encoding", {{"filePath", (home.path() / "random.bin").string()}}).ok());
}

TEST(Decoders, AgreeWithTheWhatwgIndexOnKnownBytes) {
  // The bytes are a std::string so that the UTF-16 cases can hold zero bytes by giving their
  // length. Some cases go beyond an encoding's plain form: 81 41 lies outside basic EUC-KR but
  // inside windows-949, and 81 30 81 30 is a four-byte GB18030 sequence read under the name GBK.
  // In the last case E2 82 is a character cut off by the end and gives one U+FFFD, not two.
  struct Case {
    const char* encoding;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"windows-1252", "\x80\x81\x8D\x9F\xE9", "\u20AC\u0081\u008D\u0178\u00E9"},
      {"windows-1251", "\xC0\xFF", "\u0410\u044F"},
      {"windows-1250", "\x8A\xB9", "\u0160\u0105"},
      {"windows-1253", "\xC1", "\u0391"},
      {"windows-1255", "\xE0", "\u05D0"},
      {"windows-1256", "\xC7", "\u0627"},
      {"ISO-8859-2", "\xA1", "\u0104"},
      {"ISO-8859-5", "\xB0", "\u0410"},
      {"ISO-8859-7", "\xE1", "\u03B1"},
      {"ISO-8859-8", "\xE0", "\u05D0"},
      {"KOI8-R", "\xC1", "\u0430"},
      {"KOI8-U", "\xA4", "\u0454"},
      {"IBM866", "\x80", "\u0410"},
      {"Shift_JIS", "\x5C\x7E\x82\xA0\x81\x60", "\\~\u3042\uFF5E"},
      {"EUC-JP", "\xA4\xA2\x8E\xB1", "\u3042\uFF71"},
      {"ISO-2022-JP", "\x1B$B$\"\x1B(B", "\u3042"},
      {"EUC-KR", "\xB0\xA1\x81\x41", "\uAC00\uAC02"},
      {"GBK", "\xC4\xE3\x81\x30\x81\x30", "\u4F60\u0080"},
      {"Big5", "\xA4\x40", "\u4E00"},
      {"Big5", "\x87\x40\x88\x62", "\u43F0\u00CA\u0304"},  // HKSCS, and a pair of code points
      {"UTF-16LE", std::string("h\0i\0", 4), "hi"},
      {"UTF-16BE", std::string("\0h\0i", 4), "hi"},
      {"UTF-8", "ok\xFFok\xE2\x82", "ok\uFFFDok\uFFFD"},
  };
  for (const auto& c : cases) {
    auto r = decode_to_utf8(c.bytes, c.encoding);
    ASSERT_TRUE(r.ok()) << c.encoding << ": " << r.error();
    EXPECT_EQ(*r, c.text) << c.encoding;
  }
  // Malformed multi-byte sequences become U+FFFD; a mark overrides the given encoding and is dropped.
  EXPECT_EQ(*decode_to_utf8("a\x82", "Shift_JIS"), "a\uFFFD");
  // The length is given because a string built from the literal alone would stop at the zero byte
  // and cut the code unit for h in half.
  EXPECT_EQ(*decode_to_utf8(std::string("\xFF\xFEh\0", 4), "windows-1252"), "h");
  EXPECT_EQ(*decode_to_utf8("\xEF\xBB\xBFx", "windows-1252"), "x");
  EXPECT_EQ(*decode_to_utf8("\xEF\xBB\xBFx", "UTF-8"), "\xEF\xBB\xBFx");  // a UTF-8 source keeps its mark
}

TEST(Conversion, WritesAUtf8CopyNamedAfterTheInput) {
  // The time in milliseconds is passed in, which makes the name predictable here; an input without
  // an extension gets .csv.
  EXPECT_EQ(*converted_name("/d/sales.csv", 1700000000000), "sales_1700000000000.csv");
  EXPECT_EQ(*converted_name("/d/data", 1700000000000), "data_1700000000000.csv");
  // A name the file system could not hold keeps its end and as much of the stem as fits, whole characters.
  std::string long_stem;
  for (int i = 0; i < 120; ++i) long_stem += "\u00e4";  // 240 bytes of "ä"
  // The ending _1700000000000.csv takes 18 bytes, which leaves 237 of 255 for the stem. An ä takes
  // two, so 118 of them fill 236 and the name comes to 254.
  auto fitted = *converted_name("/d/" + long_stem + "x.csv", 1700000000000);
  EXPECT_EQ(fitted.size(), 254u);  // 255 would cut an "ä" in two
  EXPECT_TRUE(fitted.ends_with("\u00e4_1700000000000.csv"));
  EXPECT_TRUE(is_valid_utf8(fitted));
  testing::TempHome home;
  auto host = make_host({}).value();
  auto input = home.path() / "umsatz.csv";
  // The UTF-16LE converter writes no byte order mark, so the test puts one in front. The check on
  // the output below shows that it is not carried over.
  testing::write_file(input, std::string("\xFF\xFE", 2) + encode("name,wert\nÄpfel,3\n", "UTF-16LE"));
  auto r = call(host->commands(), "convert_file_to_utf8", {{"inputPath", input.string()}, {"outputDir", (home.path() / "converted" / "deep").string()}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ((*r)["original_path"], input.string());
  EXPECT_EQ((*r)["original_encoding"], "UTF-16LE");
  std::string out = (*r)["converted_path"];
  EXPECT_TRUE(std::filesystem::path(out).filename().string().starts_with("umsatz_"));
  EXPECT_EQ(testing::read_file(out), "name,wert\nÄpfel,3\n");
  EXPECT_TRUE(r->dump().starts_with(R"({"original_path":)"));
  auto latin = home.path() / "latin.csv";
  std::string body;
  // E9 and EF are é and ï in windows-1252. In UTF-8 both would have to be followed by continuation
  // bytes, not by a comma or a newline, so the file cannot pass for UTF-8.
  for (int i = 0; i < 200; ++i) body += "caf\xE9," + std::to_string(i) + ",na\xEF\n";
  testing::write_file(latin, body);
  auto l = call(host->commands(), "convert_file_to_utf8", {{"inputPath", latin.string()}, {"outputDir", home.path().string()}});
  ASSERT_TRUE(l.ok()) << l.error();
  EXPECT_EQ((*l)["original_encoding"], "windows-1252");
  EXPECT_TRUE(testing::read_file((*l)["converted_path"].get<std::string>()).starts_with("café,0,naï\ncafé,1,naï\n"));
  // No directory can be made under /proc, even by root, which makes this failure dependable.
  auto bad_dir = call(host->commands(), "convert_file_to_utf8", {{"inputPath", latin.string()}, {"outputDir", "/proc/x/y"}});
  EXPECT_TRUE(bad_dir.error().starts_with("Failed to create output directory: ")) << bad_dir.error();
}

TEST(JsonToJsonl, WritesOneObjectPerLine) {
  testing::TempHome home;
  auto host = make_host({}).value();
  auto input = home.path() / "rows.json";
  // In the raw string \n is an escape inside the JSON and becomes a line break once parsed. It has
  // to be escaped again on writing, or the row would spread over two lines. Placing b before a
  // shows that key order is kept.
  testing::write_file(input, R"([{"b": 1, "a": "x"}, {"b": 2, "a": "y\nz"}])");
  auto out = home.path() / "rows.jsonl";
  ASSERT_TRUE(call(host->commands(), "convert_json_to_jsonl", {{"inputPath", input.string()}, {"outputPath", out.string()}}).ok());
  EXPECT_EQ(testing::read_file(out), "{\"b\":1,\"a\":\"x\"}\n{\"b\":2,\"a\":\"y\\nz\"}\n");
  struct Case {
    const char* contents;
    const char* error;
  } cases[] = {
      {R"({"a": 1})", "Failed to read JSON file: the file does not hold a JSON array"},
      {R"([{"a": 1}, {"a": 2)", "Failed to read JSON file: the JSON array ends before its closing bracket"},
      {"", "Failed to read JSON file: the file is empty, not a JSON array"},
  };
  testing::write_file(home.path() / "keep.jsonl", "keep");
  // The second case holds one whole row before it breaks off, so the error may appear after a row
  // was already converted; the old output must survive that too.
  for (const auto& c : cases) {
    testing::write_file(home.path() / "bad.json", c.contents);
    auto r = call(host->commands(), "convert_json_to_jsonl",
                  {{"inputPath", (home.path() / "bad.json").string()}, {"outputPath", (home.path() / "keep.jsonl").string()}});
    EXPECT_EQ(r.error(), c.error) << c.contents;
  }
  EXPECT_EQ(testing::read_file(home.path() / "keep.jsonl"), "keep");  // nothing overwritten on failure
}


// The Korean correction counts a pair only when its second byte is high, as in Hangul; accented
// Western letters are a high byte before plain ASCII.
TEST(EncodingDetection, AccentedWesternTextIsNotKorean) {
  struct Case {
    const char* what;
    std::string utf8;
    const char* converter;
    const char* expected;
  } cases[] = {
      {"French", "Élève déjà présenté à l'école, fenêtre du château, garçon très âgé, été où ça dégèle. ", "windows-1252",
       "windows-1252"},
      {"Portuguese", "Informações da função, ação prática, câmera média, código número período território. ",
       "windows-1252", "windows-1252"},
      {"Korean", "안녕하세요 데이터 분석을 시작합니다. 매출 합계와 지역별 통계. ", "windows-949", "EUC-KR"},
  };
  for (const auto& c : cases) {
    // For each fixture encode has to return some bytes: an empty result would never bring the
    // sample to 4000.
    std::string sample;
    while (sample.size() < 4000) sample += encode(c.utf8, c.converter);
    // Under the loose rule (any second byte from 0x41) the Western fixtures would count as Korean.
    std::size_t loose_pairs = 0;
    for (std::size_t i = 0; i + 1 < sample.size(); ++i) {
      auto b = static_cast<unsigned char>(sample[i]), next = static_cast<unsigned char>(sample[i + 1]);
      // Stepping over the second byte keeps the pairs from overlapping. In windows-1252 the éj of
      // déjà is E9 6A and counts; an é before a space is E9 20 and does not.
      if (b >= 0x81 && b <= 0xFE && next >= 0x41 && next <= 0xFE) ++loose_pairs, ++i;
    }
    // Guards the fixtures: with too few such pairs the Western samples would pass under the loose
    // rule too and prove nothing about the stricter one.
    EXPECT_GT(loose_pairs, 10u) << c.what;
    EXPECT_EQ(detect_sample_encoding(sample), c.expected) << c.what;
  }
  testing::TempHome home;
  auto host = make_host({}).value();
  auto french = home.path() / "fr.csv";
  std::string body = encode("nom,ville\n", "windows-1252");
  for (int i = 0; i < 60; ++i) body += encode("Hélène Lefèvre,Besançon à côté de Genève\n", "windows-1252");
  testing::write_file(french, body);
  auto r = call(host->commands(), "convert_file_to_utf8", {{"inputPath", french.string()}, {"outputDir", home.path().string()}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ((*r)["original_encoding"], "windows-1252");
  EXPECT_TRUE(testing::read_file((*r)["converted_path"].get<std::string>()).starts_with("nom,ville\nHélène Lefèvre,Besançon"));
}

// Every name the detector can answer has a decoder here, so a conversion never fails for want of one.
TEST(EncodingDetection, EveryDetectorNameHasADecoder) {
  const char* detector_names[] = {
      "ASCII", "UTF-8", "UTF-16LE", "UTF-16BE", "UTF-32", "UTF-32LE", "UTF-32BE", "BIG5", "EUC-JP", "EUC-KR",
      "EUC-TW", "GB18030", "HZ-GB-2312", "ISO-2022-CN", "ISO-2022-JP", "ISO-2022-KR", "SHIFT_JIS", "UHC",
      "IBM852", "IBM855", "IBM865", "IBM866", "CP737", "KOI8-R", "KOI8-U", "MAC-CENTRALEUROPE", "MAC-CYRILLIC",
      "TIS-620", "VISCII", "GEORGIAN-ACADEMY", "GEORGIAN-PS", "ISO-8859-1", "ISO-8859-2", "ISO-8859-3",
      "ISO-8859-4", "ISO-8859-5", "ISO-8859-6", "ISO-8859-7", "ISO-8859-8", "ISO-8859-9", "ISO-8859-10",
      "ISO-8859-11", "ISO-8859-13", "ISO-8859-15", "ISO-8859-16", "WINDOWS-1250", "WINDOWS-1251", "WINDOWS-1252",
      "WINDOWS-1253", "WINDOWS-1255", "WINDOWS-1256", "WINDOWS-1257", "WINDOWS-1258", "", "SOMETHING-NEW",
  };
  for (const char* name : detector_names) {
    // The detector's spelling goes through whatwg_name first, and a name such as SOMETHING-NEW
    // must still map to one that has a decoder.
    std::string whatwg = whatwg_name(name);
    EXPECT_TRUE(has_decoder(whatwg)) << name << " -> " << whatwg;
    // E9 before a space is malformed in some of these encodings; decoding has to succeed all the
    // same, since bad bytes are replaced rather than reported.
    EXPECT_TRUE(decode_to_utf8("caf\xE9 ok", whatwg).ok()) << name << " -> " << whatwg;
  }
}

TEST(Conversion, AFailedConversionLeavesNoFile) {
  testing::TempHome home;
  auto host = make_host({}).value();
  auto input = home.path() / "big.csv";
  std::string body;
  while (body.size() < 50000) body += "caf\xE9,na\xEF\n";
  testing::write_file(input, body);
  auto out = home.path() / "converted";
  std::filesystem::create_directories(out);
  {
    testing::FileSizeLimit limit(4096);
    // A process takes over its limits when it starts, so the worker is started again inside the
    // block to come under the 4096 bytes, and once more after it to be free of them. The output,
    // over 50,000 bytes, then cannot be written in full.
    testing::restart_engine_worker(*host);
    auto r = call(host->commands(), "convert_file_to_utf8", {{"inputPath", input.string()}, {"outputDir", out.string()}});
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().starts_with("Failed to write output file: File too large")) << r.error();
  }
  testing::restart_engine_worker(*host);
  // An empty directory means that neither a partial copy nor a temporary file stays behind.
  EXPECT_TRUE(std::filesystem::is_empty(out));
}

TEST(JsonToJsonl, ReplacesItsOwnInputInOneStepAndKeepsTheOutputOnFailure) {
  testing::TempHome home;
  auto host = make_host({}).value();
  auto same = home.path() / "same.json";
  testing::write_file(same, R"([{"a": 1}, {"a": 2}])");
  // With one path for both, opening the output directly for writing would empty the input before
  // it is read; the result has to be complete before it takes the old file's place.
  auto r = call(host->commands(), "convert_json_to_jsonl", {{"inputPath", same.string()}, {"outputPath", same.string()}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(testing::read_file(same), "{\"a\":1}\n{\"a\":2}\n");
  auto input = home.path() / "many.json";
  std::string rows = "[";
  for (int i = 0; i < 2000; ++i) rows += std::string(i ? "," : "") + R"({"n": )" + std::to_string(i) + R"(, "s": "some text"})";
  // The input and the old output are written before the limit applies, or the test's own writes
  // could fail. Each row becomes at least 24 bytes, so 2000 rows need 48,000 or more, far over
  // 4096.
  testing::write_file(input, rows + "]");
  auto keep = home.path() / "keep.jsonl";
  testing::write_file(keep, "keep");
  {
    testing::FileSizeLimit limit(4096);
    testing::restart_engine_worker(*host);
    auto failed = call(host->commands(), "convert_json_to_jsonl", {{"inputPath", input.string()}, {"outputPath", keep.string()}});
    ASSERT_FALSE(failed.ok());
    EXPECT_TRUE(failed.error().starts_with("Failed to write JSONL file: ")) << failed.error();
  }
  testing::restart_engine_worker(*host);
  EXPECT_EQ(testing::read_file(keep), "keep");
  // Directory order is unspecified, hence the sort. An extra name in the list would be a temporary
  // file left behind by one of the two runs.
  std::vector<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(home.path()))
    if (e.is_regular_file()) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"keep.jsonl", "many.json", "same.json"}));
}

}  // namespace
}  // namespace orvelle::commands::table::encoding
