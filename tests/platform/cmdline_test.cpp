// Strict whole numbers and the quoting of outside text in messages.
#include "platform/cmdline.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::cmdline::quote;
using platform::cmdline::wholeNumber;

// Rows of input and expected result run through wholeNumber and quote. The first gives back an
// optional value, folded into a plain number so that one comparison covers both outcomes; the
// second gives a finished string, compared whole.
TEST(Cmdline, WholeNumbersAreDigitsOnlyWithinTheRange)
{
    struct Case {
        const char* text;
        long long lowest, highest;
        // The mark cannot clash with an accepted value, because the lowest bound in the table is
        // 0.
        long long value;  // -1: refused
    };
    // 4294967297 is 2^32 + 1: cut to 32 bits before the range check it would pass as 1.
    const Case cases[] = {
        {"0", 0, 10, 0},
        {"007", 0, 10, 7},
        {"10", 0, 10, 10},
        {"11", 0, 10, -1},
        {"0", 1, 10, -1},
        {"9", 0, 5, -1},
        {"1000000000", 1, 1000000000, 1000000000},
        {"1000000001", 1, 1000000000, -1},
        {"4294967297", 1, 2147483647, -1},
        {"9223372036854775807", 0, 9223372036854775807LL, 9223372036854775807LL},
        {"9223372036854775808", 0, 9223372036854775807LL, -1},
        {"99999999999999999999999", 0, 9223372036854775807LL, -1},
        {"", 0, 10, -1},
        {"-1", 0, 10, -1},
        {"+1", 0, 10, -1},
        {" 1", 0, 10, -1},
        {"1 ", 0, 10, -1},
        {"0x1", 0, 100, -1},
        {"1e2", 0, 1000, -1},
        {"\xd9\xa3", 0, 10, -1},  // an Arabic-Indic digit is no digit here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto n = wholeNumber(c.text, c.lowest, c.highest);
        EXPECT_EQ(n ? *n : -1, c.value);
    }
}

TEST(Cmdline, QuotedTextIsPrintableAndCut)
{
    struct Case {
        std::string text;
        std::size_t limit;
        std::string quoted;
    };
    // The limit counts characters after escaping, without the quotes and dots. With limit 10, two
    // four-character escapes use 8 and a third would need 12, so the text stops at 8.
    const Case cases[] = {
        {"Foo", 60, "'Foo'"},
        {"", 60, "''"},
        {"it's a\\b", 60, "'it\\'s a\\\\b'"},
        {"\x1b[2J\r\n\t\x7f\xff", 60, "'\\x1B[2J\\r\\n\\t\\x7F\\xFF'"},
        {std::string(1000000, 'x'), 5, "'xxxxx'..."},
        {"abcdef", 6, "'abcdef'"},
        {std::string("a\0b", 3), 60, "'a\\x00b'"},
        {std::string(100, '\x01'), 10, "'\\x01\\x01'..."},  // the escapes count, and none is split
    };
    for (const Case& c : cases)
        EXPECT_EQ(quote(c.text, c.limit), c.quoted);
}

}  // namespace
