#include "common/windowed.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace norvane {
namespace {

using Clock = std::chrono::steady_clock;

// Records when the first reading was taken and how often the second was asked for; says on
// destruction whether it was, so that an abandoned collection is seen to release its readings.
class Probe final : public SecondReading<int> {
 public:
  Probe(int* takes, bool* released) : takes_(takes), released_(released) {}
  ~Probe() override { *released_ = true; }
  int take() override {
    ++*takes_;
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - first_).count());
  }

 private:
  int* takes_;
  bool* released_;
  Clock::time_point first_ = Clock::now();
};

TEST(Windowed, TheSynchronousFormTakesTheSecondReadingOnceAfterTheWholeWindow) {
  struct Case {
    std::chrono::milliseconds window;
  };
  for (const Case c : {Case{std::chrono::milliseconds(0)}, Case{std::chrono::milliseconds(30)}}) {
    int takes = 0;
    bool released = false;
    const int waited =
        across_window(FirstReading<int>{c.window, std::make_unique<Probe>(&takes, &released)});
    EXPECT_EQ(takes, 1) << c.window.count();
    EXPECT_GE(waited, c.window.count());
    EXPECT_TRUE(released) << "the readings go with the collection";
  }
}

TEST(Windowed, MappedKeepsTheWindowAndCopiesTheRecordOnce) {
  int takes = 0;
  bool released = false;
  FirstReading<std::string> first = mapped(
      FirstReading<int>{std::chrono::milliseconds(7), std::make_unique<Probe>(&takes, &released)},
      [](int ms) { return "waited " + std::to_string(ms >= 0 ? 1 : 0); });
  EXPECT_EQ(first.window, std::chrono::milliseconds(7));
  EXPECT_EQ(takes, 0) << "nothing taken before it is asked for";
  EXPECT_EQ(first.rest->take(), "waited 1");
  EXPECT_EQ(takes, 1);
  EXPECT_FALSE(released);
  first.rest.reset();
  EXPECT_TRUE(released) << "an abandoned collection releases its first reading";
}

}  // namespace
}  // namespace norvane
