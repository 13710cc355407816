/*
 * Runs `stampwell call`. It turns the command-line words, or each line of a script, into Call
 * records, checking every argument against the method's kinds in the dispatch table. It then
 * creates the control by ProgID, resolves each method name to a DISPID and invokes the calls in
 * order. Results and integer out-arguments are printed, as text or as one JSON object per call, to
 * a copy of the original standard output, while descriptor 1 is pointed at standard error. Each
 * stage finishes for all calls before the next begins, and the first failure ends the run with its
 * exit status.
 */
#include "stampwell/cli/CallCommand.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/Com.h"
#include "platform/text/TextCodec.h"
#include "stampwell/cli/CliHome.h"
#include "stampwell/cli/ControlByProgId.h"
#include "stampwell/core/automation/DispatchTable.h"
#include "stampwell/core/automation/StampwellIdentifiers.h"

namespace stampwell::cli {
namespace {

using namespace platform::com;

// Process exit statuses returned by runCall; kUsage also covers a failure to set up standard
// output.
enum Exit { kOk = 0, kLineFailed = 1, kUsage = 2, kNotCreated = 3 };

constexpr std::string_view kEnvPrefix = "@env:";

// A quoted word is never read as @env:, as a # comment or, for methods outside the table, as an
// integer.
struct Token {
    std::string text;
    bool quoted = false;
};

// One method call, its arguments ready as the method's kinds want them.
struct Call {
    // 0 for the call given on the command line, which complain then reports without a line number.
    int line = 0;
    std::string method;
    const DispatchEntry* entry = nullptr;  // null for methods of other objects
    std::vector<Variant> inputs;           // in declaration order, out-arguments left out
    // Filled in by resolveNames once the object exists.
    DISPID dispId = DISPID_UNKNOWN;
};

void complain(int line, const std::string& text) {
    if (line > 0) {
        std::fprintf(stderr, "stampwell call: line %d: %s\n", line, text.c_str());
    } else {
        std::fprintf(stderr, "stampwell call: %s\n", text.c_str());
    }
}

// Blank-separated words; "double quotes" with \" and \\ escapes, or 'single
// quotes' taken as they are, keep blanks inside a word.
std::optional<std::vector<Token>> tokenize(std::string_view line, std::string& problem) {
    // Example: the line  sign "a \"b\"" 'c\d'  gives the words sign, a "b" and c\d, the last two
    // marked quoted. "" gives an empty quoted word, while an unquoted word is never empty.
    std::vector<Token> tokens;
    std::size_t i = 0;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (i < line.size()) {
        if (blank(line[i])) {
            ++i;
            continue;
        }
        Token token;
        const char quote = line[i];
        if (quote == '"' || quote == '\'') {
            token.quoted = true;
            bool closed = false;
            for (++i; i < line.size(); ++i) {
                if (line[i] == quote) {
                    closed = true;
                    ++i;
                    break;
                }
                if (quote == '"' && line[i] == '\\' && i + 1 < line.size() &&
                    (line[i + 1] == '"' || line[i + 1] == '\\')) {
                    ++i;
                }
                token.text += line[i];
            }
            if (!closed) {
                problem = "unterminated quote";
                return std::nullopt;
            }
            // So "ab"cd is refused instead of being joined into one word.
            if (i < line.size() && !blank(line[i])) {
                problem = "a quoted word must end at a blank";
                return std::nullopt;
            }
        } else {
            while (i < line.size() && !blank(line[i]))
                token.text += line[i++];
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

// The whole text must be a decimal number within LONG's range. from_chars takes a leading minus
// but no plus or blanks, so "-7" parses, while "+7", " 7", "12x" and out-of-range values give
// nothing.
std::optional<LONG> parseInt(std::string_view text) {
    LONG value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The text of an argument: @env:NAME (unquoted) reads the variable, so that a
// PIN need not be written into a script or a command line.
std::optional<std::string> argumentText(const Token& token, std::string& problem) {
    if (token.quoted || !token.text.starts_with(kEnvPrefix)) return token.text;
    const std::string name = token.text.substr(kEnvPrefix.size());
    // A bare @env: is reported as having no name; a variable set to the empty string gives an
    // empty argument.
    const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
    if (value == nullptr) {
        problem = "environment variable " + (name.empty() ? "(no name)" : name) + " is not set";
        return std::nullopt;
    }
    return std::string(value);
}

std::optional<Variant> textVariant(const std::string& text, std::string& problem) {
    // A failed conversion is reported as text that is not UTF-8; on success the released string is
    // handed to the Variant.
    auto bstr = Bstr::fromUtf8(text);
    if (!bstr) {
        problem = "text is not UTF-8";
        return std::nullopt;
    }
    return Variant::adoptBstr(bstr->release());
}

std::optional<Variant> argumentVariant(const Token& token, std::optional<DispatchKind> kind,
                                       std::string& problem) {
    // Example: for an Int argument, "42" becomes the integer 42 and "4x" an error. For a known
    // text argument, "42" stays text. For an unknown method, 42 becomes an integer but '42' stays
    // text.
    const auto text = argumentText(token, problem);
    if (!text) return std::nullopt;
    if (kind == DispatchKind::Int) {
        if (const auto value = parseInt(*text)) return Variant::fromInt(*value);
        problem = "expected a 32-bit integer";
        return std::nullopt;
    }
    // Methods this program does not know: unquoted numbers go as integers.
    if (!kind && !token.quoted) {
        if (const auto value = parseInt(*text)) return Variant::fromInt(*value);
    }
    return textVariant(*text, problem);
}

// tokens must hold at least the method name, and both callers ensure this. For a method in the
// table, the table's own name is used from here on, and the words must match its arguments other
// than IntOut ones: a method declared (Int, IntOut, Text) takes two words.
std::optional<Call> parseCall(const std::vector<Token>& tokens, int line) {
    Call call;
    call.line = line;
    call.entry = findDispatchEntry(std::string_view(tokens[0].text));
    call.method = call.entry != nullptr ? std::string(call.entry->name) : tokens[0].text;
    std::vector<DispatchKind> kinds;
    if (call.entry != nullptr) {
        for (const auto kind : call.entry->arguments) {
            if (kind != DispatchKind::IntOut) kinds.push_back(kind);
        }
        if (kinds.size() != tokens.size() - 1) {
            complain(line, call.method + " takes " + std::to_string(kinds.size()) +
                               " argument(s), not " + std::to_string(tokens.size() - 1));
            return std::nullopt;
        }
    }
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        std::string problem;
        const auto kind = call.entry != nullptr ? std::optional(kinds[i - 1]) : std::nullopt;
        auto value = argumentVariant(tokens[i], kind, problem);
        if (!value) {
            // The value itself is never repeated: it may be a PIN.
            complain(line, call.method + " argument " + std::to_string(i) + ": " + problem);
            return std::nullopt;
        }
        call.inputs.push_back(std::move(*value));
    }
    return call;
}

std::optional<std::vector<Call>> readScript(std::istream& in) {
    std::vector<Call> calls;
    std::string text;
    // Lines are numbered from 1. The first line that fails to tokenize or parse stops reading, so
    // no calls are returned at all.
    for (int line = 1; std::getline(in, text); ++line) {
        std::string problem;
        const auto tokens = tokenize(text, problem);
        if (!tokens) {
            complain(line, problem);
            return std::nullopt;
        }
        // Blank lines and lines whose first word starts with an unquoted # are skipped; a quoted
        // '#x' is taken as a method name.
        if (tokens->empty() || (!(*tokens)[0].quoted && (*tokens)[0].text.starts_with('#'))) {
            continue;
        }
        auto call = parseCall(*tokens, line);
        if (!call) return std::nullopt;
        calls.push_back(std::move(*call));
    }
    return calls;
}

// The calls to make: one from the command line, or one per script line. All
// are checked before the first one runs, so a mistake never leaves half a session.
std::optional<std::vector<Call>> collectCalls(const CallOptions& options,
                                              const std::vector<std::string>& words) {
    if (options.script.empty()) {
        std::vector<Token> tokens;
        for (const auto& word : words)
            tokens.push_back({word, false});
        auto call = parseCall(tokens, 0);
        if (!call) return std::nullopt;
        std::vector<Call> calls;
        calls.push_back(std::move(*call));
        return calls;
    }
    if (options.script == "-") return readScript(std::cin);
    std::ifstream file(options.script);
    if (!file) {
        complain(0, "cannot read " + options.script);
        return std::nullopt;
    }
    return readScript(file);
}

// Every name is resolved before any call runs, so a misspelt method late in a script stops the run
// with nothing invoked. The UTF-16 copy outlives the GetIDsOfNames call that points into it, and a
// name that is not UTF-8 is reported like an unknown one.
bool resolveNames(IDispatch& object, std::vector<Call>& calls) {
    for (auto& call : calls) {
        const auto name = platform::text::utf8ToUtf16(call.method);
        std::u16string units = name.value_or(u"");
        LPOLESTR names[] = {units.data()};
        if (!name ||
            FAILED(object.GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &call.dispId))) {
            complain(call.line, "the object has no method " + call.method);
            return false;
        }
    }
    return true;
}

// The result as JSON: text, null for no text, a number; nothing for no result.
std::optional<nlohmann::ordered_json> resultJson(const VARIANT& value) {
    switch (value.vt) {
        case VT_EMPTY:
            return std::nullopt;
        case VT_NULL:
            return nlohmann::ordered_json(nullptr);
        case VT_BSTR:
            if (value.bstrVal == nullptr) return nlohmann::ordered_json(nullptr);
            return nlohmann::ordered_json(bstrToUtf8(value.bstrVal).value_or(""));
        // Types that convert to a 64-bit integer print as numbers. Failing that, the text
        // conversion is printed; failing both, a marker naming the variant type.
        default: {
            Variant number;
            if (SUCCEEDED(VariantChangeType(&number, &value, 0, VT_I8))) {
                return nlohmann::ordered_json(number.llVal);
            }
            Variant text;
            if (SUCCEEDED(VariantChangeType(&text, &value, 0, VT_BSTR))) {
                return nlohmann::ordered_json(bstrToUtf8(text.bstrVal).value_or(""));
            }
            return nlohmann::ordered_json("(type " + std::to_string(value.vt) + ")");
        }
    }
}

// Writes one line per call. In text form this is `M = 0 count=3`, where a text result keeps its
// JSON quotes. In JSON form it is {"method":"M","result":0,"out":{"count":3}}, with keys in that
// order and result left out when the method returned nothing.
class Printer {
public:
    Printer(std::FILE* out, bool json) : out_(out), json_(json) {}

    void print(const Call& call, const VARIANT& result,
               const std::vector<std::pair<std::string_view, LONG>>& outs) const {
        const auto value = resultJson(result);
        std::string line;
        if (json_) {
            nlohmann::ordered_json object{{"method", call.method}};
            if (value) object["result"] = *value;
            if (!outs.empty()) {
                object["out"] = nlohmann::ordered_json::object();
                for (const auto& [name, number] : outs)
                    object["out"][std::string(name)] = number;
            }
            line = object.dump();
        } else {
            line = call.method + " = " + (value ? value->dump() : "(none)");
            for (const auto& [name, number] : outs) {
                line += " " + std::string(name) + "=" + std::to_string(number);
            }
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), out_);
        // Flushed after each call, so a result is out before the next call starts, even if that
        // call fails.
        std::fflush(out_);
    }

private:
    std::FILE* out_;
    bool json_;
};

// Makes the call; false when the object refused it.
bool invoke(IDispatch& object, const Call& call, const Printer& printer) {
    const auto kinds =
        call.entry != nullptr ? call.entry->arguments : std::span<const DispatchKind>();
    // Arguments are laid out in declaration order, and each IntOut slot points at outValues at its
    // own declaration index. Example: kinds (Text, IntOut) with input "x" give [text x, reference
    // to outValues[1]], passed reversed as [reference, x].
    std::vector<LONG> outValues(kinds.size(), 0);
    std::vector<VARIANT> arguments;
    std::size_t input = 0;
    // For methods outside the table, the inputs go as they are, with no out-arguments.
    if (call.entry == nullptr) {
        arguments.assign(call.inputs.begin(), call.inputs.end());
    }
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        if (kinds[i] == DispatchKind::IntOut) {
            VARIANT slot{};
            slot.vt = VT_I4 | VT_BYREF;
            slot.plVal = &outValues[i];
            arguments.push_back(slot);
        } else {
            arguments.push_back(call.inputs[input++]);
        }
    }
    // Shallow copies: the inputs keep their texts. Automation wants them last first.
    std::vector<VARIANT> reversed(arguments.rbegin(), arguments.rend());
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    Variant result;
    EXCEPINFO exception{};
    UINT argumentError = 0;
    const HRESULT hr = object.Invoke(call.dispId, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                     &params, &result, &exception, &argumentError);
    // The exception's strings are adopted right after Invoke, so they are freed on every path,
    // failed or not. Only DISP_E_EXCEPTION adds the description to the message.
    const Bstr source = Bstr::adopt(exception.bstrSource);
    const Bstr description = Bstr::adopt(exception.bstrDescription);
    const Bstr helpFile = Bstr::adopt(exception.bstrHelpFile);
    if (FAILED(hr)) {
        std::string why = hresultHex(hr) + " (" + hresultMessage(hr) + ")";
        if (hr == DISP_E_EXCEPTION) why += ": " + description.toUtf8().value_or("");
        complain(call.line, call.method + " failed: " + why);
        return false;
    }
    std::vector<std::pair<std::string_view, LONG>> outs;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        if (kinds[i] == DispatchKind::IntOut)
            outs.emplace_back(call.entry->argumentNames[i], outValues[i]);
    }
    printer.print(call, result, outs);
    return true;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// Results keep standard output to themselves: what the control prints while
// it works goes to standard error, as with the other subcommands. The control
// lives in the module and prints to standard output, so the descriptors are
// swapped for the rest of the program.
UniqueFile takeStandardOutput() {
    // Standard output is flushed first so that text already buffered reaches the original
    // destination. The duplicate keeps that destination for results, then descriptor 1 is made a
    // copy of standard error. Returns null when the duplicate or its FILE cannot be made; the
    // returned FILE closes the duplicate when destroyed.
    std::fflush(stdout);
    const int results = ::dup(STDOUT_FILENO);
    if (results < 0) return nullptr;
    UniqueFile file(::fdopen(results, "w"));
    if (!file) {
        ::close(results);
        return nullptr;
    }
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    return file;
}

}  // namespace

CLI::App* addCallCommand(CLI::App& app, CallOptions& options) {
    auto* call = app.add_subcommand(
        "call",
        "call the control's methods through IDispatch, as a web page does.\n"
        "  stampwell call METHOD [ARG...]     one call\n"
        "  stampwell call --script FILE       one call per line on one control ('-': standard "
        "input;\n"
        "                                     blank lines and # comments skipped)\n"
        "Each call prints `METHOD = RESULT` and its out-arguments as name=value. Text may be\n"
        "quoted; @env:NAME stands for the value of environment variable NAME (use it for the "
        "PIN).\n"
        "The object is created by ProgID through the registry (STAMPWELL_REGISTRY_DIR); when\n"
        "the control is not registered yet, libStampwell.so beside the program is registered\n"
        "first, as `regsvr32 libStampwell.so` would. Every line is checked before the first\n"
        "call. Exit status: 1 a line does not parse or a call is refused, 3 the object cannot\n"
        "be created; result codes are data.");
    // The default is stored before the option is added so that capture_default_str shows it in the
    // help.
    options.progId = std::string(kStampwellProgId);
    call->add_option("--progid", options.progId, "ProgID of the object to create")
        ->capture_default_str();
    call->add_option("--script", options.script,
                     "file of calls, one per line; - for standard input");
    call->add_flag("--json", options.json, "print one JSON object per call");
    call->add_option("METHOD ARG", options.words, "one call: the method and its arguments");
    // Everything from METHOD on is the call itself, minus signs included.
    call->prefix_command();
    return call;
}

int runCall(const CLI::App& command, const CallOptions& options) {
    const CLI::App* parent = command.get_parent();
    // Parent-level options that call does not use are refused rather than silently ignored.
    for (const char* global : {"--region", "--pin-file"}) {
        if (parent != nullptr && parent->get_option(global)->count() > 0) {
            complain(0, std::string(global) +
                            " does not apply: call setRegion, and pass the PIN as @env:NAME");
            return kUsage;
        }
    }
    const std::vector<std::string>& words = options.words;
    // Exactly one source is allowed: both a script and words, or neither, is bad usage.
    if (options.script.empty() == words.empty()) {
        complain(0, "give either METHOD [ARG...] or --script FILE");
        return kUsage;
    }
    // Every call is parsed before the environment, the output or the object is touched.
    auto calls = collectCalls(options, words);
    if (!calls) return kLineFailed;

    // The key environment variables are set before the control is created so the module can read
    // them. Output is redirected before creation so that anything printed meanwhile goes to
    // standard error.
    useDefaultKeyEnvironment();
    const UniqueFile results = takeStandardOutput();
    if (!results) {
        complain(0, "cannot set up standard output");
        return kUsage;
    }
    // com is declared before object, so the object is released before COM is shut down when
    // runCall returns.
    const ComInitializer com;
    const ComPtr<IDispatch> object = createControlByProgId(options.progId, "stampwell call");
    if (!object) return kNotCreated;
    if (!resolveNames(*object.get(), *calls)) return kLineFailed;
    const Printer printer(results.get(), options.json);
    for (const auto& call : *calls) {
        if (!invoke(*object.get(), call, printer)) return kLineFailed;
    }
    return kOk;
}

}  // namespace stampwell::cli
