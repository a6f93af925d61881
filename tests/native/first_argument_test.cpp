// The command-line rule: which text is the first argument, and when it is the "/ih" switch.
#include "core/panel/first_argument.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace panel {
namespace {

TEST(FirstArgument, Cases) {
  struct Case {
    const char* commandLine;
    const char* argument;
    bool info;
  };
  // The program name runs to the first gap, or to its closing quote. Blanks and tabs are skipped,
  // as are empty quoted pairs such as "" and """". Quotes around a whole argument are removed, but
  // quotes inside one stay, and a blank between them does not split it. An unterminated quote is
  // kept as text.
  const Case cases[] = {
      {"panel.exe /ih", "/ih", true},
      {"\"C:\\Program Files\\panel.exe\" /ih", "/ih", true},
      {"panel.exe \"/ih\"", "/ih", true},
      {"panel.exe \"\" /ih", "/ih", true},
      {"panel.exe \"\"\"\" /ih", "/ih", true},
      {"panel.exe   \t/ih", "/ih", true},
      {"panel.exe /ih more args", "/ih", true},
      {"panel.exe /ih\"\"", "/ih\"\"", false},
      {"panel.exe /IH", "/IH", false},
      {"panel.exe /Ih", "/Ih", false},
      {"panel.exe -ih", "-ih", false},
      {"panel.exe /ih2", "/ih2", false},
      {"panel.exe /i", "/i", false},
      {"panel.exe other /ih", "other", false},
      {"panel.exe", "", false},
      {"panel.exe   ", "", false},
      {"", "", false},
      {"\"panel.exe\"", "", false},
      {"\"panel.exe\"/ih", "", false},  // no gap: /ih is part of the program name
      {"panel.exe \"/i h\"", "/i h", false},
      {"panel.exe a\"b c\"d e", "a\"b c\"d", false},
      {"panel.exe \"unterminated arg", "\"unterminated arg", false},
      {"panel.exe \"", "\"", false},
      {"panel.exe x\"/ih\"", "x\"/ih\"", false},
      {"panel.exe \"/ih\" trailing", "/ih", true},
      {"panel.exe \xE0\xE1", "\xE0\xE1", false},  // bytes above 127 belong to the argument
  };
  for (const auto& c : cases) {
    // The switch check below sees the argument after its quotes were removed, which is why
    // "\"/ih\"" still counts as the switch.
    std::string arg = firstArgument(c.commandLine);
    EXPECT_EQ(arg, c.argument) << c.commandLine;
    EXPECT_EQ(isInfoSwitch(arg), c.info) << c.commandLine;
  }
}

TEST(FirstArgument, ControlCharactersSeparateArguments) {
  EXPECT_EQ(firstArgument("panel.exe\x01/ih"), "/ih");
  // The explicit length 13 (9 for the name, 1 for the NUL, 3 for "/ih") keeps the embedded NUL
  // from ending the string early.
  EXPECT_EQ(firstArgument(std::string_view("panel.exe\0/ih", 13)), "/ih");
}

// Arguments as a POSIX shell hands them over: `panel "" /ih` arrives as {"panel", "", "/ih"}.
TEST(FirstArgumentOfArgv, Cases) {
  struct Case {
    std::vector<const char*> argv;
    const char* argument;
    bool info;
  };
  // argv[0] is skipped, as are empty elements. Quotes around a whole element are removed, but
  // blanks inside an element are kept, so " /ih" and "/ih " are not the switch. An empty argv
  // gives "".
  const Case cases[] = {
      {{"panel", "/ih"}, "/ih", true},
      {{"/usr/bin/panel", "/ih", "more"}, "/ih", true},
      {{"panel", "\"/ih\""}, "/ih", true},  // quotes the shell left in
      {{"panel", "", "/ih"}, "/ih", true},
      {{"panel", "", "", "/ih"}, "/ih", true},
      {{"panel", "other", "/ih"}, "other", false},
      {{"panel", "/IH"}, "/IH", false},
      {{"panel", "/ih "}, "/ih ", false},
      {{"panel", " /ih"}, " /ih", false},
      {{"panel", "x\"/ih\""}, "x\"/ih\"", false},
      {{"panel", "\""}, "\"", false},
      {{"panel", "\"\""}, "", false},
      {{"panel"}, "", false},
      {{"panel", ""}, "", false},
      {{}, "", false},
  };
  for (const auto& c : cases) {
    std::string arg = firstArgumentOf(static_cast<int>(c.argv.size()), c.argv.data());
    std::string shown;
    for (const char* a : c.argv)
      shown += std::string("[") + a + "]";
    EXPECT_EQ(arg, c.argument) << shown;
    EXPECT_EQ(isInfoSwitch(arg), c.info) << shown;
  }
}

TEST(InfoSwitch, ExactBytesOnly) {
  EXPECT_TRUE(isInfoSwitch("/ih"));
  // The match is exact: any other case, a blank, a trailing newline or a backslash in place of the
  // slash all fail.
  for (const char* other : {"", "/", "/ih ", " /ih", "/iH", "\\ih", "/ih\n"})
    EXPECT_FALSE(isInfoSwitch(other)) << other;
}

}  // namespace
}  // namespace panel
