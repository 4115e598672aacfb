// The console over a scripted byte source: the number, character and text
// reads of a reply, the line input from a pipe and from a terminal, the
// pending error, Ctrl-Break, KeyPressed and the waits with a display.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/display.h"
#include "platform/runerror.h"

namespace {

// Input arrives in chunks; a chunk may arrive only at a given time on a
// virtual clock (a pause in the typing). Output is collected.
class ScriptedIo : public ConsoleIo {
 public:
  // The time is absolute on the virtual clock, which starts at 0, and is not a pause after the
  // chunk before. Chunks are handed out strictly in list order, so their times should not
  // decrease.
  struct Chunk {
    std::string bytes;
    int64_t arrives_at_ms = 0;
  };

  explicit ScriptedIo(std::vector<Chunk> chunks, bool terminal = false)
      : chunks_(std::move(chunks)), terminal_(terminal) {}
  // An empty string still makes one chunk, with no bytes. The first Read takes 0 bytes from it and
  // steps past it, so the caller sees the end of the input at once.
  ScriptedIo(const std::string& input, bool terminal = false)
      : ScriptedIo(std::vector<Chunk>{{input, 0}}, terminal) {}

  // The result has three meanings: a positive count of bytes, 0 for the end of the input, and -1
  // when nothing has arrived yet and the caller would not wait. Confusing the last two would make
  // a pause in the typing look like a closed pipe.
  int Read(uint8_t* buf, int n, bool wait) override {
    if (next_ >= chunks_.size()) return 0;
    Chunk& chunk = chunks_[next_];
    if (now_ < chunk.arrives_at_ms) {
      if (!wait) return -1;
      // A blocking read takes no real time. The clock jumps to the arrival, so a test can see from
      // NowMs how long the console would have waited.
      now_ = chunk.arrives_at_ms;
    }
    // What does not fit in the buffer stays in the chunk for the next call: with n = 2, "2.5\n"
    // gives "2." and leaves "5\n". Only an emptied chunk moves next_ on, so one read never joins
    // two chunks.
    int count = std::min<int>(n, static_cast<int>(chunk.bytes.size()));
    std::copy(chunk.bytes.begin(), chunk.bytes.begin() + count, buf);
    chunk.bytes.erase(0, static_cast<size_t>(count));
    if (chunk.bytes.empty()) ++next_;
    return count;
  }
  // Ends at the timeout or at the next arrival, whichever is earlier. With a chunk due at 5000, a
  // wait of 16 ms from 0 ends at 16, but from 4990 it ends at 5000, not 5006. The inner max keeps
  // the clock from running back when the chunk arrived long ago. After the last chunk the full
  // time passes.
  void WaitReadable(int ms) override {
    int64_t until = now_ + ms;
    if (next_ < chunks_.size()) until = std::min(until, std::max(now_, chunks_[next_].arrives_at_ms));
    now_ = until;
  }
  void Write(std::string_view bytes) override { out.append(bytes); }
  bool InputIsTerminal() const override { return terminal_; }
  bool OutputIsTerminal() const override { return terminal_; }
  // Unlike WaitReadable, a sleep is not cut short by input that arrives meanwhile.
  void Sleep(int ms) override { now_ += ms; }
  int64_t NowMs() override { return now_; }
  int TerminalColumns() const override { return 80; }

  std::string out;

 private:
  std::vector<Chunk> chunks_;
  size_t next_ = 0;
  bool terminal_;
  int64_t now_ = 0;
};

// Gives the code of a ProgramExit thrown by the action, or -1 if the action returned normally. The
// program's exits are exceptions here, so a test can check them without the test process ending.
// Other exceptions pass through and fail the test.
int ExitCodeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ProgramExit& exit) {
    return exit.code;
  }
  return -1;
}

// --- Number replies --------------------------------------------------------

struct NumberCase {
  // Also becomes the last part of the test's name through the generator in
  // INSTANTIATE_TEST_SUITE_P, so it must be unique within its list and hold only letters, digits
  // and underscores.
  const char* name;
  std::string reply;  // the lines typed, line feeds included
  bool accepted;
  // Not looked at when accepted is false, since a refused reply must read as 0. A double holds
  // every 32-bit whole number exactly, so the whole-number cases share this type.
  double value;
};

// Without this operator GoogleTest would print a failing parameter as raw bytes.
std::ostream& operator<<(std::ostream& os, const NumberCase& c) { return os << c.name; }

// A reply to a number prompt: one read with `read`, the line skip; the
// value, or 0 and a pending 106.
template <typename Read>
void ExpectReply(const NumberCase& c, Read read) {
  // The extra line is a marker: if a read or the skip took too much or too little of the reply,
  // the last check would not find exactly "next".
  ScriptedIo io(c.reply + "next\n");
  Console console(io);
  console.SetQuestion(1);
  double value = read(console);
  console.SkipLine();
  if (!c.accepted) {
    EXPECT_EQ(console.PendingError(), 106) << c.name;
    EXPECT_EQ(value, 0) << c.name;
    // The marker line cannot be checked after a refused reply, because the pending error turns
    // later reads into no-ops.
    return;
  }
  ASSERT_EQ(console.PendingError(), 0) << c.name;
  // The comparison is exact, without a tolerance: the conversion must give the very double that
  // the compiler gives for the literal in the case.
  EXPECT_EQ(value, c.value) << c.name << ": off by " << value - c.value;
  // The skip took the whole reply line, and nothing more.
  EXPECT_EQ(console.ReadText(20), "next") << c.name;
}

// The fixture adds nothing of its own. It is a separate type so that its TEST_P is tied to its own
// list of cases.
class RealReply : public ::testing::TestWithParam<NumberCase> {};

TEST_P(RealReply, GivesItsValueOr106) {
  ExpectReply(GetParam(), [](Console& console) { return console.ReadReal(); });
}

// The limit is 1.7e38, or 17 followed by 37 zeros. The scale is the exponent less the count of
// digits after the point: 11 such digits with E-63 give -74 and pass, 12 give -75 and are refused.
// In the 64-character cases, 61 zeros and "1.5" fill the 64 places, so the x after them is never
// seen; with 60 zeros the x is the 64th character and spoils the number.
INSTANTIATE_TEST_SUITE_P(
    Console, RealReply,
    ::testing::Values(
        NumberCase{"blanks_around_and_a_second_number", "   1.5   2.5\n", true, 1.5},
        NumberCase{"enter_alone_then_the_number", "\n   \n\t\n1.5\n", true, 1.5},
        NumberCase{"comma", "1,5\n", false, 0}, NumberCase{"trailing_letter", "1.5x\n", false, 0},
        NumberCase{"exponent", "1e2\n", true, 100}, NumberCase{"no_integer_part", ".5\n", true, 0.5},
        NumberCase{"no_fraction", "5.\n", true, 5}, NumberCase{"plus_sign", "+7\n", true, 7},
        NumberCase{"minus_point", "-.25\n", true, -0.25},
        NumberCase{"leading_zero_is_decimal", "010\n", true, 10},
        NumberCase{"exponent_signs", "1e+2 1e-2\n", true, 100},
        NumberCase{"negative_exponent", "25e-2\n", true, 0.25},
        NumberCase{"inclination", "62.5\n", true, 62.5},
        NumberCase{"negative_zero_is_zero", "-0\n", true, 0},
        NumberCase{"exponent_64", "1E64\n", false, 0},
        NumberCase{"exponent_minus_64", "1E-64\n", false, 0},
        NumberCase{"exponent_minus_63", "1E-63\n", true, 1e-63},
        NumberCase{"limit_itself", "1.7E38\n", true, 1.7e38},
        NumberCase{"just_over_the_limit", "1.70001E38\n", false, 0},
        NumberCase{"value_over_the_limit", "2e38\n", false, 0},
        NumberCase{"big_exponent_small_value_is_over", "1E63\n", false, 0},
        NumberCase{"thirty_nine_digits_at_the_limit", "17" + std::string(37, '0') + "\n", true,
                   1.7e38},
        // 1.7e37 as a value, but its 39 digits read as one number are over.
        NumberCase{"digits_over_the_limit_with_a_point", "17" + std::string(36, '0') + ".1\n",
                   false, 0},
        // Exponent minus digits after the point: -74 still taken, -75 not.
        NumberCase{"scale_minus_74", "0.00000000001E-63\n", true, 1e-74},
        NumberCase{"scale_minus_75", "0.000000000001E-63\n", false, 0},
        NumberCase{"many_fraction_digits", "0." + std::string(51, '0') + "1\n", true, 1e-52},
        NumberCase{"hexadecimal_exponent", "1e$A\n", true, 1e10},
        NumberCase{"exponent_without_digits", "1e\n", false, 0},
        NumberCase{"exponent_alone", "e5\n", false, 0}, NumberCase{"point_alone", ".\n", false, 0},
        NumberCase{"sign_alone", "- 5\n", false, 0}, NumberCase{"infinity", "inf\n", false, 0},
        NumberCase{"not_a_number", "nan\n", false, 0},
        NumberCase{"hexadecimal_float", "0x1p3\n", false, 0},
        NumberCase{"two_points", "1.2.3\n", false, 0},
        // A run of more than 64 characters: the first 64 decide.
        NumberCase{"junk_after_64_characters", std::string(61, '0') + "1.5x\n", true, 1.5},
        NumberCase{"junk_within_64_characters", std::string(60, '0') + "1.5x\n", false, 0},
        // Zeros after the point are digits of the whole number too.
        NumberCase{"fraction_zeros_under_the_limit", "1." + std::string(38, '0') + "\n", true, 1},
        NumberCase{"fraction_zeros_over_the_limit", "2." + std::string(38, '0') + "\n", false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

class WholeReply : public ::testing::TestWithParam<NumberCase> {};

TEST_P(WholeReply, GivesItsValueOr106) {
  ExpectReply(GetParam(), [](Console& console) { return console.ReadWhole(); });
}

// Decimal digits may go up to 2147483647 whatever the sign, so -2147483648 is refused. Hexadecimal
// digits may fill all 32 bits and are taken as a signed pattern: $FFFFFFFF is -1, and negating
// $80000000 gives -2147483648 again. After 32 zeros the 5 is the 33rd character and is dropped,
// leaving 0, while the x after 31 zeros is the 32nd and is refused.
INSTANTIATE_TEST_SUITE_P(
    Console, WholeReply,
    ::testing::Values(NumberCase{"hexadecimal", "$3E8\n", true, 1000},
                      NumberCase{"hexadecimal_small_letters", "$ff\n", true, 255},
                      NumberCase{"minus_one", "-1\n", true, -1},
                      NumberCase{"over_16_bits", "70000\n", true, 70000},
                      NumberCase{"real", "10.5\n", false, 0},
                      NumberCase{"largest", "2147483647\n", true, 2147483647.0},
                      NumberCase{"over_31_bits", "2147483648\n", false, 0},
                      NumberCase{"most_negative_decimal", "-2147483648\n", false, 0},
                      NumberCase{"all_ones_hexadecimal", "$FFFFFFFF\n", true, -1},
                      NumberCase{"over_32_bits_hexadecimal", "$100000000\n", false, 0},
                      NumberCase{"negated_top_bit", "-$80000000\n", true, -2147483648.0},
                      NumberCase{"leading_zero_is_decimal", "010\n", true, 10},
                      NumberCase{"plus_sign", "+7\n", true, 7},
                      NumberCase{"dollar_alone", "$\n", false, 0},
                      NumberCase{"c_hexadecimal", "0x10\n", false, 0},
                      NumberCase{"exponent", "1e3\n", false, 0},
                      NumberCase{"enter_alone_then_the_number", "\n\n 5\n", true, 5},
                      // A run of more than 32 characters: the first 32 decide.
                      NumberCase{"thirty_two_zeros_then_a_digit", std::string(32, '0') + "5\n", true,
                                 0},
                      NumberCase{"letter_within_32", std::string(31, '0') + "x\n", false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The comma makes the first read fail with 106. From then on each read gives its empty value (0, a
// zero character or an empty string) although "2.5" is still there to be read, and none of them
// clears or replaces the error.
TEST(Console, WhileAnErrorIsPendingReadsAndSkipsDoNothing) {
  ScriptedIo io("1,5\n2.5\n");
  Console console(io);
  console.SetQuestion(1);
  console.ReadReal();
  ASSERT_EQ(console.PendingError(), 106);
  console.SkipLine();
  EXPECT_EQ(console.ReadReal(), 0);
  EXPECT_EQ(console.ReadChar(), 0);
  EXPECT_EQ(console.ReadText(20), "");
  EXPECT_EQ(console.PendingError(), 106);
}

TEST(Console, CheckReportsThePendingErrorAndItsPlace) {
  ScriptedIo io("1.5x\n");
  Console console(io);
  console.SetQuestion(5);
  console.ReadReal();
  console.SkipLine();
  ::testing::internal::CaptureStdout();
  // The place is one number whose upper 16 bits are printed before the colon and whose lower 16
  // bits follow it, each as four hexadecimal digits: 0x0001'0005 becomes 0001:0005. The question
  // number 5 set above plays no part in the report.
  int code = ExitCodeOf([&] { console.Check(0x0001'0005); });
  std::string report = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 106);
  EXPECT_EQ(report, "Runtime error 106 at 0001:0005.\n");
}

TEST(Console, CheckWithoutAnErrorDoesNothing) {
  ScriptedIo io("1.5\n");
  Console console(io);
  console.ReadReal();
  console.SkipLine();
  EXPECT_EQ(ExitCodeOf([&] { console.Check(0x0001'0001); }), -1);
}

// --- Character and text replies --------------------------------------------

struct CharCase {
  const char* name;
  const char* reply;
  char expected;
};

std::ostream& operator<<(std::ostream& os, const CharCase& c) { return os << c.name; }

class CharReply : public ::testing::TestWithParam<CharCase> {};

// An empty reply reads as a carriage return, whether the line ended in a line feed alone or in
// both characters. The skip after it must still stop at the end of that same line, or "Sirius"
// would be lost.
TEST_P(CharReply, TakesTheCharacterAtTheReadPosition) {
  const CharCase& c = GetParam();
  ScriptedIo io(std::string(c.reply) + "Sirius\n");
  Console console(io);
  console.SetQuestion(12);
  EXPECT_EQ(console.ReadChar(), c.expected) << c.name;
  console.SkipLine();
  // The next line is left whole for the next question.
  EXPECT_EQ(console.ReadText(20), "Sirius") << c.name;
}

INSTANTIATE_TEST_SUITE_P(Console, CharReply,
                         ::testing::Values(CharCase{"yes", "yes\n", 'y'},
                                           CharCase{"capital", "Y\n", 'Y'},
                                           CharCase{"blank_first", " y\n", ' '},
                                           CharCase{"empty_reply", "\n", '\r'},
                                           CharCase{"empty_reply_from_crlf", "\r\n", '\r'}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TextCase {
  const char* name;
  std::string reply;
  std::string expected;
};

std::ostream& operator<<(std::ostream& os, const TextCase& c) { return os << c.name; }

class TextReply : public ::testing::TestWithParam<TextCase> {};

// Of the 25 letters A to Y, the read takes A to T. The remaining U to Y must go with SkipLine, or
// the number read that follows would meet them and fail with 106 instead of giving 3.
TEST_P(TextReply, TakesAtMostTwentyCharactersOfTheLine) {
  const TextCase& c = GetParam();
  ScriptedIo io(c.reply + "3\n");
  Console console(io);
  console.SetQuestion(13);
  EXPECT_EQ(console.ReadText(20), c.expected) << c.name;
  console.SkipLine();
  EXPECT_EQ(console.ReadReal(), 3) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Console, TextReply,
    ::testing::Values(TextCase{"name", "Alpha Centauri\n", "Alpha Centauri"},
                      TextCase{"twenty_five_characters", "ABCDEFGHIJKLMNOPQRSTUVWXY\n",
                               "ABCDEFGHIJKLMNOPQRST"},
                      TextCase{"leading_and_trailing_blanks", "  Sirius  \n", "  Sirius  "},
                      TextCase{"empty", "\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Lines from a pipe --------------------------------------------------------

struct PipedLineCase {
  const char* name;
  std::string input;
  std::vector<std::string> lines;  // as the text reads see them
};

std::ostream& operator<<(std::ostream& os, const PipedLineCase& c) { return os << c.name; }

class PipedLines : public ::testing::TestWithParam<PipedLineCase> {};

TEST_P(PipedLines, LineFeedEndsALine) {
  const PipedLineCase& c = GetParam();
  ScriptedIo io(c.input);
  Console console(io);
  console.SetQuestion(13);
  for (size_t i = 0; i < c.lines.size(); ++i) {
    // The limit of 200 is larger than the longest case, 130 characters, so a shortened line could
    // only come from the console's own handling of the input.
    EXPECT_EQ(console.ReadText(200), c.lines[i]) << c.name << " line " << i;
    console.SkipLine();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Console, PipedLines,
    ::testing::Values(
        PipedLineCase{"carriage_return_before_line_feed_dropped", "a\r\nb\r\n", {"a", "b"}},
        PipedLineCase{"last_line_without_line_feed", "a\nb", {"a", "b"}},
        PipedLineCase{"control_bytes_kept", "a\x1b\x7f\x03\tb\n", {"a\x1b\x7f\x03\tb"}},
        PipedLineCase{"lone_carriage_return_ends_a_read", "a\rb\n", {"a"}},
        // The line editor's 126 characters are a terminal's limit, not a pipe's.
        PipedLineCase{"long_line_kept_whole", std::string(130, 'x') + "\nnext\n",
                      {std::string(130, 'x'), "next"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Console, EndOfInputDuringTheDialogueIsExitThreeWithAMessage) {
  // After the first answer only empty and blank lines are left. A number read passes over them in
  // search of a digit, so it runs into the end of the input rather than giving an error 106.
  ScriptedIo io("1.5\n\n  \n");
  Console console(io);
  console.SetQuestion(1);
  console.ReadReal();
  console.SkipLine();
  console.SetQuestion(2);
  ::testing::internal::CaptureStderr();
  int code = ExitCodeOf([&] { console.ReadReal(); });
  std::string message = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 3);
  EXPECT_EQ(message, "orbitplot: input ended before the answer to question 2\n");
}

TEST(Console, EndOfInputAtTheFinalLineReadEndsTheLine) {
  ScriptedIo io("1.5\n");
  Console console(io);
  console.SetQuestion(1);
  console.ReadReal();
  console.SkipLine();
  // Question 0 stands for the final line read. With it, an end of input just ends the line:
  // SkipLine neither exits with code 3 nor leaves an error for the next Check to report.
  console.SetQuestion(0);
  EXPECT_EQ(ExitCodeOf([&] { console.SkipLine(); }), -1);
  EXPECT_EQ(ExitCodeOf([&] { console.Check(0x0006'0010); }), -1);
}

// --- The line editor on a terminal ------------------------------------------

// Keys typed at a terminal: each chunk after a pause longer than an escape
// sequence takes.
std::vector<ScriptedIo::Chunk> Typed(const std::vector<std::string>& bursts) {
  std::vector<ScriptedIo::Chunk> chunks;
  int64_t at = 0;
  for (const auto& burst : bursts) {
    chunks.push_back({burst, at});
    // Bursts arrive at 0, 1000, 2000 ms and so on. The gap decides what an escape at the end of a
    // burst means: nothing follows it in time, so it counts as the Escape key and not as the start
    // of a sequence.
    at += 1000;
  }
  return chunks;
}

struct EditCase {
  const char* name;
  std::vector<std::string> bursts;
  std::string line;
};

std::ostream& operator<<(std::ostream& os, const EditCase& c) { return os << c.name; }

class LineEditor : public ::testing::TestWithParam<EditCase> {};

TEST_P(LineEditor, EditsTheLineBeforeEnter) {
  const EditCase& c = GetParam();
  // Saying that the input is a terminal is what brings in the line editor. Enter must then be
  // typed as a carriage return; a line feed is one of the control characters the editor ignores.
  ScriptedIo io(Typed(c.bursts), true);
  Console console(io);
  console.SetQuestion(13);
  EXPECT_EQ(console.ReadText(200), c.line) << c.name;
  console.SkipLine();
}

// Some literals are split because a hexadecimal escape takes in all hex digits after it: "\x7fd"
// would be one escape, not a backspace and a d. In the first case abc shrinks to a, grows to ad,
// shrinks to a again and ends as ae. In the last, 126 of the 127 q are kept, the backspace leaves
// 125, the first z fills place 126 and the second is dropped.
INSTANTIATE_TEST_SUITE_P(
    Console, LineEditor,
    ::testing::Values(
        EditCase{"backspace_127_and_8", {"abc\x7f\x7f" "d\x08" "e\r"}, "ae"},
        EditCase{"backspace_on_empty_line", {"\x7f\x7f" "a\r"}, "a"},
        EditCase{"backspace_takes_a_whole_utf8_character", {"a\xc3\xa9\x7f" "b\r"}, "ab"},
        EditCase{"escape_alone_clears", {"abc\x1b", "xy\r"}, "xy"},
        EditCase{"escape_then_enter_typed_later", {"abc\x1b", "\r"}, ""},
        EditCase{"arrow_keys_swallowed", {"ab\x1b[D\x1b[A" "c\r"}, "abc"},
        EditCase{"function_keys_swallowed", {"a\x1b[15~\x1bOP\x1b[1;5C" "b\r"}, "ab"},
        EditCase{"alt_key_swallowed", {"a\x1b" "xb\r"}, "ab"},
        EditCase{"two_escapes_clear", {"abc\x1b\x1b", "d\r"}, "d"},
        EditCase{"control_keys_ignored", {"a\tb\x1a" "c\x04\n\x01" "d\r"}, "abcd"},
        EditCase{"at_most_126_characters", {std::string(130, 'q') + "\r"}, std::string(126, 'q')},
        EditCase{"backspace_makes_room_again",
                 {std::string(127, 'q') + "\x7f" "zz\r"}, std::string(125, 'q') + "z"}),
    [](const auto& info) { return std::string(info.param.name); });

// The tab is ignored by the editor and so must not be echoed either. The suite name does not clash
// with the parameterized tests above, which are registered as Console/LineEditor.
TEST(LineEditor, EchoesTheTypedLineAndEnter) {
  ScriptedIo io(Typed({"ab\x09" "c\r"}), true);
  Console console(io);
  console.SetQuestion(13);
  console.ReadText(20);
  EXPECT_EQ(io.out, "abc\r\n");
}

// The break acts as soon as it is read, in the middle of a line and without Enter, so the "3" of
// the next burst is never reached.
TEST(LineEditor, CtrlCIsCtrlBreak) {
  ScriptedIo io(Typed({"12\x03", "3\r"}), true);
  Console console(io);
  console.SetQuestion(1);
  int code = ExitCodeOf([&] { console.ReadReal(); });
  EXPECT_EQ(code, 255);
  EXPECT_EQ(io.out, "12^C\n");
}

// --- KeyPressed, Ctrl-Break and the waits ------------------------------------------

TEST(Console, KeyPressedLeavesTheKeyForTheLineRead) {
  ScriptedIo io("x\n");
  Console console(io);
  // Asking twice shows that the poll only looks: the key is kept, and ReadChar below still gets
  // it.
  EXPECT_TRUE(console.KeyPressed());
  EXPECT_TRUE(console.KeyPressed());
  EXPECT_EQ(console.ReadChar(), 'x');
}

TEST(Console, NoKeyAtTheEndOfInputAndNoneCanArrive) {
  ScriptedIo io("");
  Console console(io);
  EXPECT_FALSE(console.KeyPressed());
  EXPECT_FALSE(console.KeysCanArrive());
}

TEST(Console, KeysCanStillArriveWhileInputIsOpen) {
  ScriptedIo io(std::vector<ScriptedIo::Chunk>{{"x", 5000}});
  Console console(io);
  // The chunk is due at 5000 ms and the poll must not wait for it. Read answers -1, which means no
  // key now but leaves the input open, so keys can still arrive.
  EXPECT_FALSE(console.KeyPressed());
  EXPECT_TRUE(console.KeysCanArrive());
}

TEST(Console, PushedBreakIsAKeyAndEndsTheNextWrite) {
  ScriptedIo io("");
  Console console(io);
  console.PushBreak();
  EXPECT_TRUE(console.KeyPressed());
  // The break is noticed before the text goes out: "never" does not appear, only the echo of the
  // break.
  EXPECT_EQ(ExitCodeOf([&] { console.WriteLine("never"); }), 255);
  EXPECT_EQ(io.out, "^C\n");
}

// A window: its events are pumped; it may type keys at a given pump.
class FakeWindow : public Display {
 public:
  FakeWindow(bool produces_keys, int type_at_pump, std::string keys)
      : produces_keys_(produces_keys), type_at_pump_(type_at_pump), keys_(std::move(keys)) {}
  const char* Name() const override { return "window"; }
  void Present(const Framebuffer&) override {}
  void PumpEvents(Console& console) override {
    // Pumps count from 1, so a type_at_pump of 0 never types, and the keys are pushed once, at
    // exactly the chosen pump.
    if (++pumps_ != type_at_pump_) return;
    for (char c : keys_) console.PushKey(static_cast<uint8_t>(c));
  }
  bool ProducesKeys() const override { return produces_keys_; }
  void Close() override {}

 private:
  bool produces_keys_;
  int type_at_pump_;
  int pumps_ = 0;
  std::string keys_;
};

TEST(Console, DelayWaitsItsTimeAndKeepsTheWindowAnswering) {
  ScriptedIo io("");
  Console console(io);
  FakeWindow window(true, 3, "x");
  console.AttachDisplay(&window);
  int64_t start = io.NowMs();
  console.Delay(100);
  EXPECT_GE(io.NowMs() - start, 100);
  // The wait is cut into short steps so that the window is pumped in between. The bound lets the
  // last step run over by up to 16 ms.
  EXPECT_LT(io.NowMs() - start, 100 + 17);
  EXPECT_TRUE(console.KeyPressed());  // typed in the window during the wait
  // The window is declared after the console and so is destroyed before it. Detaching first keeps
  // the console from holding a pointer to a window that is gone.
  console.AttachDisplay(nullptr);
}

// The graphics layer's side of the waits, as the console calls it.
class RecordingPresenter : public ScreenPresenter {
 public:
  // The marks tell a forced present (!) from one left to the presenter to time (?), so the string
  // records the order as well as the kind of calls.
  void Present(bool force) override { calls += force ? "present! " : "present? "; }
  void NoteDelay(uint16_t ms) override { calls += "delay " + std::to_string(ms) + " "; }
  std::string calls;
};

// A display nobody watches (none): a Delay is noted, not waited.
class UnwatchedDisplay : public Display {
 public:
  const char* Name() const override { return "none"; }
  void Present(const Framebuffer&) override {}
  void PumpEvents(Console&) override {}
  bool ProducesKeys() const override { return false; }
  // This answer is what makes a Delay skip its wait; FakeWindow leaves it at the default, and
  // there the time does pass.
  bool Watched() const override { return false; }
  void Close() override {}
};

TEST(Console, DelayOnADisplayNobodyWatchesIsNotedButNotWaited) {
  ScriptedIo io("");
  Console console(io);
  UnwatchedDisplay none;
  RecordingPresenter presenter;
  console.AttachDisplay(&none, &presenter);
  console.Delay(65535);
  console.Delay(100);
  EXPECT_EQ(io.NowMs(), 0);
  EXPECT_EQ(presenter.calls, "delay 65535 delay 100 ");
  console.AttachDisplay(nullptr);
}

TEST(Console, DelayZeroReturnsAtOnce) {
  ScriptedIo io("");
  Console console(io);
  console.Delay(0);
  EXPECT_EQ(io.NowMs(), 0);
  console.Delay(40);
  EXPECT_EQ(io.NowMs(), 40);
}

TEST(Console, FinalLineReadWaitsForTheWindowAfterTheEndOfInput) {
  ScriptedIo io("");
  Console console(io);
  FakeWindow window(true, 20, "ok\r");
  console.AttachDisplay(&window);
  console.SetQuestion(0);
  EXPECT_EQ(console.ReadText(20), "ok");
  // The input is at its end from the start, but question 0 with a window that produces keys keeps
  // the read waiting. Before the twentieth pump, which types the keys, lie 19 waits of 16 ms, 304
  // ms together.
  EXPECT_GE(io.NowMs(), 16 * 19);
  console.AttachDisplay(nullptr);
}


// Each wait shows the screen: a Delay notes its time and presents at once,
// a key poll presents when due, a line read presents at once before it
// waits. Without a display the presenter is not used.
TEST(Console, WaitsPresentTheScreenThroughThePresenter) {
  struct Case {
    const char* name;
    std::function<void(Console&)> wait;
    std::string calls;
  } cases[] = {
      {"delay", [](Console& c) { c.Delay(40); }, "delay 40 present! "},
      {"delay_zero", [](Console& c) { c.Delay(0); }, "delay 0 "},
      {"key_poll", [](Console& c) { c.KeyPressed(); }, "present? "},
      {"line_read", [](Console& c) { c.ReadText(20); }, "present! "},
  };
  for (const Case& c : cases) {
    for (bool attached : {true, false}) {
      ScriptedIo io("ok\n");
      Console console(io);
      FakeWindow window(false, 0, "");
      RecordingPresenter presenter;
      // The presenter is handed over in both rounds and only the display is left out in the
      // second, which shows that the display decides whether the presenter is called.
      console.AttachDisplay(attached ? &window : nullptr, &presenter);
      c.wait(console);
      EXPECT_EQ(presenter.calls, attached ? c.calls : "")
          << c.name << (attached ? "" : " without a display");
    }
  }
}

// A picture in the terminal while the answers came from a file: the
// controlling terminal's keys, typed at given times on the virtual clock.
class KeyboardIo : public ScriptedIo {
 public:
  KeyboardIo(const std::string& input, bool has_keyboard, std::vector<Chunk> keys)
      : ScriptedIo(input), has_keyboard_(has_keyboard), keys_(std::move(keys)) {}

  // Counts attempts, failed ones included, so a test can tell a keyboard that was never asked for
  // from one that could not be opened.
  bool OpenKeyboard() override {
    ++opened;
    open = has_keyboard_;
    return open;
  }
  // Never blocks and never moves the clock: a key not yet due gives -1, and time passes only
  // through the console's waits. A closed keyboard gives 0, as Read does at the end of the input.
  int ReadKeyboard(uint8_t* buf, int n) override {
    if (!open) return 0;
    if (keys_.empty() || NowMs() < keys_.front().arrives_at_ms) return -1;
    std::string& bytes = keys_.front().bytes;
    int count = std::min<int>(n, static_cast<int>(bytes.size()));
    std::copy(bytes.begin(), bytes.begin() + count, buf);
    bytes.erase(0, static_cast<size_t>(count));
    if (bytes.empty()) keys_.erase(keys_.begin());
    return count;
  }
  void CloseKeyboard() override { open = false; }

  int opened = 0;
  bool open = false;

 private:
  bool has_keyboard_;
  std::vector<Chunk> keys_;
};

// The terminal display as the console sees it: on the terminal, no keys of
// its own.
class FakeTerminalDisplay : public FakeWindow {
 public:
  FakeTerminalDisplay() : FakeWindow(false, 0, "") {}
  const char* Name() const override { return "terminal"; }
  // This is what makes the console ask for the controlling terminal's keyboard on being attached.
  bool OnTheTerminal() const override { return true; }
};

// The answers at their end, the stepping polls for a key: the key typed at
// the terminal ends it, and the final line read waits for Enter there.
TEST(Console, APictureInTheTerminalTakesKeysFromTheControllingTerminal) {
  KeyboardIo io("", true, {{"x", 1000}, {"yz\r", 5000}});
  Console console(io);
  FakeTerminalDisplay terminal;
  console.AttachDisplay(&terminal);
  ASSERT_TRUE(io.open);
  int polls = 0;
  // The polls at 0, 100, up to 900 ms find nothing, which makes ten rounds; the one at 1000 ms
  // finds the x and ends the loop. The assertion inside stops the test if the console gives up on
  // keys, since the loop might otherwise never end.
  while (!console.KeyPressed()) {
    ASSERT_TRUE(console.KeysCanArrive());
    console.Delay(100);
    ++polls;
  }
  EXPECT_EQ(polls, 10) << "the key came at 1000 ms";
  console.SetQuestion(0);
  // The x that ended the loop was only looked at, so it is still first in the line, followed by
  // the "yz" typed at 5000 ms.
  EXPECT_EQ(console.ReadText(20), "xyz");
  EXPECT_GE(io.NowMs(), 5000) << "the line read waited for Enter";
  EXPECT_EQ(io.out, "") << "no echo over the picture";
  console.AttachDisplay(nullptr);
  EXPECT_FALSE(io.open) << "the terminal's modes were not given back";
}

// Without a controlling terminal (a batch job) nothing can end the final
// read: it ends at once, as at the end of piped input. A window, or input
// that is the terminal already, never opens it.
TEST(Console, TheControllingTerminalIsOnlyForAPictureInTheTerminalWithInputElsewhere) {
  {
    KeyboardIo io("", false, {});
    Console console(io);
    FakeTerminalDisplay terminal;
    console.AttachDisplay(&terminal);
    EXPECT_EQ(io.opened, 1);
    EXPECT_FALSE(console.KeysCanArrive());
    console.SetQuestion(0);
    EXPECT_EQ(console.ReadText(20), "");
    EXPECT_LT(io.NowMs(), 100);
    console.AttachDisplay(nullptr);
  }
  {
    // A keyboard with Enter ready is there to be had, so opened staying at 0 shows that the
    // console did not even try: a window is not a picture on the terminal.
    KeyboardIo io("", true, {{"\r", 0}});
    Console console(io);
    FakeWindow window(false, 0, "");
    console.AttachDisplay(&window);
    EXPECT_EQ(io.opened, 0);
    EXPECT_FALSE(console.KeysCanArrive());
    console.AttachDisplay(nullptr);
  }
}

// The keyboard hangs up (the terminal closed): no key can come from it any
// more.
TEST(Console, AKeyboardThatHangsUpIsGivenUp) {
  KeyboardIo io("", true, {});
  Console console(io);
  FakeTerminalDisplay terminal;
  console.AttachDisplay(&terminal);
  EXPECT_TRUE(console.KeysCanArrive());
  // Closed behind the console's back, not through CloseKeyboard, so the console can learn of it
  // only from the 0 its next poll gets.
  io.open = false;  // reads give 0 from now on
  EXPECT_FALSE(console.KeyPressed());
  EXPECT_FALSE(console.KeysCanArrive());
  console.AttachDisplay(nullptr);
}

TEST(Console, WindowKeysAreEditedButNotEchoed) {
  ScriptedIo io("");
  Console console(io);
  // All the keys come in one pump: ab becomes a, then ac, and the escape clears it before "de". On
  // a terminal, an escape with a letter right behind it is taken as an Alt key and swallowed; from
  // a window it is the Escape key by itself, with no pause needed.
  FakeWindow window(true, 1, "ab\x08" "c\x1b" "de\r");
  console.AttachDisplay(&window);
  console.SetQuestion(13);
  EXPECT_EQ(console.ReadText(20), "de");
  EXPECT_EQ(io.out, "");
  console.AttachDisplay(nullptr);
}

}  // namespace
