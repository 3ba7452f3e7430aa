// Strict numbers, the help and usage texts, and quoting for both programs' command lines.
#include "platform/cmdline.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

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

// Where a file named on the command line is: its device and inode when it exists (standard input
// for "-" as an input), else the absolute path with every link in it that exists resolved.
struct FileIdentity {
    bool checked = false;  // false: a device, FIFO or the like, which an output cannot damage
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string place;
};

FileIdentity identify(const NamedFile& file)
{
    FileIdentity id;
    struct stat st {};
    const bool standardInput = file.input && file.path == "-";
    if (standardInput ? fstat(STDIN_FILENO, &st) == 0 : stat(file.path.c_str(), &st) == 0) {
        id.checked = S_ISREG(st.st_mode);
        id.exists = true;
        id.device = st.st_dev;
        id.inode = st.st_ino;
        return id;
    }
    if (standardInput)
        return id;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(file.path, error);
    if (error)
        return id;
    id.place = std::filesystem::weakly_canonical(absolute, error).lexically_normal().string();
    id.checked = !error;
    return id;
}

bool same(const FileIdentity& a, const FileIdentity& b)
{
    if (!a.checked || !b.checked || a.exists != b.exists)
        return false;
    return a.exists ? a.device == b.device && a.inode == b.inode : a.place == b.place;
}

std::string named(const NamedFile& file)
{
    return std::string(file.option) + " " + (file.input && file.path == "-" ? "- (standard input)" : quote(file.path));
}

}  // namespace

std::string sameFileClash(std::span<const NamedFile> files)
{
    std::vector<FileIdentity> ids;
    for (const NamedFile& f : files)
        ids.push_back(identify(f));
    for (std::size_t i = 0; i < files.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if ((!files[i].input || !files[j].input) && same(ids[i], ids[j])) {
                const NamedFile& output = files[i].input ? files[j] : files[i];
                const NamedFile& other = files[i].input ? files[i] : files[j];
                return named(output) + " is the same file as " + named(other) +
                       (other.input ? "; the output would destroy it" : "; the two outputs would destroy each other");
            }
    return "";
}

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
