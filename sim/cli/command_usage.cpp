// Usage errors in lander-sim's own words, one line each like every other
// error: an unknown option or argument named in the order it was given,
// with the nearest known name when it looks like a slip, and the command
// line parser's other messages said plainly.
#include <CLI/CLI.hpp>
#include <regex>

#include "base/suggest.h"
#include "cli/commands.h"

namespace sim::cli {

namespace {

// The names a user may type at `command`: its visible options, long and
// short, and its subcommands.
std::vector<std::string> KnownNames(const CLI::App& command) {
    std::vector<std::string> names;
    for (const CLI::Option* option : command.get_options()) {
        if (option->get_group().empty()) continue;  // hidden: a worker's own options
        for (const std::string& n : option->get_lnames()) names.push_back("--" + n);
        for (const std::string& n : option->get_snames()) names.push_back("-" + n);
    }
    for (const CLI::App* sub : command.get_subcommands({})) names.push_back(sub->get_name());
    return names;
}

std::string CommandPrefix(const CLI::App& command) {
    return command.get_parent() ? command.get_name() + ": " : std::string();
}

}  // namespace

std::string UnexpectedArgumentError(const CLI::App& command) {
    const std::vector<std::string> extras = command.remaining();
    if (extras.empty()) return "";
    const std::string& arg = extras.front();
    const std::vector<std::string> known = KnownNames(command);
    std::string name = arg;
    if (arg.size() > 1 && arg[0] == '-') {
        name = arg.substr(0, arg.find('='));  // --sede=5 is the option --sede
        const std::string hint = DidYouMean(name, known);
        return CommandPrefix(command) + "unknown option '" + name + "'" +
               (hint.empty() ? " (see --help)" : hint);
    }
    const std::string hint = DidYouMean(name, known);
    return CommandPrefix(command) + "unexpected argument '" + arg + "'" +
           (hint.empty() ? " (see --help)" : hint);
}

std::string UsageErrorText(const std::string& message, bool inSubcommand) {
    struct Rewrite {
        std::regex pattern;
        std::string text;
    };
    static const std::regex seedTwice("^--seed: At Most 1 required but received ([0-9]+)$");
    std::smatch m;
    if (std::regex_match(message, m, seedTwice))
        return "--seed takes one seed (given " + m[1].str() + " times); for several: " +
               (inSubcommand ? "--seeds 3,8,12..20" : "lander-sim batch --seeds 3,8,12..20");
    static const Rewrite rewrites[] = {
        {std::regex("^(\\S+): At Most 1 required but received ([0-9]+)$"),
         "$1 is given $2 times; it takes one value"},
        {std::regex("^(\\S+): At least ([0-9]+) required but received ([0-9]+)$"),
         "$1 is needed $2 times, given $3"},
        {std::regex("^(\\S+): [0-9]+ required \\S+ missing$"), "$1 needs a value"},
        {std::regex("^(\\S+) excludes (\\S+)$"), "$1 and $2 cannot be used together"},
        {std::regex("^(\\S+) requires (\\S+)$"), "$1 needs $2"},
        {std::regex("^files is required$"), "summarize: no record files given (FILE...)"},
        {std::regex("^(\\S+): Value (.*) not in range (\\S+) to (\\S+)$"),
         "$1: expected a number from $3 to $4, got '$2'"},
    };
    for (const Rewrite& r : rewrites)
        if (std::regex_match(message, m, r.pattern)) return m.format(r.text) + " (see --help)";
    return message + " (see --help)";
}

}  // namespace sim::cli
