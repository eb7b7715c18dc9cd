/*
 * Turns the text of a C header into the lines a compiler would keep, and evaluates the integer
 * expressions that decide it. Preprocess first has WithoutComments join spliced lines and blank
 * out comments, then walks the result line by line with a stack of open conditionals: ordinary
 * lines in kept groups are copied, while directives change the stack or the caller's macro table.
 * The expression of an #if or #elif goes to Expression, a recursive-descent reader that looks
 * names up in that same table, so a #define counts from its own line on. On a false return the
 * reason is in `why`, and `out` may hold part of the text.
 */
#include "preprocessor.h"

#include <cctype>
#include <vector>

namespace {

// The cast is needed because the <cctype> functions are undefined for negative values, which a
// plain char may hold for bytes above 127.
bool IsNameStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool IsNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Lines joined where a backslash ends one, then comments replaced by a
// blank (a block comment keeps its line ends), string and character
// literals left whole.
bool WithoutComments(const std::string& text, std::string& out, std::string& why)
{
    std::string spliced;
    spliced.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            continue;
        }
        spliced += text[i];
    }
    out.clear();
    out.reserve(spliced.size());
    for (std::size_t i = 0; i < spliced.size(); ++i) {
        const char c = spliced[i];
        if (c == '"' || c == '\'') {
            std::size_t end = i + 1;
            // A backslash steps over two characters, so the inner quote in "a\"b" does not end the
            // literal. A line end stops the scan, so a stray apostrophe, as in the words of an
            // #error, cannot hide the lines after it.
            while (end < spliced.size() && spliced[end] != c && spliced[end] != '\n')
                end += spliced[end] == '\\' ? 2u : 1u;
            // The two-character step can pass the end of the text, and an unclosed literal stops
            // there; the clamp brings `end` back to the last character.
            end = std::min(end, spliced.size() - 1);
            out.append(spliced, i, end - i + 1);
            i = end;
        } else if (c == '/' && i + 1 < spliced.size() && spliced[i + 1] == '*') {
            const std::size_t end = spliced.find("*/", i + 2);
            if (end == std::string::npos) {
                why = "a comment is not closed";
                return false;
            }
            out += ' ';
            for (std::size_t k = i; k < end; ++k)
                if (spliced[k] == '\n')
                    out += '\n';
            i = end + 1;
        } else if (c == '/' && i + 1 < spliced.size() && spliced[i + 1] == '/') {
            // Stops just before the line end, which the next round copies, so the following line
            // stays a line of its own.
            while (i + 1 < spliced.size() && spliced[i + 1] != '\n')
                ++i;
            out += ' ';
        } else {
            out += c;
        }
    }
    return true;
}

// At most the start of a text, for a message.
std::string Clip(const std::string& text)
{
    return text.size() <= 40 ? text : text.substr(0, 40) + "...";
}

// An #if expression, evaluated as the preprocessor does: integers,
// character constants, defined, the macros known so far (any other name is
// 0), and C's operators.
class Expression {
public:
    // `nesting` counts the levels of the expressions this one is part of
    // (a macro's value inside another expression), so that the bound below
    // holds for all of them together.
    Expression(const std::string& text, const MacroTable& macros, int depth, int nesting = 0)
        : text_(text)
        , macros_(macros)
        , depth_(depth)
        , nesting_(nesting)
    {
    }

    bool Evaluate(long long& value, std::string& why)
    {
        // The whole text has to be used up: "1 2" reads 1 and then fails on the rest. `value` may
        // have been written even when this returns false.
        if (!Conditional(value) || (Skip(), pos_ != text_.size())) {
            why = why_.empty() ? "cannot read the #if expression \"" + Clip(text_) + "\"" : why_;
            return false;
        }
        return true;
    }

private:
    void Skip()
    {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_])))
            ++pos_;
    }
    bool Take(const char* op)
    {
        // Blanks are skipped even when the operator does not match, but pos_ passes the operator
        // only on a match, so callers can try one after another at the same place.
        Skip();
        const std::string s(op);
        if (text_.compare(pos_, s.size(), s) != 0)
            return false;
        // "&" is not the start of "&&", nor "<" of "<<" or "<=".
        const char next = pos_ + s.size() < text_.size() ? text_[pos_ + s.size()] : '\0';
        // In "a || b" the level of "|" is tried before that of "||", because the deeper levels
        // read first; without this test it would take half of the operator.
        if (s.size() == 1) {
            const char c = s[0];
            if (((c == '&' || c == '|' || c == '<' || c == '>') && next == c) ||
                ((c == '<' || c == '>' || c == '!') && next == '='))
                return false;
        }
        pos_ += s.size();
        return true;
    }
    bool Fail(const std::string& why)
    {
        // The first reason stays. The innermost step fails first, and the calls it returns through
        // would otherwise replace, say, a division by zero with the vaguer message about a ?: that
        // is not whole.
        if (why_.empty())
            why_ = why;
        return false;
    }

    bool Conditional(long long& v)
    {
        if (!Binary(v, 0))
            return false;
        if (!Take("?"))
            return true;
        long long a = 0, b = 0;
        // The last part recurses into Conditional, so "a ? b : c ? d : e" groups to the right.
        if (!Conditional(a) || !Take(":") || !Conditional(b))
            return Fail("a ?: in an #if is not whole");
        v = v != 0 ? a : b;
        return true;
    }

    // Binary operators by their precedence, lowest first.
    bool Binary(long long& v, int level)
    {
        // A level is an index into this table, and one past its end is Unary. A new operator needs
        // an entry here and a branch in the chain below, where one without a branch would be
        // worked out as %.
        static const std::vector<std::vector<const char*>> kLevels = {
            {"||"},       {"&&"},     {"|"},          {"^"}, {"&"}, {"==", "!="}, {"<=", ">=", "<", ">"},
            {"<<", ">>"}, {"+", "-"}, {"*", "/", "%"}};
        if (level == static_cast<int>(kLevels.size()))
            return Unary(v);
        if (!Binary(v, level + 1))
            return false;
        // The loop makes operators of one level group to the left. In "8 - 3 - 2" the right side
        // is read one level deeper and so stops at the second minus, which gives 5 and then 3.
        for (;;) {
            const char* found = nullptr;
            for (const char* op : kLevels[static_cast<std::size_t>(level)]) {
                if (Take(op)) {
                    found = op;
                    break;
                }
            }
            if (found == nullptr)
                return true;
            long long r = 0;
            if (!Binary(r, level + 1))
                return false;
            const std::string op(found);
            if ((op == "/" || op == "%") && r == 0)
                return Fail("division by zero in an #if");
            // Sums, differences and products wrap instead of overflowing,
            // and so does the one quotient that cannot be held.
            const auto u = static_cast<unsigned long long>(v), ur = static_cast<unsigned long long>(r);
            // The shift count is cut to 0 to 63, since a larger one is undefined in C++: 1 << 65
            // shifts by 1 and gives 2. Division by -1 has its own branch because the lowest long
            // long has no positive counterpart.
            v = op == "||"   ? (v != 0 || r != 0)
                : op == "&&" ? (v != 0 && r != 0)
                : op == "|"  ? (v | r)
                : op == "^"  ? (v ^ r)
                : op == "&"  ? (v & r)
                : op == "==" ? (v == r)
                : op == "!=" ? (v != r)
                : op == "<=" ? (v <= r)
                : op == ">=" ? (v >= r)
                : op == "<"  ? (v < r)
                : op == ">"  ? (v > r)
                : op == "<<" ? static_cast<long long>(static_cast<unsigned long long>(v) << (r & 63))
                : op == ">>" ? (v >> (r & 63))
                : op == "+"  ? static_cast<long long>(u + ur)
                : op == "-"  ? static_cast<long long>(u - ur)
                : op == "*"  ? static_cast<long long>(u * ur)
                : op == "/"  ? (r == -1 ? static_cast<long long>(0 - u) : v / r)
                             : (r == -1 ? 0 : v % r);
        }
    }

    bool Unary(long long& v)
    {
        // Bounded, so that no expression can exhaust the stack.
        if (++nesting_ > 100)
            return Fail("an #if expression is nested too deeply");
        // The destructor takes the count back on each return below, so nesting_ holds the Unary
        // calls now open, not those made so far: "1+1+1" stays at one, while "((1))" reaches
        // three.
        struct Leave {
            int& n;
            ~Leave() { --n; }
        } leave {nesting_};
        if (Take("!")) {
            if (!Unary(v))
                return false;
            v = v == 0;
            return true;
        }
        if (Take("~")) {
            if (!Unary(v))
                return false;
            v = ~v;
            return true;
        }
        if (Take("-")) {
            if (!Unary(v))
                return false;
            // Negated as unsigned, because negating the lowest long long directly would overflow.
            v = static_cast<long long>(0 - static_cast<unsigned long long>(v));
            return true;
        }
        if (Take("+"))
            return Unary(v);
        return Primary(v);
    }

    bool Primary(long long& v)
    {
        Skip();
        if (Take("(")) {
            // A parenthesis starts again at the lowest precedence, so it may hold a whole ?:
            // expression.
            if (!Conditional(v) || !Take(")"))
                return Fail("a parenthesis in an #if is not closed");
            return true;
        }
        if (pos_ >= text_.size())
            return Fail("an #if expression ends early");
        const char c = text_[pos_];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            std::size_t end = pos_;
            // Letters and dots are taken along with the digits, so that "12ab" or "1.5" is refused
            // whole instead of being read as 12 or 1 with something left over.
            while (end < text_.size() && (IsNameChar(text_[end]) || text_[end] == '.'))
                ++end;
            unsigned long long u = 0;
            if (!IntegerLiteral(text_.substr(pos_, end - pos_), u))
                return Fail("\"" + Clip(text_.substr(pos_, end - pos_)) + "\" in an #if is not an integer");
            v = static_cast<long long>(u);
            pos_ = end;
            return true;
        }
        if (c == '\'') {
            // A plain character, or a simple escape; ASCII, as the
            // compilers bmp332 writes for read it.
            const std::size_t end = text_.find('\'', pos_ + 1);
            if (end == std::string::npos || end == pos_ + 1 || end > pos_ + 3)
                return Fail("a character constant in an #if is not one bmp332 writes");
            const std::string inside = text_.substr(pos_ + 1, end - pos_ - 1);
            v = static_cast<unsigned char>(inside.size() == 1 ? inside[0] : inside[1]);
            pos_ = end + 1;
            return true;
        }
        if (!IsNameStart(c))
            return Fail("cannot read \"" + Clip(text_.substr(pos_)) + "\" in an #if");
        std::size_t end = pos_;
        while (end < text_.size() && IsNameChar(text_[end]))
            ++end;
        const std::string name = text_.substr(pos_, end - pos_);
        pos_ = end;
        // Handled before the macro lookup further down, because the operand is looked up by its
        // name and not replaced by its value. A macro with an empty value still counts as defined.
        if (name == "defined") {
            const bool paren = Take("(");
            Skip();
            std::size_t e = pos_;
            while (e < text_.size() && IsNameChar(text_[e]))
                ++e;
            if (e == pos_)
                return Fail("defined without a name in an #if");
            v = macros_.count(text_.substr(pos_, e - pos_)) != 0;
            pos_ = e;
            return !paren || Take(")") || Fail("defined( is not closed in an #if");
        }
        Skip();
        if (pos_ < text_.size() && text_[pos_] == '(') {
            // A function-like name none of these compilers' macros give
            // (__has_attribute): 0, its arguments skipped.
            int depth = 0;
            // For "(a(b))" the depth runs 1, 2, 1, 0 and pos_ ends after the last parenthesis. If
            // the text runs out first, depth stays above 0 and the return below fails.
            do {
                depth += text_[pos_] == '(' ? 1 : text_[pos_] == ')' ? -1 : 0;
                ++pos_;
            } while (pos_ < text_.size() && depth > 0);
            v = 0;
            return depth == 0 || Fail("a parenthesis in an #if is not closed");
        }
        const auto macro = macros_.find(name);
        if (macro == macros_.end()) {
            v = 0;
            return true;
        }
        // Ends macros that lead back to themselves: with A defined as B and B as A, each lookup
        // goes one deeper, and the expression at depth 17 refuses to look up another.
        if (depth_ > 16)
            return Fail("the macro " + name + " does not end in a number");
        std::string inner;
        // An empty value fails in here as an expression that ends early, so "#define X" followed
        // by "#if X" is refused. The reason is handed up through Fail.
        Expression e(macro->second, macros_, depth_ + 1, nesting_);
        return e.Evaluate(v, inner) || Fail(inner);
    }

    // Text and table are held by reference, so both must outlive this object, and pos_ is an index
    // into a text that must not change meanwhile.
    const std::string& text_;
    const MacroTable& macros_;
    int depth_;
    std::size_t pos_ = 0;
    int nesting_;
    std::string why_;
};

// One group of an #if: whether its lines are kept, whether a group of it
// was kept already, and whether the lines around it are.
struct Conditional {
    // Over "#if 1", "#elif 1" and "#else", keep goes true, false, false, while kept stays true
    // from the first group on. The third field is fixed when the #if is met.
    bool keep;
    bool kept;
    bool outer;
};

}  // namespace

MacroTable CompilerMacros(bool cxx)
{
    // Just one of __cplusplus and __STDC_VERSION__ is defined, so an #ifdef on either tells the
    // two languages apart.
    MacroTable macros = {{"__GNUC__", "12"}, {"__STDC__", "1"}};
    if (cxx)
        macros["__cplusplus"] = "201703L";
    else
        macros["__STDC_VERSION__"] = "201112L";
    return macros;
}

bool IntegerLiteral(const std::string& text, unsigned long long& value)
{
    std::size_t end = text.size();
    // None of the suffix letters is a hexadecimal digit, so "0xFFul" splits cleanly into 0xFF and
    // ul. The list below then refuses combinations such as "uu" or "lul".
    while (end > 0 && std::string("uUlL").find(text[end - 1]) != std::string::npos)
        --end;
    const std::string suffix = text.substr(end);
    std::string lower;
    for (char c : suffix)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const char* const kSuffixes[] = {"", "u", "l", "ul", "lu", "ll", "ull", "llu"};
    bool known = false;
    for (const char* s : kSuffixes)
        known = known || lower == s;
    std::string digits = text.substr(0, end);
    if (!known || digits.empty())
        return false;
    unsigned base = 10;
    // Tested before octal, since both start with 0. A lone "0" goes the octal way and gives 0; a
    // bare "0x" has no digits left and is refused below.
    if (digits.size() > 1 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits = digits.substr(2);
    } else if (digits[0] == '0') {
        base = 8;
    }
    if (digits.empty())
        return false;
    value = 0;
    for (char c : digits) {
        const int lc = std::tolower(static_cast<unsigned char>(c));
        // A character that is no digit becomes 99, above the largest base, so the one range test
        // below refuses it just as it refuses the 8 in "08".
        const unsigned d = std::isdigit(lc)           ? static_cast<unsigned>(lc - '0')
                           : (lc >= 'a' && lc <= 'f') ? static_cast<unsigned>(lc - 'a' + 10)
                                                      : 99u;
        // Overflow is tested before multiplying: 18446744073709551615 passes, one more fails.
        // After a failure here `value` holds the digits read so far, so callers use it only on
        // true.
        if (d >= base || value > (~0ull - d) / base)
            return false;
        value = value * base + d;
    }
    return true;
}

bool Preprocess(const std::string& text, MacroTable& macros, std::string& out, std::string& why,
                const IncludeMacros& include)
{
    std::string plain;
    if (!WithoutComments(text, plain, why))
        return false;
    out.clear();
    std::vector<Conditional> stack;
    // The innermost entry is enough, because its keep was already combined with the state of the
    // lines around it.
    auto keeping = [&stack] { return stack.empty() || stack.back().keep; };
    std::size_t start = 0;
    // The <= lets the piece after the last line end through, even an empty one, so a kept last
    // line gets a line end if it had none, and "a\n" comes out as "a\n\n".
    while (start <= plain.size()) {
        std::size_t end = plain.find('\n', start);
        if (end == std::string::npos)
            end = plain.size();
        const std::string line = plain.substr(start, end - start);
        start = end + 1;
        std::size_t i = 0;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i >= line.size() || line[i] != '#') {
            if (keeping())
                out += line + "\n";
            continue;
        }
        ++i;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        std::size_t e = i;
        while (e < line.size() && IsNameChar(line[e]))
            ++e;
        const std::string directive = line.substr(i, e - i);
        std::string rest = line.substr(e);
        while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front())))
            rest.erase(0, 1);
        while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.back())))
            rest.pop_back();
        auto evaluate = [&](bool& result) {
            long long v = 0;
            if (!Expression(rest, macros, 0).Evaluate(v, why))
                return false;
            result = v != 0;
            return true;
        };
        if (directive == "if" || directive == "ifdef" || directive == "ifndef") {
            const bool outer = keeping();
            bool yes = false;
            if (directive == "if") {
                // In a dropped group the expression is not evaluated, so an unreadable one there
                // is no error. The entry is pushed all the same, to be matched by its #endif.
                if (outer && !evaluate(yes))
                    return false;
            } else {
                yes = macros.count(rest) != 0;
                if (directive == "ifndef")
                    yes = !yes;
            }
            stack.push_back({outer && yes, outer && yes, outer});
        } else if (directive == "elif" || directive == "else") {
            if (stack.empty()) {
                why = "#" + directive + " without #if";
                return false;
            }
            Conditional& group = stack.back();
            bool yes = directive == "else";
            // Evaluated only while no group of this #if was kept: after a kept "#if 1", an #elif
            // that cannot be read is passed over.
            if (!yes && group.outer && !group.kept && !evaluate(yes))
                return false;
            group.keep = group.outer && !group.kept && yes;
            group.kept = group.kept || group.keep;
        } else if (directive == "endif") {
            if (stack.empty()) {
                why = "#endif without #if";
                return false;
            }
            stack.pop_back();
        } else if (!keeping()) {
            // The conditionals stand above this test because their nesting has to be followed
            // through dropped lines too; the directives below act in kept lines alone.
            continue;
        } else if (directive == "define") {
            // For "W 12" n is 1 and the value is "12"; "W" alone gets an empty value. A later
            // #define of the same name replaces the earlier one.
            std::size_t n = 0;
            while (n < rest.size() && IsNameChar(rest[n]))
                ++n;
            // Function-like macros are not needed; an object-like one's
            // value is what follows its name.
            if (n > 0 && (n == rest.size() || rest[n] != '('))
                macros[rest.substr(0, n)] = n < rest.size() ? rest.substr(n + 1) : "";
        } else if (directive == "include") {
            if (include && rest.size() > 2 && rest.front() == '"' && rest.back() == '"') {
                // Runs before the next line is looked at, so the macros it adds are known to the
                // #if lines that follow. An #include in angle brackets is dropped without a call.
                if (!include(rest.substr(1, rest.size() - 2), why))
                    return false;
                out += line + "\n";
            }
        } else if (directive == "undef") {
            macros.erase(rest);
        } else if (directive == "error") {
            why = "a compiler stops at its #error " + rest;
            return false;
        }
    }
    if (!stack.empty()) {
        why = "an #if is not closed by #endif";
        return false;
    }
    return true;
}
