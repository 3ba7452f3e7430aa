// What the command lines of both programs share: strict whole numbers, options read from a table
// with their help lines, -h/--help and --version, and outside text quoted safely in messages.
#pragma once

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::cmdline {

constexpr int USAGE_ERROR = 2;  // a bad option or value, or an output that cannot be written

// `text` as a whole number from `lowest` to `highest`: decimal digits only (no sign, blank, prefix
// or exponent), nothing if it holds anything else or lies outside the range. lowest >= 0.
std::optional<long long> wholeNumber(std::string_view text, long long lowest, long long highest);

// Outside text made fit for a one-line message, in single quotes: bytes outside printable ASCII,
// the quote and the backslash escaped (\n, \t, \xHH, \', \\), and cut with "..." after the
// closing quote where the text between the quotes would pass `limit` bytes.
std::string quote(std::string_view text, std::size_t limit = 60);
// The same without the quotes, for a path that stands alone in a message.
std::string shown(std::string_view text, std::size_t limit = 200);

// Reads the value of option `name` as a whole number from lowest to highest; otherwise sets
// `error` to "NAME takes a whole number from LOWEST to HIGHEST, not 'VALUE'".
bool numberValue(std::string_view name, std::string_view value, long long lowest, long long highest, long long& out,
                 std::string& error);

// A file an option names, for the check that no output overwrites an input or another output.
// `path` "-" as an input is standard input.
struct NamedFile {
    const char* option;  // "--trace"
    std::string path;
    bool input = false;
};
// "" when no output is the same file as an input or another output; else a message naming both
// options. Same file means the same file on the disk (by device and inode, also through another
// path or a link), or for a file not made yet the same place; devices such as /dev/null and
// FIFOs never clash, since nothing is kept in them.
std::string sameFileClash(std::span<const NamedFile> files);

// A program's command line: its name (the start of every message), the part of the usage after
// the name, and the text of --help between the usage and the list of options.
struct Program {
    const char* name;
    const char* synopsis;
    const char* about;
};

// One option: "--name", the name of its value (nullptr for a flag), its help (lines after the
// first are indented under it), and what it does to the program's settings. `apply` gets the
// value ("" for a flag) and returns false with a reason in `error` for a bad one.
template <class Settings>
struct Option {
    const char* name;
    const char* value;
    const char* help;
    bool (*apply)(Settings& settings, std::string_view value, std::string& error);
};

// What is left to do after the command line is read.
struct Parsed {
    bool run;    // false: end at once with `status`
    int status;  // 0 after --help or --version, USAGE_ERROR for an error (already reported)
};

// The help lines of the options, then of -h/--help and --version, two blanks in, values aligned.
struct OptionLine {
    const char* name;
    const char* value;
    const char* help;
};
std::string helpText(const Program& program, std::span<const OptionLine> options);

// Prints `text` on standard output; an output that cannot be written is reported on standard
// error in one line and gives USAGE_ERROR, else 0.
int printOut(const Program& program, const std::string& text);
// "NAME: REASON", then the usage line and where to find the options; gives USAGE_ERROR.
int usageError(const Program& program, const std::string& reason);

// Reads argv against the table. -h and --help print the help, --version the version, at once
// and wherever they stand; an unknown option or a missing or bad value is a usage error.
template <class Settings>
Parsed parseCommandLine(const Program& program, std::span<const Option<Settings>> options, int argc,
                        const char* const* argv, Settings& settings)
{
    std::vector<OptionLine> lines;
    for (const Option<Settings>& o : options)
        lines.push_back({o.name, o.value, o.help});
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help")
            return {false, printOut(program, helpText(program, lines))};
        if (arg == "--version")
            return {false, printOut(program, std::string(program.name) + " " + ZEPHYRA_VERSION + "\n")};
        const Option<Settings>* option = nullptr;
        for (const Option<Settings>& o : options)
            if (arg == o.name)
                option = &o;
        if (!option)
            return {false, usageError(program, "unknown option " + quote(arg))};
        std::string_view value;
        if (option->value) {
            if (i + 1 >= argc)
                return {false, usageError(program, std::string(option->name) + " needs a value")};
            value = argv[++i];
        }
        std::string error;
        if (!option->apply(settings, value, error))
            return {false, usageError(program, error)};
    }
    return {true, 0};
}

}  // namespace platform::cmdline
