// The coasting of dragged pages: the release speed measured over the last moves, no coasting after a
// rest or a slow drag, the speed limit, and a motion that slows down and ends where the friction says.
#include "core/pdf/kinetic_scroll.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora;

namespace {

constexpr double kFriction = 0.0000135;

// A drag from (0, 0) by `step` pixels every `every` ms, `moves` times, let go `restMs` after the last
// move at the last spot.
KineticScroll drag(QPointF step, qint64 every, int moves, qint64 restMs, bool* coasting) {
    KineticScroll kinetic(kFriction);
    kinetic.press({0, 0}, 1000);
    QPointF at;
    qint64 ms = 1000;
    for (int i = 0; i < moves; ++i) {
        at += step;
        ms += every;
        kinetic.move(at, ms);
    }
    *coasting = kinetic.release(at, ms + restMs);
    return kinetic;
}

}  // namespace

TEST(KineticScroll, ReleaseSpeedDecidesWhetherAndHowFastThePagesCoast) {
    const struct {
        const char* name;
        QPointF step;
        qint64 every;
        int moves;
        qint64 restMs;
        bool coasts;
        QPointF velocity;
    } cases[] = {
        {"a quick upward flick", {0, -20}, 10, 12, 0, true, {0, -2000}},
        {"a diagonal flick", {15, 20}, 10, 12, 0, true, {1500, 2000}},
        {"the same flick held still before the release", {0, -20}, 10, 12, 60, false, {}},
        {"a slow drag", {0, 1}, 40, 10, 0, false, {}},
        {"a throw faster than the limit keeps its direction", {0, 200}, 10, 12, 0, true, {0, 8000}},
        {"a press without moves", {0, 0}, 10, 0, 0, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool coasting = false;
        const KineticScroll kinetic = drag(c.step, c.every, c.moves, c.restMs, &coasting);
        EXPECT_EQ(coasting, c.coasts);
        EXPECT_EQ(kinetic.coasting(), c.coasts);
        EXPECT_NEAR(kinetic.velocity().x(), c.velocity.x(), 1e-6);
        EXPECT_NEAR(kinetic.velocity().y(), c.velocity.y(), 1e-6);
    }
    // Without friction, or with a friction that never slows down, nothing coasts.
    for (double friction : {0.0, 1.0}) {
        KineticScroll kinetic(friction);
        kinetic.press({0, 0}, 0);
        kinetic.move({0, 100}, 50);
        EXPECT_FALSE(kinetic.release({0, 100}, 50)) << friction;
        EXPECT_EQ(kinetic.offsetAt(500), QPointF()) << friction;
    }
}

TEST(KineticScroll, TheMotionSlowsDownAndEndsWhereTheFrictionSays) {
    bool coasting = false;
    KineticScroll kinetic = drag({0, -20}, 10, 12, 0, &coasting);
    ASSERT_TRUE(coasting);
    const qint64 release = 1000 + 120;
    // At 2000 px/s the speed falls below 10 px/s after ln(10/2000)/ln(friction) seconds, about 0.47 s;
    // the way is 2000/-ln(friction) pixels, about 178, less the part not travelled below 10 px/s.
    EXPECT_NEAR(double(kinetic.durationMs()), std::log(10.0 / 2000) / std::log(kFriction) * 1000, 1);
    EXPECT_NEAR(kinetic.totalOffset().y(), -(2000.0 - 10.0) / -std::log(kFriction), 0.5);
    EXPECT_EQ(kinetic.totalOffset().x(), 0);
    // Each frame travels less than the one before, in the pointer's direction.
    double last = 0, lastStep = 1e9;
    for (qint64 ms = release + 16; ms <= release + kinetic.durationMs(); ms += 16) {
        const double y = kinetic.offsetAt(ms).y();
        const double step = last - y;
        EXPECT_GT(step, 0) << ms;
        EXPECT_LT(step, lastStep) << ms;
        last = y;
        lastStep = step;
    }
    EXPECT_FALSE(kinetic.endedAt(release + kinetic.durationMs() - 1));
    EXPECT_TRUE(kinetic.endedAt(release + kinetic.durationMs()));
    EXPECT_EQ(kinetic.offsetAt(release + 60000), kinetic.totalOffset());
    // A new press stops it.
    kinetic.press({0, 0}, release + 50);
    EXPECT_FALSE(kinetic.coasting());
    EXPECT_TRUE(kinetic.endedAt(release + 51));
}
