// Each program's options come from one table, and its man page and the
// README are written by hand: every option of the table must be in both,
// and each page must name no option the table lacks.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "driver/converter_options.h"
#include "driver/preview_options.h"

namespace {

std::string ReadSource(const std::string& relative)
{
    std::ifstream in(std::string(BMP332_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The long options a text names: "--name" in Markdown, "\-\-name" in roff,
// a hyphen inside the name spelled either way too.
std::set<std::string> LongOptionsIn(const std::string& text)
{
    auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
    auto alnum = [&lower](char c) { return lower(c) || (c >= '0' && c <= '9'); };
    // The length of a hyphen at `at` ("-" or "\-"), or 0.
    auto hyphen = [&text](std::size_t at) -> std::size_t {
        if (at < text.size() && text[at] == '-')
            return 1;
        return text.compare(at, 2, "\\-") == 0 ? 2 : 0;
    };
    std::set<std::string> names;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t first = hyphen(i);
        const std::size_t second = first != 0 ? hyphen(i + first) : 0;
        if (second == 0 || (i > 0 && (alnum(text[i - 1]) || text[i - 1] == '-')))
            continue;
        std::size_t at = i + first + second;
        if (at >= text.size() || !lower(text[at]))
            continue;
        std::string name;
        while (at < text.size()) {
            if (alnum(text[at])) {
                name += text[at++];
                continue;
            }
            const std::size_t h = hyphen(at);
            if (h == 0 || at + h >= text.size() || !alnum(text[at + h]))
                break;
            name += '-';
            at += h;
        }
        names.insert(name);
        i = at - 1;
    }
    return names;
}

struct Documented {
    const char* program;
    const ToolSpec& tool;
    const char* manPage;
};

TEST(OptionDocs, EveryOptionInTheTableIsInTheManPageAndTheReadme)
{
    const std::string readme = ReadSource("README.md");
    const std::set<std::string> inReadme = LongOptionsIn(readme);
    for (const Documented& d : {Documented {"bmp332", ConverterTool(), "docs/bmp332.1"},
                                Documented {"bmp332-preview", PreviewTool(), "docs/bmp332-preview.1"}}) {
        SCOPED_TRACE(d.program);
        const std::set<std::string> inMan = LongOptionsIn(ReadSource(d.manPage));
        ASSERT_FALSE(inMan.empty()) << d.manPage << " not read";
        for (const OptionRule& rule : *d.tool.options) {
            EXPECT_EQ(inMan.count(rule.longName), 1u) << "--" << rule.longName << " is not in " << d.manPage;
            EXPECT_EQ(inReadme.count(rule.longName), 1u) << "--" << rule.longName << " is not in README.md";
            if (rule.shortName != 0) {
                const std::string roff = std::string("\\-") + rule.shortName;
                EXPECT_NE(ReadSource(d.manPage).find(roff), std::string::npos) << roff << " in " << d.manPage;
            }
        }
    }
}

TEST(OptionDocs, TheConvertersManPageNamesNoOptionItDoesNotHave)
{
    std::set<std::string> known;
    for (const OptionRule& rule : ConverterOptions())
        known.insert(rule.longName);
    // What the page names besides: the compiler's and the linker's options
    // in its examples.
    const std::set<std::string> others = {"std", "whole-archive", "no-whole-archive", "gc-sections"};
    for (const std::string& name : LongOptionsIn(ReadSource("docs/bmp332.1"))) {
        EXPECT_TRUE(known.count(name) > 0 || others.count(name) > 0)
            << "docs/bmp332.1 names --" << name << ", which the converter does not have";
    }
}

TEST(OptionDocs, TheFormsHelpNamesEveryCompilerWhoseDefinitionHoldsStrings)
{
    std::string help;
    for (const OptionRule& rule : ConverterOptions()) {
        if (std::string(rule.longName) == "form")
            help = rule.help;
    }
    // Each line STRING_COMPILER(cmake_id, macro, name): the name is what
    // stands between the last ", " and the closing parenthesis.
    int names = 0;
    std::istringstream lines(ReadSource("bitmap/string_compilers.def"));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("STRING_COMPILER(", 0) != 0 || line.back() != ')')
            continue;
        const std::size_t comma = line.rfind(", ");
        const std::string name = line.substr(comma + 2, line.size() - comma - 3);
        ++names;
        EXPECT_NE(help.find(name), std::string::npos) << name << " is not in the help of --form";
    }
    EXPECT_GE(names, 4);
}

}  // namespace
