// The batch's index page: replay file names that are safe and distinct, and
// the reports carried as escaped data.
#include "render/batch_index.h"

#include <gtest/gtest.h>

#include <string>

namespace sim {
namespace {

// The number in the file name is the flight's index plus one. Each run of other characters becomes
// a single dash, with none left at the ends, so "../../etc/x.json" cannot climb out of replays/. A
// label with nothing usable, such as "<>", becomes "flight".
TEST(FlightIndex, ReplayNamesAreSafeAndDistinct) {
    EXPECT_EQ(ReplayFileName("seed 12", 0), "replays/1-seed-12.html");
    EXPECT_EQ(ReplayFileName("../../etc/x.json", 4), "replays/5-etc-x-json.html");
    EXPECT_EQ(ReplayFileName("<>", 9), "replays/10-flight.html");
    // Both labels reduce to "a-b"; only the leading number keeps the files apart.
    EXPECT_NE(ReplayFileName("a b", 0), ReplayFileName("a-b", 1));
}

TEST(FlightIndex, PageCarriesTheReportsAsEscapedData) {
    const nlohmann::json summary = {{"flights", 1}};
    const std::string page = RenderFlightIndexHtml(
        "t", summary, {{{"scenario", "</script><b>"}, {"outcome", "crashed"}}});
    EXPECT_EQ(page.find("</script><b>"), std::string::npos);
    EXPECT_EQ(page.find("@INDEX_DATA@"), std::string::npos);
    const std::string open = "<script type=\"application/json\" id=\"index-data\">";
    // The next closing tag is the element's real end only because the label's own is escaped.
    const size_t from = page.find(open) + open.size();
    const nlohmann::json data =
        nlohmann::json::parse(page.substr(from, page.find("</script>", from) - from));
    EXPECT_EQ(data["flights"][0]["scenario"], "</script><b>");
}

}  // namespace
}  // namespace sim
