// The drawing callbacks: empty slots, the shared text buffer, the bounded
// formatting and the arguments handed to the host.
#include "overlay/overlay.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "callback_recorder.h"

namespace {

using namespace autopilot;

using test_support::INF;
using test_support::NOT_A_NUMBER;

// Calls the overlay with recording functions in its two callback slots and compares what arrives
// with what was passed in. Each test has its own Overlay, but the recorder's lists and otherLines
// are shared, so SetUp empties them before it fills the slots. For a text the recorder keeps both
// the characters seen during the call and the pointer it was given, which lets a test tell what
// was drawn from what the buffer holds later.
std::vector<recorder::LineCall> otherLines;
// A second line callback with a list of its own, so a test can tell which function a segment
// reached. It does not run recorder::onLine.
void RecordOtherLine(float x0, float y0, float x1, float y1, int32_t zero, uint32_t color) {
    otherLines.push_back({x0, y0, x1, y1, zero, color});
}

class OverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        recorder::Clear();
        otherLines.clear();
        SetOverlayCallbacks(overlay, recorder::RecordText, recorder::RecordLine);
    }
    void TearDown() override { recorder::Clear(); }

    Overlay overlay;
};

TEST_F(OverlayTest, HandsTheHostItsArgumentsUnchangedWithAZeroBeforeTheColour) {
    OverlayText(overlay, 1.5f, -2.25f, 0.5f, 0xff123456u, "%s", "hello");
    OverlayText(overlay, NOT_A_NUMBER, INF, -0.0f, 0xffffffffu, "%d", 7);
    OverlayLine(overlay, 1.0f, 2.0f, 3.0f, 4.0f, 0xff0000ffu);
    OverlayLine(overlay, NOT_A_NUMBER, -INF, FLT_MAX, -0.0f, 0xffabcdefu);

    ASSERT_EQ(recorder::texts.size(), 2u);
    const recorder::TextCall& first = recorder::texts[0];
    EXPECT_EQ(first.x, 1.5f);
    EXPECT_EQ(first.y, -2.25f);
    EXPECT_EQ(first.size, 0.5f);
    EXPECT_EQ(first.zero, 0);
    EXPECT_EQ(first.color, 0xff123456u);
    EXPECT_EQ(first.text, "hello");
    const recorder::TextCall& second = recorder::texts[1];
    // EXPECT_EQ would not do for these values: a NaN never equals itself, and -0.0f equals 0.0f,
    // which would hide a lost sign.
    EXPECT_TRUE(recorder::SameFloat(second.x, NOT_A_NUMBER));
    EXPECT_TRUE(recorder::SameFloat(second.y, INF));
    EXPECT_TRUE(recorder::SameFloat(second.size, -0.0f));
    EXPECT_EQ(second.zero, 0);
    EXPECT_EQ(second.text, "7");

    ASSERT_EQ(recorder::lines.size(), 2u);
    EXPECT_TRUE(recorder::SameSegment(recorder::lines[0], 1.0f, 2.0f, 3.0f, 4.0f));
    EXPECT_EQ(recorder::lines[0].zero, 0);
    EXPECT_EQ(recorder::lines[0].color, 0xff0000ffu);
    EXPECT_TRUE(recorder::SameSegment(recorder::lines[1], NOT_A_NUMBER, -INF, FLT_MAX, -0.0f));
    EXPECT_EQ(recorder::lines[1].zero, 0);
    EXPECT_EQ(recorder::lines[1].color, 0xffabcdefu);
}

struct FormatCase {
    float a;
    float b;
    const char* expected;
};

TEST_F(OverlayTest, PositionFormatIsAtLeastSixWideWithTwoDecimalsAndNeverCut) {
    // The 6 is a minimum width: 1.5 is padded to six characters, while -1e7 takes all twelve it
    // needs. Rounding works on the float's exact value, so -9.995f, stored slightly closer to
    // zero, gives -9.99 and not -10.00. A negative value that rounds to zero keeps its sign.
    const FormatCase cases[] = {
        {1.5f, -2.25f, "(  1.50,  -2.25)"},
        {0.0f, -0.0f, "(  0.00,  -0.00)"},
        {0.004f, -0.004f, "(  0.00,  -0.00)"},
        {99.999f, -9.995f, "(100.00,  -9.99)"},
        {-123.456f, 123.456f, "(-123.46, 123.46)"},
        {123456.789f, -1e7f, "(123456.79, -10000000.00)"},
        {INF, -INF, "(   inf,   -inf)"},
        {NOT_A_NUMBER, 1.0f, "(   nan,   1.00)"},
    };
    for (const FormatCase& c : cases) {
        OverlayText(overlay, 0.0f, 0.0f, 0.5f, 0xffffff00u, "(%6.2f, %6.2f)",
                    static_cast<double>(c.a), static_cast<double>(c.b));
        ASSERT_FALSE(recorder::texts.empty());
        // The list grows from case to case, so the newest entry belongs to this one.
        EXPECT_EQ(recorder::texts.back().text, c.expected);
    }
}

TEST_F(OverlayTest, TheLongestTextOfTheSystemFitsWhole) {
    // No finite float prints longer with this format: a sign, 39 digits, the point and two
    // decimals make 43 characters. Three of them and the five characters of punctuation and spaces
    // give 3 * 43 + 5 = 134.
    const double largest = -static_cast<double>(FLT_MAX);
    OverlayText(overlay, 0.0f, 0.0f, 0.5f, 0xff00ff00u, "(%6.2f, %6.2f) %6.2f", largest, largest,
                largest);
    ASSERT_EQ(recorder::texts.size(), 1u);
    const std::string value = "-340282346638528859811704183484516925440.00";
    EXPECT_EQ(recorder::texts[0].text, "(" + value + ", " + value + ") " + value);
    EXPECT_EQ(recorder::texts[0].text.size(), 134u);
}

TEST_F(OverlayTest, ATextLongerThanTheBufferIsCutAt511Characters) {
    const std::string longText(2000, 'x');
    // The whole text would have 2001 characters. One place in the buffer goes to the terminating
    // zero, so only x characters remain and the closing exclamation mark is lost.
    OverlayText(overlay, 0.0f, 0.0f, 0.5f, 0xff00ff00u, "%s!", longText.c_str());
    ASSERT_EQ(recorder::texts.size(), 1u);
    EXPECT_EQ(recorder::texts[0].text, std::string(TEXT_BUFFER_SIZE - 1, 'x'));
}

TEST_F(OverlayTest, EveryTextLivesInTheOneSharedBuffer) {
    OverlayText(overlay, 0.0f, 0.0f, 0.5f, 0xffffff00u, "first");
    OverlayText(overlay, 0.0f, 0.0f, 0.5f, 0xffffff00u, "second %d", 2);
    ASSERT_EQ(recorder::texts.size(), 2u);
    EXPECT_EQ(recorder::texts[0].pointer, overlay.textBuffer);
    EXPECT_EQ(recorder::texts[1].pointer, overlay.textBuffer);
    // This is the copy taken during the first call, so the second text does not change it.
    EXPECT_EQ(recorder::texts[0].text, "first");
    // A host that kept the first pointer now finds the second text there.
    EXPECT_STREQ(recorder::texts[0].pointer, "second 2");
}

TEST_F(OverlayTest, AnEmptyTextSlotSkipsTheFormattingButNotTheSegments) {
    OverlayText(overlay, 0.0f, 0.0f, 0.5f, 0xffffff00u, "kept");
    // Both slots are replaced by one call, so the callback that should stay has to be passed
    // again.
    SetOverlayCallbacks(overlay, nullptr, recorder::RecordLine);
    OverlayText(overlay, 0.0f, 0.0f, 0.5f, 0xffffff00u, "not formatted %d", 1);
    OverlayLine(overlay, 0.0f, 0.0f, 1.0f, 1.0f, 0xff0000ffu);
    EXPECT_EQ(recorder::texts.size(), 1u);
    // The earlier text is still there, which shows that the empty slot is noticed before anything
    // is written to the buffer, not just before the host is called.
    EXPECT_STREQ(overlay.textBuffer, "kept");
    EXPECT_EQ(recorder::lines.size(), 1u);
}

TEST_F(OverlayTest, AnEmptyLineSlotSkipsTheSegmentsButNotTheTexts) {
    SetOverlayCallbacks(overlay, recorder::RecordText, nullptr);
    OverlayLine(overlay, 0.0f, 0.0f, 1.0f, 1.0f, 0xff0000ffu);
    OverlayText(overlay, 0.0f, 0.0f, 0.5f, 0xffffff00u, "drawn");
    EXPECT_TRUE(recorder::lines.empty());
    ASSERT_EQ(recorder::texts.size(), 1u);
    SetOverlayCallbacks(overlay, nullptr, nullptr);
    OverlayLine(overlay, 0.0f, 0.0f, 1.0f, 1.0f, 0xff0000ffu);
    OverlayText(overlay, 0.0f, 0.0f, 0.5f, 0xffffff00u, "not drawn");
    // With both slots empty the counts must stay as they were: no segment, and the one text drawn
    // earlier.
    EXPECT_TRUE(recorder::lines.empty());
    EXPECT_EQ(recorder::texts.size(), 1u);
}

TEST_F(OverlayTest, TheLineSlotIsReadAnewForEverySegment) {
    // The host swaps its line callback from inside the first call.
    recorder::onLine = [this](const recorder::LineCall&) {
        // The swap happens while the overlay is still inside its call to RecordLine. It runs once,
        // because later segments go to RecordOtherLine, which has no such hook.
        SetOverlayCallbacks(overlay, recorder::RecordText, RecordOtherLine);
    };
    OverlayLine(overlay, 1.0f, 1.0f, 2.0f, 2.0f, 0xff000001u);
    OverlayLine(overlay, 3.0f, 3.0f, 4.0f, 4.0f, 0xff000002u);
    OverlayLine(overlay, 5.0f, 5.0f, 6.0f, 6.0f, 0xff000003u);
    // The colours number the segments: 1 reaches the old callback, 2 and 3 the new one. An overlay
    // that kept using the slot value it had read first would put all three here.
    ASSERT_EQ(recorder::lines.size(), 1u);
    EXPECT_EQ(recorder::lines[0].color, 0xff000001u);
    ASSERT_EQ(otherLines.size(), 2u);
    EXPECT_EQ(otherLines[0].color, 0xff000002u);
    EXPECT_EQ(otherLines[1].color, 0xff000003u);
}

}  // namespace
