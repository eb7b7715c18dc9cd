// Each program's options come from one table, and its man page and the
// README are written by hand: every option of the table must be in both,
// and each page must name no option the table lacks.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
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

// The long options a text names: "--name" in Markdown, "\-\-name" in roff.
std::set<std::string> LongOptionsIn(const std::string& text)
{
    std::set<std::string> names;
    const std::regex option(R"((?:--|\\-\\-)([a-z][a-z0-9]*(?:(?:-|\\-)[a-z0-9]+)*))");
    for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it)
        names.insert(std::regex_replace((*it)[1].str(), std::regex(R"(\\-)"), "-"));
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
    const std::string list = ReadSource("bitmap/string_compilers.def");
    const std::regex entry(R"(^STRING_COMPILER\(\w+, \w+, (\w+)\)$)");
    std::string help;
    for (const OptionRule& rule : ConverterOptions()) {
        if (std::string(rule.longName) == "form")
            help = rule.help;
    }
    int names = 0;
    std::istringstream lines(list);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, entry))
            continue;
        ++names;
        EXPECT_NE(help.find(m[1].str()), std::string::npos) << m[1] << " is not in the help of --form";
    }
    EXPECT_GE(names, 4);
}

}  // namespace
