// The splitter of comma-separated data lines that every reader uses.

#include <gtest/gtest.h>

#include "../model/TypeTestSupport.h"
#include "files/ParaFile.h"

using namespace qvl;

namespace {

// The table fixes the splitting rules. Each comma outside quotes ends a field, so n such commas
// give n + 1 fields: an empty line yields one empty field and "," yields two.
TEST(FilesSplitCsvLine, FieldRules)
{
    struct Case {
        const char *name;
        QString line;
        QStringList fields;
    };
    // A doubled quote yields one quote character and leaves the quoting as it was. So `"" "",x`
    // gives a quote, drops the blank because it stands outside quotes, gives a second quote, and
    // then the field x.
    const Case cases[] = {
        {"a full data line", "FB07,200,0,1", {"FB07", "200", "0", "1"}},
        {"a number alone", "0001", {"0001"}},
        {"an empty line", "", {""}},
        {"two commas in a row", "a,,b", {"a", "", "b"}},
        {"a comma at the end", "a,b,", {"a", "b", ""}},
        {"a comma alone", ",", {"", ""}},
        {"blanks around the fields", " FE08 , 12 ", {"FE08", "12"}},
        {"every kind of white space outside quotes", "\tA\v B\f,\r1 2\n", {"AB", "12"}},
        {"a quoted field keeps blanks and commas", "\"a b,c\",d", {"a b,c", "d"}},
        {"doubled quotes inside quotes", "\"a\"\"b\"", {"a\"b"}},
        {"doubled quotes outside quotes", "a\"\"b", {"a\"b"}},
        {"quotes in the middle of a field", "ab\"c, d\"e,f", {"abc, de", "f"}},
        {"an unclosed quote takes the rest", "a,\"b, c,d", {"a", "b, c,d"}},
        {"two quotes at the start are one quote character", "\"\",x", {"\"", "x"}},
        {"a blank between doubled quotes is dropped", "\"\" \"\",x", {"\"\"", "x"}},
        {"non-ASCII text", "\u00e9t\u00e9,\"\u00fc \u00fc\"", {"\u00e9t\u00e9", "\u00fc \u00fc"}},
    };
    // The same list serves all cases and starts with two stale entries, so a splitter that
    // appended instead of replacing would already fail in the first case.
    QStringList fields = {"left", "over"};
    for (const Case &c : cases) {
        const QString before = c.line;
        SplitCsvLine(c.line, fields);
        EXPECT_EQ(fields, c.fields) << c.name;
        EXPECT_EQ(c.line, before) << c.name;
    }
}

TEST(FilesSplitCsvLine, AFieldBeyondTheLastReadsAsEmpty)
{
    QStringList fields;
    SplitCsvLine("0001", fields);
    // CsvField counts from 1. The list has one field, so 2 and 4 lie past its end and must read as
    // empty text.
    EXPECT_EQ(CsvField(fields, 1), "0001");
    EXPECT_EQ(CsvField(fields, 2), "");
    EXPECT_EQ(CsvField(fields, 4), "");
}

} // namespace
