// The live tile's brightness drag on the driven clock: its three flags over
// time, what it writes to the light and when, and a light lost mid-drag.
#include "widget_test_support.h"

#include "core/utils/manual_clock.h"
#include "shared/widgets/tile_brightness_drag.h"

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

// Each test gets a fresh fixture whose drag already holds the light at half brightness with
// control allowed, so any press can start a controllable gesture.
class TileDrag : public ::testing::Test {
protected:
    TileDrag()
    {
        // A mock light is connected and authorised at once and writes nothing.
        light.setBrightness(0.5);
        // The drag keeps the light's address; the light is declared before the drag, so the drag
        // is destroyed first and never outlives it.
        drag.setDevice(&light);
        drag.setCanControl(true);
    }

    // The three flags in the order adjusting, pressed, bubble, compared as one value so a failure
    // shows all three together.
    struct Flags {
        bool adjusting, pressed, bubble;
        friend bool operator==(const Flags&, const Flags&) = default;
        // Lets gtest print a mismatched Flags readably in a failure message.
        friend void PrintTo(const Flags& f, std::ostream* out)
        {
            *out << "{adjusting " << f.adjusting << ", pressed " << f.pressed << ", bubble " << f.bubble << "}";
        }
    };
    Flags flags() const { return {drag.adjusting(), drag.pressed(), drag.bubbleVisible()}; }

    ManualClock clock;
    BleDevice light{1, QStringLiteral("mock-drag"), QStringLiteral("Desk")};
    TileBrightnessDrag drag;
};

} // namespace

// Timeline traced here: the long press fires 500 ms after the press (499 is not enough), pressed
// is already false 110 ms later, and the bubble appears 240 ms after the long press, 740 ms in
// all.
TEST_F(TileDrag, ALongPressGoesPressedThenAdjustingThenShowsTheBubble)
{
    drag.pointerPressed({0, 300});
    clock.advance(499ms);
    EXPECT_EQ(flags(), (Flags{false, false, false})) << "not yet a long press";
    clock.advance(1ms);
    EXPECT_EQ(flags(), (Flags{true, true, false}));
    EXPECT_TRUE(drag.pressWasLongPress());
    // At the long press the drag takes the light's 0.5 as its starting value.
    EXPECT_DOUBLE_EQ(drag.currentBrightness(), 0.5);
    clock.advance(110ms);
    EXPECT_EQ(flags(), (Flags{true, false, false}));
    clock.advance(129ms);
    EXPECT_EQ(flags(), (Flags{true, false, false}));
    clock.advance(1ms);
    EXPECT_EQ(flags(), (Flags{true, false, true})) << "the bubble at 240 ms";

    // 22 px up gives 0.62375, that is 0.12375 / 22 = 0.005625 per pixel; the release 44 px up is
    // twice that, 0.5 + 0.2475 = 0.7475.
    drag.pointerMoved({0, 300 - 22});
    EXPECT_DOUBLE_EQ(light.brightness(), 0.62375);
    drag.pointerReleased(300 - 44);
    EXPECT_EQ(flags(), (Flags{false, false, false}));
    EXPECT_NEAR(light.brightness(), 0.7475, 1e-12) << "the release writes its own position once the bubble showed";
    EXPECT_FALSE(drag.session().isStarted());
}

// The release 110 px up comes 100 ms after the long press, before the 240 ms bubble, so only the
// earlier move's value reaches the light.
TEST_F(TileDrag, AReleaseBeforeTheBubbleKeepsOnlyTheMovesWritten)
{
    drag.pointerPressed({0, 300});
    clock.advance(500ms);
    drag.pointerMoved({0, 300 - 22});
    EXPECT_DOUBLE_EQ(light.brightness(), 0.62375) << "moves write before the bubble too";
    clock.advance(100ms);
    drag.pointerReleased(300 - 110);
    EXPECT_DOUBLE_EQ(light.brightness(), 0.62375) << "no final value";
    EXPECT_EQ(flags(), (Flags{false, false, false}));
    // Waiting past the bubble time checks that this drag's timer cannot show the bubble after the
    // release.
    clock.advance(500ms);
    EXPECT_FALSE(drag.bubbleVisible()) << "a late timer of the finished drag shows nothing";
    EXPECT_DOUBLE_EQ(drag.currentBrightness(), 0.62375) << "back to following the light";
}

TEST_F(TileDrag, PressesThatAreNoControllableLongPressDoNothing)
{
    // Moved away before the long-press time: a swipe, not a drag.
    drag.pointerPressed({0, 300});
    // A 30 px move before the 500 ms mark rules out the long press, even though 600 ms then pass.
    drag.pointerMoved({0, 300 - 30});
    clock.advance(600ms);
    EXPECT_EQ(flags(), (Flags{false, false, false}));
    EXPECT_FALSE(drag.pressWasLongPress());
    drag.pointerReleased(250);

    // A light that cannot be controlled.
    drag.setCanControl(false);
    // With control off, the same long press sets no flag, and the later move and release leave the
    // light at 0.5.
    drag.pointerPressed({0, 300});
    clock.advance(600ms);
    EXPECT_EQ(flags(), (Flags{false, false, false}));
    drag.pointerMoved({0, 100});
    drag.pointerReleased(100);
    EXPECT_DOUBLE_EQ(light.brightness(), 0.5) << "nothing written";
}

// Losing control takes effect through posted events: adjusting is still true right after
// setCanControl(false), and two rounds of delivery clear all three flags.
TEST_F(TileDrag, ALightLostMidDragClearsTheFlagsAfterTheFrame)
{
    drag.pointerPressed({0, 300});
    clock.advance(800ms);
    ASSERT_TRUE(drag.bubbleVisible());
    drag.setCanControl(false);
    EXPECT_TRUE(drag.adjusting()) << "not within the frame that noticed";
    test::deliverPostedEvents({.rounds = 2});
    EXPECT_EQ(flags(), (Flags{false, false, false}));
    EXPECT_TRUE(drag.session().isStarted()) << "the session keeps its start until the next one";

    // A move and a release after that write nothing, so the light stays at 0.5.
    drag.pointerMoved({0, 100});
    drag.pointerReleased(100);
    EXPECT_DOUBLE_EQ(light.brightness(), 0.5);
}

TEST_F(TileDrag, OutsideADragTheTileFollowsTheLightClamped)
{
    light.setBrightness(0.0);
    EXPECT_DOUBLE_EQ(drag.currentBrightness(), 0.001);
    EXPECT_EQ(drag.percentText(), QStringLiteral("0.1%"));
    drag.pointerPressed({0, 300});
    clock.advance(500ms);
    light.storeBrightness(0.9);
    EXPECT_DOUBLE_EQ(drag.currentBrightness(), 0.001) << "the drag owns the value while adjusting";
    drag.pointerCancelled();
    EXPECT_DOUBLE_EQ(drag.currentBrightness(), 0.9);
}

