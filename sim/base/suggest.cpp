/*
 * Suggests the known name a misspelt word was probably meant to be. DidYouMean words the hint
 * around what NearestName picks, and NearestName ranks the candidates by EditDistance with the
 * dashes taken off both sides. An empty string stands for "no suggestion" all the way through.
 */
#include "base/suggest.h"

#include <algorithm>

namespace sim {

namespace {

// Leading dashes are an option's form, not letters to count.
std::string WithoutDashes(const std::string& name) {
    const size_t start = name.find_first_not_of('-');
    return start == std::string::npos ? std::string() : name.substr(start);
}

}  // namespace

size_t EditDistance(const std::string& a, const std::string& b) {
    // Optimal string alignment: three rows of the classic table.
    std::vector<size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t replace = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, replace});
            // A swap of neighbours costs one edit: for "ab" and "ba" the other three ways give 2
            // at i = j = 2, while before[0] + 1 gives 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                current[j] = std::min(current[j], before[j - 2] + 1);
        }
        // After the two swaps the finished row is in `previous`, and the oldest one is free to be
        // overwritten. An empty `a` skips the loop, so the first row's b.size() is the answer.
        before.swap(previous);
        previous.swap(current);
    }
    return previous[b.size()];
}

std::string NearestName(const std::string& word, const std::vector<std::string>& known) {
    const std::string bare = WithoutDashes(word);
    std::string best;
    size_t bestDistance = 3;
    for (const std::string& name : known) {
        // Compared with its dashes: "-seed" is not taken for "--seed", which is then suggested at
        // distance 0.
        if (name == word) return "";
        const size_t d = EditDistance(bare, WithoutDashes(name));
        // Three letters allow one edit and five allow two. The strict `<` keeps the first of
        // equally near names.
        if (d < bestDistance && 2 * d < bare.size()) {
            best = name;
            bestDistance = d;
        }
    }
    return best;
}

std::string DidYouMean(const std::string& word, const std::vector<std::string>& known) {
    const std::string name = NearestName(word, known);
    return name.empty() ? "" : "; did you mean '" + name + "'?";
}

}  // namespace sim
