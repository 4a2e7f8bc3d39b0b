/*
 * Tests the command table end to end through CallHarness: which names exist and how each one is
 * run, how JSON bodies become typed arguments, and how answers, failures and raw bytes come back.
 * Most tests first register an echo handler for every command, which returns the decoded
 * arguments, so decoding can be compared as JSON; single tests then register their own handler for
 * one name. Separate tests cover the JSON depth guard and parse_outside_json. The last tests check
 * threading: synchronous commands run on the caller's thread, asynchronous answers arrive in the
 * order their work ends, and many blocking calls run at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <set>
#include <thread>

#include "core/call_harness.h"
#include "core/json_depth.h"

namespace ardevo::testing {
namespace {

using nlohmann::json;

// Every command of the table answers with the arguments it decoded, so a test
// sees exactly what the table handed over.
void register_echo_handlers(CommandRegistry& registry) {
  for (const CommandSpec& spec : command_specs()) {
    // Each handler walks its spec's arguments and reads each one with the accessor for its kind,
    // so the answer shows exactly what that accessor returned.
    registry.add(spec.name, [&spec](const CommandArgs& args, CommandContext&) -> CommandResult {
      json decoded = json::object();
      for (const ArgSpec& arg : spec.args) {
        switch (arg.kind) {
          case ArgKind::text:
          case ArgKind::path: decoded[arg.key] = args.text(arg.key); break;
          case ArgKind::optional_text:
          case ArgKind::optional_path: {
            auto v = args.optional_text(arg.key);
            decoded[arg.key] = v ? json(*v) : json("<none>");
            break;
          }
          case ArgKind::boolean: decoded[arg.key] = args.boolean(arg.key); break;
          case ArgKind::optional_boolean: {
            auto v = args.optional_boolean(arg.key);
            decoded[arg.key] = v ? json(*v) : json("<none>");
            break;
          }
          case ArgKind::number: decoded[arg.key] = args.number(arg.key); break;
          case ArgKind::u32: decoded[arg.key] = args.u32(arg.key); break;
          case ArgKind::u64: decoded[arg.key] = args.u64(arg.key); break;
          case ArgKind::text_list: decoded[arg.key] = args.text_list(arg.key); break;
          case ArgKind::byte_list: decoded[arg.key] = args.byte_list(arg.key); break;
          case ArgKind::number_list: decoded[arg.key] = args.number_list(arg.key); break;
          // Any other kind comes back as raw JSON; for example, youtube_study_control's command
          // stays null.
          default: decoded[arg.key] = args.json(arg.key); break;
        }
      }
      return decoded;
    });
  }
  // The two struct kinds read through readers set on the registry; this one accepts any object and
  // refuses everything else with the TranslateOptions text, for both kinds.
  const auto pass_through = [](const json& value) -> std::expected<json, std::string> {
    if (!value.is_object()) return std::unexpected(std::string("expected struct TranslateOptions"));
    return value;
  };
  registry.set_kind_reader(ArgKind::translate_options, pass_through);
  registry.set_kind_reader(ArgKind::start_options, pass_through);
}

class CommandTableTest : public ::testing::Test {
 protected:
  // The echo handlers are registered before each test, so a test that adds a handler for one name
  // changes only that name.
  void SetUp() override { register_echo_handlers(harness.registry); }
  CallHarness harness;
};

// The program's commands and the ones that run on the main thread, by name:
// nothing more, nothing less, each once.
TEST(CommandSpecs, hold_exactly_the_programs_commands_with_their_synchronous_ones) {
  // Every name must fall in exactly one set, according to spec.run; a name left out, added or
  // listed twice fails the multiset comparison.
  const std::set<std::string_view> synchronous = {
      "allow_video", "cancel_transcript", "cancel_upscale", "check_upscale_support",
      "get_desktop_path", "list_browser_places", "live_engine_install_cancel", "live_engine_status",
      "live_translate_bridge_info", "live_translate_info", "live_translate_open_extension_dir",
      "live_translate_stop", "open_external_url", "open_temp_text_file", "open_text_file",
      "prepare_playable_media_cancel", "read_cursor_png", "read_sidecar_text", "read_text_file",
      "sync_titlebar_color_command", "take_open_paths", "take_window_open_path",
      "translate_texts_cancel", "write_csv_file", "write_sidecar_text", "write_text_file",
      "youtube_study_control", "youtube_study_event"};
  const std::set<std::string_view> asynchronous = {
      "open_in_new_window", "list_browser_dir", "list_audio_files", "list_image_files",
      "pick_media_file", "create_fs_dir", "rename_fs_entry", "move_fs_entry", "delete_fs_entry",
      "extract_zip_archive", "get_dir_total_size", "get_image_thumbnail", "get_video_thumbnail",
      "get_folder_preview_image", "ensure_ffmpeg", "prepare_playable_media", "get_audio_peaks",
      "read_waveform_bytes", "get_keyframes", "trim_video", "convert_image_file", "save_image_file",
      "save_image_bytes", "upload_litterbox", "start_transcript", "check_transcript_ready",
      "recognize_speech_clip", "live_engine_install", "translate_texts", "translate_word",
      "translate_engine_warmup", "live_translate_start", "open_live_translate_window",
      "open_live_subtitle_window", "prepare_upscale_runtime", "start_image_upscale", "start_upscale",
      "open_youtube_study_window", "lookup_english_word", "post_study_webhook"};
  std::multiset<std::string_view> sync_specs;
  std::multiset<std::string_view> async_specs;
  for (const auto& spec : command_specs()) {
    (spec.run == RunMode::sync ? sync_specs : async_specs).insert(spec.name);
  }
  EXPECT_EQ(sync_specs, std::multiset<std::string_view>(synchronous.begin(), synchronous.end()));
  EXPECT_EQ(async_specs, std::multiset<std::string_view>(asynchronous.begin(), asynchronous.end()));
}

// Lookup compares bytes exactly: case, a trailing space or newline, a missing letter, the empty
// name and invalid UTF-8 all miss. notion_check has a permission but no table entry, so it misses
// too.
TEST_F(CommandTableTest, names_are_matched_byte_for_byte) {
  for (const char* name : {"Take_open_paths", "take_open_paths ", "take_open_path", "TAKE_OPEN_PATHS",
                           "take_open_paths\n", "", "notion_check"}) {
    EXPECT_FALSE(harness.call_json(name, "{}").has_value()) << '"' << name << '"';
  }
  // The length 17 keeps the NUL and the x in the name; built from a char pointer, the string would
  // stop at the NUL and find the real command.
  EXPECT_FALSE(harness.call(std::string("take_open_paths\0x", 17), JsonBody{"{}"}).has_value());
  EXPECT_FALSE(harness.call("take_open_\xff\xfe", JsonBody{"{}"}).has_value());
  EXPECT_TRUE(harness.call_json("take_open_paths", "{}").has_value());
}

TEST_F(CommandTableTest, unknown_names_get_the_not_found_text_with_the_name_as_sent) {
  // The text keeps the name's case exactly as it was sent.
  EXPECT_EQ(command_not_found_text("Allow_video"), "Command Allow_video not found");
}

struct ArgCase {
  const char* command;
  const char* body;  // JSON text
  const char* expected;  // the answer's JSON text, or the error message
  bool error;
};

// Runs on the echo handlers, so an expected success is the object of decoded arguments.
class ArgumentDecoding : public CommandTableTest, public ::testing::WithParamInterface<ArgCase> {};

TEST_P(ArgumentDecoding, answers_as_expected) {
  const ArgCase& c = GetParam();
  auto answer = harness.call_json(c.command, c.body);
  ASSERT_TRUE(answer.has_value());
  if (c.error) {
    EXPECT_EQ(answer->kind, Answer::Kind::error) << answer->text;
    EXPECT_EQ(answer->text, c.expected);
  } else {
    ASSERT_EQ(answer->kind, Answer::Kind::json) << answer->text;
    // Both sides are compared as parsed JSON, so key order and spacing do not matter.
    EXPECT_EQ(json::parse(answer->text), json::parse(c.expected));
  }
}

// u64 takes values up to 18446744073709551615; one more is read as a float and refused as a float.
// Fractions and negatives are refused for integer kinds, and u32 stops at 4294967295. A body that
// is not an object reads as empty, so take_open_paths succeeds while allow_video reports its
// missing key. 1e400 or NaN makes the whole body unreadable, so the first required key is reported
// missing. In the number list, 1e300 and -1e300 come back as null.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, ArgumentDecoding,
    ::testing::Values(
        ArgCase{"get_audio_peaks", R"({"path":"a","peakCount":1.5})",
                "invalid args `peakCount` for command `get_audio_peaks`: invalid type: floating "
                "point `1.5`, expected u64",
                true},
        ArgCase{"get_audio_peaks", R"({"path":"a","peakCount":-1})",
                "invalid args `peakCount` for command `get_audio_peaks`: invalid value: integer "
                "`-1`, expected u64",
                true},
        ArgCase{"get_audio_peaks", R"({"path":"a","peakCount":18446744073709551615})",
                R"({"path":"a","peakCount":18446744073709551615})", false},
        ArgCase{"get_audio_peaks", R"({"path":"a","peakCount":18446744073709551616})",
                "invalid args `peakCount` for command `get_audio_peaks`: invalid type: floating "
                "point `1.8446744073709552e+19`, expected u64",
                true},
        ArgCase{"start_upscale", R"({"input":"i","output":"o","model":"m","scale":4294967296})",
                "invalid args `scale` for command `start_upscale`: invalid value: integer "
                "`4294967296`, expected u32",
                true},
        ArgCase{"start_upscale", R"({"input":"i","output":"o","model":"m","scale":4294967295})",
                R"({"input":"i","output":"o","model":"m","scale":4294967295})", false},
        ArgCase{"start_upscale", R"({"input":"i","output":"o","model":"m","scale":2.0})",
                "invalid args `scale` for command `start_upscale`: invalid type: floating point "
                "`2.0`, expected u32",
                true},
        ArgCase{"list_browser_dir", R"({"path":"/x"})", R"({"path":"/x","showHidden":"<none>"})",
                false},
        ArgCase{"list_browser_dir", R"({"path":"/x","showHidden":null})",
                R"({"path":"/x","showHidden":"<none>"})", false},
        ArgCase{"list_browser_dir", R"({"path":"/x","showHidden":"yes"})",
                "invalid args `showHidden` for command `list_browser_dir`: invalid type: string "
                "\"yes\", expected a boolean",
                true},
        ArgCase{"open_in_new_window", "{}", R"({"path":"<none>"})", false},
        ArgCase{"open_in_new_window", R"({"path":null})", R"({"path":"<none>"})", false},
        ArgCase{"take_open_paths", "[]", "{}", false},
        ArgCase{"take_open_paths", R"("x")", "{}", false},
        ArgCase{"take_open_paths", "not json at all", "{}", false},
        ArgCase{"start_transcript", R"({"language":"en"})",
                "invalid args `input` for command `start_transcript`: command start_transcript "
                "missing required key input",
                true},
        ArgCase{"allow_video", "[]",
                "invalid args `path` for command `allow_video`: command allow_video missing "
                "required key path",
                true},
        ArgCase{"allow_video", "{not json",
                "invalid args `path` for command `allow_video`: command allow_video missing "
                "required key path",
                true},
        ArgCase{"allow_video", R"({"path":null})",
                "invalid args `path` for command `allow_video`: invalid type: null, expected a "
                "string",
                true},
        ArgCase{"allow_video", R"({"path":"a","ignored":1})", R"({"path":"a"})", false},
        ArgCase{"trim_video", R"({"input":"a","output":"b","start":1,"end":2.5})",
                R"({"input":"a","output":"b","start":1.0,"end":2.5})", false},
        ArgCase{"trim_video", R"({"input":"a","output":"b","start":1e400,"end":2})",
                "invalid args `input` for command `trim_video`: command trim_video missing "
                "required key input",
                true},
        ArgCase{"trim_video", R"({"input":"a","output":"b","start":NaN,"end":2})",
                "invalid args `input` for command `trim_video`: command trim_video missing "
                "required key input",
                true},
        ArgCase{"save_image_file", R"({"path":"p","data":[0,255,256]})",
                "invalid args `data` for command `save_image_file`: invalid value: integer "
                "`256`, expected u8",
                true},
        ArgCase{"save_image_file", R"({"path":"p","data":[1,-2]})",
                "invalid args `data` for command `save_image_file`: invalid value: integer `-2`, "
                "expected u8",
                true},
        ArgCase{"recognize_speech_clip", R"({"samples":[0.5,1e300,-1e300],"language":"en"})",
                R"({"samples":[0.5,null,null],"language":"en"})", false},
        ArgCase{"translate_texts", R"({"texts":["a",1],"options":5,"root":7})",
                "invalid args `texts` for command `translate_texts`: invalid type: integer `1`, "
                "expected a string",
                true},
        ArgCase{"translate_texts", R"({"texts":["a"],"options":5,"root":7})",
                "invalid args `options` for command `translate_texts`: expected struct "
                "TranslateOptions",
                true},
        ArgCase{"translate_texts", R"({"texts":["a"],"options":null})",
                R"({"texts":["a"],"options":null,"root":"<none>"})", false},
        ArgCase{"prepare_playable_media", R"({"path":"a","audioOnly":true})",
                R"({"path":"a","audioOnly":true})", false},
        ArgCase{"prepare_playable_media", R"({"path":"a"})",
                "invalid args `audioOnly` for command `prepare_playable_media`: command "
                "prepare_playable_media missing required key audioOnly",
                true},
        ArgCase{"youtube_study_control", "{}",
                "invalid args `command` for command `youtube_study_control`: command "
                "youtube_study_control missing required key command",
                true},
        ArgCase{"youtube_study_control", R"({"command":null})", R"({"command":null})", false},
        // A NUL would cut the path short at the system call.
        ArgCase{"read_text_file", R"({"path":"/etc/hostname\u0000.txt"})",
                "invalid args `path` for command `read_text_file`: invalid value: string "
                "\"/etc/hostname\\u0000.txt\", expected a path without NUL characters",
                true},
        ArgCase{"open_temp_text_file", R"({"contents":"x","filename":"run.sh\u0000.txt"})",
                "invalid args `filename` for command `open_temp_text_file`: invalid value: string "
                "\"run.sh\\u0000.txt\", expected a path without NUL characters",
                true},
        ArgCase{"move_fs_entry", R"({"source":"/a","destDir":"/b\u0000/c"})",
                "invalid args `destDir` for command `move_fs_entry`: invalid value: string "
                "\"/b\\u0000/c\", expected a path without NUL characters",
                true},
        ArgCase{"open_in_new_window", R"({"path":"a.mp4\u0000"})",
                "invalid args `path` for command `open_in_new_window`: invalid value: string "
                "\"a.mp4\\u0000\", expected a path without NUL characters",
                true},
        ArgCase{"write_text_file",
                R"({"path":"/tmp/a\u0000b","contents":"x","encoding":"utf-8","newline":"lf"})",
                "invalid args `path` for command `write_text_file`: invalid value: string "
                "\"/tmp/a\\u0000b\", expected a path without NUL characters",
                true},
        // Text that is not a path may hold a NUL.
        ArgCase{"write_csv_file", R"({"path":"/tmp/a.csv","contents":"a\u0000b"})",
                R"({"path":"/tmp/a.csv","contents":"a\u0000b"})", false}));

// A payload nested exactly MAX_JSON_DEPTH deep passes; one level more, or 100000 levels, is
// refused with the depth text.
TEST_F(CommandTableTest, BodiesNestedDeeperThanTheLimitAreRefusedWithoutBeingParsed) {
  // The outer object is one level, so depth - 1 brackets make the total depth: nested(3) is
  // {"payload":[[]]}, which is three levels.
  const auto nested = [](std::size_t depth) {
    return R"({"payload":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
  };
  auto at_limit = harness.call_json("youtube_study_event", nested(MAX_JSON_DEPTH));
  ASSERT_TRUE(at_limit.has_value());
  EXPECT_EQ(at_limit->kind, Answer::Kind::json) << at_limit->text;
  for (std::size_t depth : {MAX_JSON_DEPTH + 1, std::size_t{100'000}}) {
    auto answer = harness.call_json("youtube_study_event", nested(depth));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->kind, Answer::Kind::error);
    EXPECT_EQ(answer->text,
              "invalid args for command `youtube_study_event`: the JSON value nests deeper than "
              "512 levels");
  }
}

// Counts open brackets and braces, ignores those inside strings, and reports true once the count
// passes the limit: [[[]]] reaches 3, which is more than 2.
TEST(JsonDepth, CountsOnlyBracketsOutsideStrings) {
  EXPECT_FALSE(json_nests_deeper_than("[[]]", 2));
  EXPECT_TRUE(json_nests_deeper_than("[[[]]]", 2));
  EXPECT_TRUE(json_nests_deeper_than(R"({"a":{"b":[1]}})", 2));
  // The brackets inside both strings, including the one that starts with an escaped quote, are not
  // counted, so the array is only one level deep.
  EXPECT_FALSE(json_nests_deeper_than(R"(["[[[[", "\"[[[["])", 1));
  // Siblings do not add up, because each [] brings the count back to zero.
  EXPECT_FALSE(json_nests_deeper_than("[][][][]", 1));
  // Unbalanced closers do not lower the count below zero.
  EXPECT_TRUE(json_nests_deeper_than("]]]][[[", 2));
}

TEST(JsonDepth, OutsideTextIsRefusedWhenTooDeepAndParsedOtherwise) {
  // nested(n) gives exactly n levels, so nested(512) sits at the limit.
  const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  struct Case {
    std::string text;
    std::optional<json> parsed;  // none: refused
    std::string error_start;
  };
  // 512 levels parse and 513 are refused with the depth reason; text that is cut short or empty
  // but not too deep reaches the parser and gets its error 101.
  const std::vector<Case> cases = {
      {nested(512), json::parse(nested(512)), ""},
      {nested(513), std::nullopt, json_too_deep_reason()},
      {"{\"a\":" + nested(200'000) + "}", std::nullopt, json_too_deep_reason()},
      // Cut short: still refused on depth, before the parser would complain.
      {std::string(200'000, '{'), std::nullopt, json_too_deep_reason()},
      {R"({"a": [1, "[[["]})", json{{"a", {1, "[[["}}}, ""},
      {"{\"a\":", std::nullopt, "[json.exception.parse_error.101]"},
      {"", std::nullopt, "[json.exception.parse_error.101]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    const auto parsed = parse_outside_json(c.text);
    if (c.parsed) {
      ASSERT_TRUE(parsed) << parsed.error();
      EXPECT_EQ(*parsed, *c.parsed);
    } else {
      ASSERT_FALSE(parsed);
      EXPECT_TRUE(parsed.error().starts_with(c.error_start)) << parsed.error();
    }
  }
  // The parser callback sees the events of the text.
  std::vector<std::string> keys;
  // The optional callback is handed to the parser and sees the keys in document order, nested ones
  // included.
  const auto with_callback = parse_outside_json(R"({"x":1,"y":{"z":2}})", [&](int, json::parse_event_t event, json& value) {
    if (event == json::parse_event_t::key) keys.push_back(value.get<std::string>());
    return true;
  });
  ASSERT_TRUE(with_callback);
  EXPECT_EQ(keys, (std::vector<std::string>{"x", "y", "z"}));
}

TEST_F(CommandTableTest, raw_body_for_a_command_reading_a_key_fails_with_the_bytes_payload_text) {
  // A bytes body has no keys, so a command that reads a key fails with the bytes-payload text
  // instead of a missing-key text.
  auto answer = harness.call("allow_video", RawBody{{1, 2, 3}});
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->kind, Answer::Kind::error);
  EXPECT_EQ(answer->text,
            "invalid args `path` for command `allow_video`: command allow_video expected a value "
            "for key path but the IPC call used a bytes payload");
}

TEST_F(CommandTableTest, raw_body_and_headers_reach_a_raw_body_command) {
  harness.registry.add("save_image_bytes", [](const CommandArgs& args, CommandContext&) -> CommandResult {
    return json{{"raw", args.body_is_raw()},
                {"size", args.raw_body().size()},
                {"path", args.header("X-Path").value_or("<none>")}};
  });
  // The header is looked up as X-Path but sent as x-path, so lookup ignores case; the value comes
  // back still percent-encoded.
  auto answer = harness.call("save_image_bytes", RawBody{{9, 8, 7, 6}}, {{"x-path", "%2Ftmp%2Fa.png"}});
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(json::parse(answer->text), (json{{"raw", true}, {"size", 4}, {"path", "%2Ftmp%2Fa.png"}}));
}

TEST_F(CommandTableTest, huge_arrays_decode_without_trouble) {
  std::string body = R"({"path":"p","data":[)";
  // 200000 byte values of 7 as one list; only the count is checked.
  for (int i = 0; i < 200000; ++i) body += (i ? ",7" : "7");
  body += "]}";
  harness.registry.add("save_image_file", [](const CommandArgs& args, CommandContext&) -> CommandResult {
    return json(args.byte_list("data").size());
  });
  auto answer = harness.call_json("save_image_file", body);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->text, "200000");
}

TEST_F(CommandTableTest, raw_answers_and_invalid_utf8_in_json_answers) {
  harness.registry.add("read_waveform_bytes", [](const CommandArgs&, CommandContext&) -> CommandResult {
    // A raw answer comes back as bytes, unchanged, including 255.
    return RawAnswer{{0, 1, 2, 255}};
  });
  harness.registry.add("get_desktop_path", [](const CommandArgs&, CommandContext&) -> CommandResult {
    return json(std::string("/home/\xff\xfe"));
  });
  auto raw = harness.call_json("read_waveform_bytes", R"({"path":"p","maxBytes":10})");
  ASSERT_TRUE(raw.has_value());
  EXPECT_EQ(raw->kind, Answer::Kind::bytes);
  EXPECT_EQ(raw->bytes, (std::vector<std::uint8_t>{0, 1, 2, 255}));

  auto text = harness.call_json("get_desktop_path", "{}");
  ASSERT_TRUE(text.has_value());
  ASSERT_EQ(text->kind, Answer::Kind::json);
  // Each invalid byte in a JSON answer's text is replaced by U+FFFD, so two bad bytes give two
  // replacement characters.
  EXPECT_EQ(json::parse(text->text), json("/home/\xEF\xBF\xBD\xEF\xBF\xBD"));
}

TEST_F(CommandTableTest, command_failures_and_escaped_exceptions_are_answered_once) {
  std::atomic<int> answers{0};
  harness.registry.add("get_keyframes", [](const CommandArgs&, CommandContext&) -> CommandResult {
    // A returned error passes its text through unchanged, non-ASCII included.
    return std::unexpected(std::string("ファイルが見つかりません"));
  });
  harness.registry.add("get_dir_total_size", [](const CommandArgs&, CommandContext&) -> CommandResult {
    // A handler's exception becomes an error answer whose text is the exception's message.
    throw std::runtime_error("boom");
  });
  auto failed = harness.call_json("get_keyframes", R"({"path":"p"})");
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(failed->kind, Answer::Kind::error);
  EXPECT_EQ(failed->text, "ファイルが見つかりません");

  auto thrown = harness.call_json("get_dir_total_size", R"({"path":"p"})");
  ASSERT_TRUE(thrown.has_value());
  EXPECT_EQ(thrown->kind, Answer::Kind::error);
  EXPECT_EQ(thrown->text, "boom");

  // A Responder passes on only its first answer; the second is dropped, so the count stays at 1.
  Responder responder([&answers](Answer&&) { ++answers; });
  responder.answer(Answer::json("1"));
  responder.answer(Answer::json("2"));
  EXPECT_EQ(answers.load(), 1);
}

TEST_F(CommandTableTest, synchronous_commands_run_on_the_calling_thread_and_asynchronous_ones_do_not) {
  std::thread::id sync_thread, async_thread;
  harness.registry.add("take_open_paths", [&](const CommandArgs&, CommandContext&) -> CommandResult {
    sync_thread = std::this_thread::get_id();
    return json::array();
  });
  harness.registry.add("ensure_ffmpeg", [&](const CommandArgs&, CommandContext&) -> CommandResult {
    async_thread = std::this_thread::get_id();
    return nullptr;
  });
  // call waits for each answer, so both thread ids are written before they are compared.
  harness.call_json("take_open_paths", "{}");
  harness.call_json("ensure_ffmpeg", "{}");
  EXPECT_EQ(sync_thread, std::this_thread::get_id());
  EXPECT_NE(async_thread, std::this_thread::get_id());
}

TEST_F(CommandTableTest, asynchronous_answers_arrive_in_the_order_their_work_ends) {
  std::promise<void> release_first;
  auto first_may_end = release_first.get_future().share();
  // The call for "first" blocks on the shared future until the test releases it; any other path
  // answers at once.
  harness.registry.add("list_browser_dir", [first_may_end](const CommandArgs& args, CommandContext&) -> CommandResult {
    if (args.text("path") == "first") first_may_end.wait();
    return json(args.text("path"));
  });
  // The answers are collected on the workers' threads. What they touch is
  // shared with the responders, so it outlives the test's last look at it
  // however late a worker leaves the responder.
  struct Answers {
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<std::string> order;
  };
  auto answers = std::make_shared<Answers>();
  const auto send = [&](std::string path) {
    PageCall call{"list_browser_dir", JsonBody{json{{"path", path}}.dump()}, {}, {"main", "main"},
                  Responder([answers](Answer&& answer) {
                    std::scoped_lock guard(answers->lock);
                    answers->order.push_back(json::parse(answer.text).get<std::string>());
                    answers->arrived.notify_all();
                  })};
    ASSERT_TRUE(dispatch_command(harness.registry, harness.runtime, harness.shell, harness.states,
                                 std::move(call)));
  };
  const auto wait_for_answers = [&](std::size_t count) {
    std::unique_lock guard(answers->lock);
    // Capped at 30 s, so a lost answer fails the comparison instead of hanging the test.
    answers->arrived.wait_for(guard, std::chrono::seconds(30), [&] { return answers->order.size() >= count; });
    return answers->order;
  };
  send("first");
  send("second");
  // second finishes while first is still blocked, so its answer comes first; answers are not held
  // back to keep the order they were sent in.
  EXPECT_EQ(wait_for_answers(1), std::vector<std::string>{"second"});
  release_first.set_value();
  EXPECT_EQ(wait_for_answers(2), (std::vector<std::string>{"second", "first"}));
}

TEST_F(CommandTableTest, many_blocking_commands_run_at_once) {
  // Far more simultaneous blocking calls than task workers: none may starve.
  constexpr int CALLS = 32;
  std::atomic<int> running{0};
  std::promise<void> all_running;
  // Each call counts itself and then spins until all 32 are running, so the test ends only if
  // every call runs at the same time, far beyond the harness's two task workers.
  harness.registry.add("get_video_thumbnail", [&](const CommandArgs&, CommandContext&) -> CommandResult {
    if (++running == CALLS) all_running.set_value();
    while (running.load() < CALLS) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return nullptr;
  });
  std::vector<std::future<Answer>> answers;
  for (int i = 0; i < CALLS; ++i) {
    auto promise = std::make_shared<std::promise<Answer>>();
    answers.push_back(promise->get_future());
    // Sent through dispatch_command directly with an empty origin; the return value is not checked
    // here.
    dispatch_command(harness.registry, harness.runtime, harness.shell, harness.states,
                     PageCall{"get_video_thumbnail", JsonBody{R"({"path":"p"})"}, {}, {},
                              Responder([promise](Answer&& a) { promise->set_value(std::move(a)); })});
  }
  // All 32 must be running within 10 s.
  ASSERT_EQ(all_running.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // Once released, each handler returns null, so every answer's text is "null".
  for (auto& answer : answers) EXPECT_EQ(answer.get().text, "null");
}

}  // namespace
}  // namespace ardevo::testing
