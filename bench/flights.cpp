/*
 * Reads recorded flights from text: a 'flight' line opens a record, and the lines after it add
 * steps to the latest one. Blank lines and lines starting with '#' are skipped. Floats are stored
 * as hex bit patterns, so each value comes back bit for bit. Loading stops at the first malformed
 * line.
 */
#include "flights.h"

#include <cstring>
#include <fstream>
#include <sstream>

namespace bench {

namespace {

// Shifts eight hex digits into a word, highest first, and copies the bits into the float:
// "3f800000" gives 1.0. Upper-case digits are refused, and value is written only on success.
bool ParseBits(const std::string& word, float& value) {
    if (word.size() != 8) return false;
    uint32_t bits = 0;
    for (char c : word) {
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else
            return false;
        bits = bits << 4 | digit;
    }
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

}  // namespace

bool LoadFlights(const std::string& path, std::vector<RecordedFlight>& flights,
                 std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot be read";
        return false;
    }
    // Collected apart from the caller's vector, which is replaced only at the end, so a failed
    // load leaves it as it was.
    std::vector<RecordedFlight> loaded;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string first;
        words >> first;
        const std::string where = path + ":" + std::to_string(number) + ": ";
        if (first == "flight") {
            RecordedFlight flight;
            std::string x, y;
            if (!(words >> flight.name >> x >> y >> flight.repeat) ||
                !ParseBits(x, flight.targetX) || !ParseBits(y, flight.targetY) ||
                flight.repeat < 1 || flight.repeat > 1000) {
                error = where + "expected 'flight NAME TARGET_X TARGET_Y REPEAT'";
                return false;
            }
            loaded.push_back(flight);
            continue;
        }
        if (loaded.empty()) {
            error = where + "a step before the first 'flight' line";
            return false;
        }
        FlightStep step;
        std::string word = first;
        bool ok = true;
        // Word 0 was already read to tell the line's kind, so only words 1 to 12 come from the
        // stream. Words 0-4 fill the lander, 5-12 sensors 0-7.
        for (int i = 0; i < 13 && ok; ++i) {
            if (i > 0 && !(words >> word)) ok = false;
            float& slot = i < 5 ? step.lander[i] : step.sensors[i - 5];
            ok = ok && ParseBits(word, slot);
        }
        std::string extra;
        if (!ok || (words >> extra)) {
            error = where + "expected 13 float bit patterns (8 lower-case hex digits each)";
            return false;
        }
        loaded.back().steps.push_back(step);
    }
    if (loaded.empty()) {
        error = path + ": no flight in the file";
        return false;
    }
    flights = std::move(loaded);
    return true;
}

}  // namespace bench
