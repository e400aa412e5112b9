// "Did you mean": the known name closest to a misspelt one, for usage
// errors (options, subcommands) and scenario files (field names).
#pragma once

#include <string>
#include <vector>

namespace sim {

/// Edits (insert, delete, replace, swap two neighbours) that turn `a` into `b`.
size_t EditDistance(const std::string& a, const std::string& b);

/// The name in `known` nearest to `word` when it is near enough to be a slip
/// (at most two edits, and fewer than half of the word's letters); "" when
/// none is, or when `word` is itself known. The first of equally near ones.
std::string NearestName(const std::string& word, const std::vector<std::string>& known);

/// "; did you mean 'NAME'?" for NearestName, or "".
std::string DidYouMean(const std::string& word, const std::vector<std::string>& known);

}  // namespace sim
