// Strict numbers, the help and usage texts, and quoting for both programs' command lines.
#include "platform/cmdline.h"

#include <cerrno>
#include <cstring>

#include "platform/output.h"

namespace platform::cmdline {

namespace {

constexpr std::size_t HELP_COLUMN = 24;  // where the help of an option begins
constexpr std::size_t HELP_WIDTH = 79;   // the widest line of the help

// Non-printable bytes, the backslash and (inside quotes) the quote as escapes, and no more than
// `limit` bytes of the result, with "..." after the quotes (if any) when something was left out.
std::string escaped(std::string_view text, bool inQuotes, std::size_t limit)
{
    std::string out;
    for (unsigned char c : text) {
        const std::size_t before = out.size();
        switch (c) {
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\'':
            out += inQuotes ? "\\'" : "'";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (c >= 0x20 && c < 0x7F) {
                out += static_cast<char>(c);
            } else {
                static const char HEX[] = "0123456789ABCDEF";
                out += "\\x";
                out += HEX[c >> 4];
                out += HEX[c & 15];
            }
        }
        if (out.size() > limit) {
            out.resize(before);
            return (inQuotes ? "'" + out + "'" : out) + "...";
        }
    }
    return inQuotes ? "'" + out + "'" : out;
}

}  // namespace

std::optional<long long> wholeNumber(std::string_view text, long long lowest, long long highest)
{
    if (text.empty())
        return std::nullopt;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        if (value > highest / 10 || value * 10 > highest - digit)  // past highest: no overflow on the way
            return std::nullopt;
        value = value * 10 + digit;
    }
    if (value < lowest)
        return std::nullopt;
    return value;
}

std::string quote(std::string_view text, std::size_t limit)
{
    return escaped(text, true, limit);
}

std::string shown(std::string_view text, std::size_t limit)
{
    return escaped(text, false, limit);
}


bool numberValue(std::string_view name, std::string_view value, long long lowest, long long highest, long long& out,
                 std::string& error)
{
    if (const auto n = wholeNumber(value, lowest, highest)) {
        out = *n;
        return true;
    }
    error = std::string(name) + " takes a whole number from " + std::to_string(lowest) + " to " +
            std::to_string(highest) + ", not " + quote(value);
    return false;
}

std::string helpText(const Program& program, std::span<const OptionLine> options)
{
    std::string text = std::string("usage: ") + program.name + " " + program.synopsis + "\n" + program.about;
    // Each help is one paragraph, filled into the column right of the option so that the whole
    // text fits an 80-column terminal.
    auto add = [&](const std::string& left, std::string_view help) {
        std::string line = "  " + left;
        line += line.size() + 1 < HELP_COLUMN ? std::string(HELP_COLUMN - line.size(), ' ')
                                              : "\n" + std::string(HELP_COLUMN, ' ');
        std::size_t lineStart = line.rfind('\n') == std::string::npos ? 0 : line.rfind('\n') + 1;
        bool first = true;
        std::size_t at = 0;
        while (at < help.size()) {
            const std::size_t begin = help.find_first_not_of(" \n", at);
            if (begin == std::string_view::npos)
                break;
            std::size_t end = help.find_first_of(" \n", begin);
            if (end == std::string_view::npos)
                end = help.size();
            const std::string_view word = help.substr(begin, end - begin);
            if (!first && line.size() - lineStart + 1 + word.size() > HELP_WIDTH) {
                line += "\n" + std::string(HELP_COLUMN, ' ');
                lineStart = line.size() - HELP_COLUMN;
            } else if (!first) {
                line += ' ';
            }
            line += word;
            first = false;
            at = end;
        }
        text += line + "\n";
    };
    for (const OptionLine& o : options)
        add(std::string(o.name) + (o.value ? std::string(" ") + o.value : ""), o.help);
    add("-h, --help", "show this text");
    add("--version", "show the version");
    return text;
}

int printOut(const Program& program, const std::string& text)
{
    output::write(text);
    std::string error;
    if (!output::finish(error)) {
        std::fprintf(stderr, "%s: %s\n", program.name, error.c_str());
        return USAGE_ERROR;
    }
    return 0;
}

int usageError(const Program& program, const std::string& reason)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\nusage: %s %s\n(%s --help lists the options)\n", program.name, reason.c_str(),
                 program.name, program.synopsis, program.name);
    return USAGE_ERROR;
}

}  // namespace platform::cmdline
