// The adapter's queue of editor events, on a plug-in base of its own (no module): while the host
// takes nothing, a drag's values collapse into the newest, a value outside a gesture comes as
// a gesture of its own, and however long the host waits, what it gets at last is paired.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "IPlugBase.h"
#include "IPlugClap.h"

namespace {

class Plug final : public IPlugBase {
 public:
  Plug() : IPlugBase(3, "1-2", 1, "queue", "", "", 0x10000, 1, 1, 0, false, false, false) {
    for (int i = 0; i < 3; ++i) GetParam(i)->InitDouble("p", 0.0, 0.0, 10.0, 0.001);
  }
};

class Adapter final : public IPlugClap {
 public:
  explicit Adapter(IPlugBase& plug) : IPlugClap(plug, 1, nullptr, nullptr) {}

 protected:
  void SetRate(double, int) override {}
};

struct Taken {
  std::uint16_t type;
  clap::Id id;
};

// params.flush with a host list that takes at most room events.
std::vector<Taken> Flush(const Adapter& adapter, std::size_t room = 1000) {
  struct List {
    std::vector<Taken> taken;
    std::size_t room;
  } list{{}, room};
  clap::OutputEvents out{&list, [](const clap::OutputEvents* o, const clap::EventHeader* e) {
                           auto* l = static_cast<List*>(o->ctx);
                           if (l->taken.size() >= l->room) return false;
                           clap::EventParamGesture g;
                           std::memcpy(&g, e, sizeof g);
                           l->taken.push_back({e->type, g.paramId});
                           return true;
                         }};
  const clap::Plugin* p = adapter.Record();
  static_cast<const clap::PluginParams*>(p->getExtension(p, clap::kExtParams))
      ->flush(p, nullptr, &out);
  return list.taken;
}

// Every begin of a parameter is followed by its end before the next begin.
bool Paired(const std::vector<Taken>& events) {
  std::vector<int> open(3, 0);
  for (const Taken& e : events) {
    if (e.type == clap::kEventParamGestureBegin && open[e.id]++ != 0) return false;
    if (e.type == clap::kEventParamGestureEnd && --open[e.id] != 0) return false;
  }
  return open == std::vector<int>(3, 0);
}

}  // namespace

TEST(ClapQueue, DragsCollapseAndLoneValuesBecomeGestures) {
  Plug plug;
  Adapter adapter(plug);
  adapter.QueueGestureBegin(1);
  for (int i = 0; i < 500; ++i) adapter.QueueValue(1);
  adapter.QueueGestureEnd(1);
  adapter.QueueValue(2);
  const std::vector<Taken> events = Flush(adapter);
  const std::uint16_t kinds[] = {clap::kEventParamGestureBegin, clap::kEventParamValue,
                                 clap::kEventParamGestureEnd,   clap::kEventParamGestureBegin,
                                 clap::kEventParamValue,        clap::kEventParamGestureEnd};
  ASSERT_EQ(events.size(), 6u);
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].type, kinds[i]) << i;
    EXPECT_EQ(events[i].id, i < 3 ? 1u : 2u) << i;
  }
  EXPECT_TRUE(Flush(adapter).empty());
}

TEST(ClapQueue, AHostThatTakesLittleOrNothingStillGetsPairs) {
  Plug plug;
  Adapter adapter(plug);
  // Far more gestures than the queue holds, some left open while others come and go.
  for (int round = 0; round < 200; ++round) {
    adapter.QueueGestureBegin(0);
    adapter.QueueValue(0);
    adapter.QueueValue(round % 2 + 1);
    adapter.QueueGestureEnd(0);
  }
  adapter.QueueGestureBegin(2);
  adapter.QueueValue(2);
  std::vector<Taken> events;
  // A host list with room for three events at a time: the rest waits for the next call.
  for (std::vector<Taken> some; !(some = Flush(adapter, 3)).empty();) {
    EXPECT_LE(some.size(), 3u);
    events.insert(events.end(), some.begin(), some.end());
  }
  // The gesture on 2 began with the queue full: it is dropped whole, its end too. One begun
  // after the host took the queue comes whole.
  adapter.QueueGestureEnd(2);
  adapter.QueueGestureBegin(1);
  adapter.QueueValue(1);
  adapter.QueueGestureEnd(1);
  const std::vector<Taken> last = Flush(adapter);
  ASSERT_EQ(last.size(), 3u);
  EXPECT_EQ(last[0].type, clap::kEventParamGestureBegin);
  EXPECT_EQ(last[2].type, clap::kEventParamGestureEnd);
  EXPECT_EQ(last[2].id, 1u);
  events.insert(events.end(), last.begin(), last.end());
  EXPECT_GE(events.size(), static_cast<std::size_t>(IPlugClap::kMaxQueuedEvents));
  EXPECT_LE(events.size(), static_cast<std::size_t>(IPlugClap::kMaxQueuedEvents) + 3);
  EXPECT_TRUE(Paired(events));
}
