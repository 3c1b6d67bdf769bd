/*
 * Drives the push-to-talk callbacks directly, without a poller, and checks the events that reach
 * the sink, the printed lines and the active flag. The context refers to the harness's values, so
 * a test can change a setting after taking the context and the next callback sees it. A press sets
 * the flag and a release clears it, which limits a held input to one event per direction. Both
 * take calls empty their record, so a check covers only what came since the last one.
 */
#include "ptt/ptt_callbacks.h"

#include "ptt_fixtures.h"

namespace vp::ptt {
namespace {

using keys::Key;
using testing::Lines;
using testing::PttHarness;

// The sink records the event name, a space and the compact JSON. nlohmann::json sorts object keys,
// so "action" comes before "key".
constexpr const char* kKeyDownT = R"j(ptt-event {"action":"keydown","key":"T"})j";
constexpr const char* kKeyUpT = R"j(ptt-event {"action":"keyup","key":"T"})j";

TEST(PttKeyCallbacks, PressRepeatReleaseEmitOncePerDirection) {
  PttHarness h;
  const auto ctx = h.context();
  on_ptt_key_up(ctx, Key::T);  // release with no press first
  EXPECT_TRUE(h.sink->take().empty());

  on_ptt_key_down(ctx, Key::T);
  EXPECT_EQ(h.sink->take(), Lines{kKeyDownT});
  EXPECT_EQ(h.take_lines(), Lines{"PTT key pressed (T)"});
  EXPECT_TRUE(h.active);

  on_ptt_key_down(ctx, Key::T);  // a second press while active
  EXPECT_TRUE(h.sink->take().empty());

  on_ptt_key_up(ctx, Key::T);
  EXPECT_EQ(h.sink->take(), Lines{kKeyUpT});
  EXPECT_EQ(h.take_lines(), Lines{"PTT key released (T)"});
  EXPECT_FALSE(h.active);

  on_ptt_key_up(ctx, Key::T);
  EXPECT_TRUE(h.sink->take().empty());
  EXPECT_TRUE(h.take_lines().empty());
}

// The stored text is resolved to a key when a callback runs, so what the user typed decides the
// match and is also what goes out in the event.
TEST(PttKeyCallbacks, StoredNameDecidesWhichKeyMatches) {
  struct Case {
    std::string stored;
    std::vector<Key> matching;
    std::vector<Key> not_matching;
  };
  const std::vector<Case> cases = {
      {"t", {Key::T}, {Key::Y}},
      {"CTRL", {Key::LControl}, {Key::RControl}},
      {"Control", {Key::LControl}, {Key::RControl}},
      {"RCTRL", {Key::RControl}, {Key::LControl}},
      {"Enter", {Key::Enter}, {Key::NumpadEnter}},
      {"NumpadEnter", {Key::NumpadEnter}, {Key::Enter}},
      {"Meta", {Key::LMeta}, {Key::RMeta}},
      {"\u017Fpace", {Key::Space}, {}},
      {" T", {}, {Key::T}},
      {"Mouse4", {}, {Key::T}},
      {"", {}, {Key::T, Key::A}},
  };
  for (const Case& c : cases) {
    PttHarness h;
    h.key.set(c.stored);
    const auto ctx = h.context();
    // These keys go first, while the flag is clear, so their silence comes from the name alone and
    // not from a press being taken as a repeat.
    for (Key key : c.not_matching) {
      on_ptt_key_down(ctx, key);
      on_ptt_key_up(ctx, key);
    }
    EXPECT_TRUE(h.sink->take().empty()) << "stored \"" << c.stored << "\"";
    for (Key key : c.matching) {
      on_ptt_key_down(ctx, key);
      on_ptt_key_up(ctx, key);
      // The stored text goes out as it is, not upper-cased.
      const std::string key_json = nlohmann::json(c.stored).dump();
      EXPECT_EQ(h.sink->take(), (Lines{"ptt-event {\"action\":\"keydown\",\"key\":" + key_json + "}",
                                       "ptt-event {\"action\":\"keyup\",\"key\":" + key_json + "}"}))
          << "stored \"" << c.stored << "\"";
      EXPECT_EQ(h.take_lines(),
                (Lines{"PTT key pressed (" + c.stored + ")", "PTT key released (" + c.stored + ")"}));
    }
  }
}

// The type is compared exactly: "Keyboard", "MOUSE" and "mouse " with a trailing space silence
// both kinds of input.
TEST(PttCallbacks, OnlyTheConfiguredInputKindEmits) {
  struct Case {
    std::string type;
    bool keys_emit;
    bool mouse_emits;
  };
  const std::vector<Case> cases = {
      {"keyboard", true, false}, {"mouse", false, true},   {"Keyboard", false, false},
      {"", false, false},        {"mouse ", false, false}, {"MOUSE", false, false},
  };
  for (const Case& c : cases) {
    PttHarness h;
    h.type.set(c.type);
    // Button 1 and the default key T both match what is reported below, so the type alone decides
    // what is emitted.
    h.mouse_button.set(1);
    const auto ctx = h.context();
    on_ptt_key_down(ctx, Key::T);
    on_ptt_key_up(ctx, Key::T);
    // Two events are one press and one release. Taking them here makes the mouse count below start
    // from zero.
    EXPECT_EQ(h.sink->take().size(), c.keys_emit ? 2u : 0u) << "type \"" << c.type << "\"";
    on_ptt_mouse_down(ctx, 1);
    on_ptt_mouse_up(ctx, 1);
    EXPECT_EQ(h.sink->take().size(), c.mouse_emits ? 2u : 0u) << "type \"" << c.type << "\"";
  }
}

TEST(PttMouseCallbacks, ConfiguredButtonEmitsItsLabel) {
  PttHarness h;
  h.type.set("mouse");
  h.mouse_button.set(3);
  const auto ctx = h.context();
  for (std::uint64_t other : {1, 2, 4, 5}) {
    on_ptt_mouse_down(ctx, other);
    on_ptt_mouse_up(ctx, other);
  }
  EXPECT_TRUE(h.sink->take().empty());

  // The first press sets the flag and the second finds it set; the releases mirror this, so four
  // calls give two events. The event carries the label, while the printed line carries the bare
  // number.
  on_ptt_mouse_down(ctx, 3);
  on_ptt_mouse_down(ctx, 3);
  on_ptt_mouse_up(ctx, 3);
  on_ptt_mouse_up(ctx, 3);
  EXPECT_EQ(h.sink->take(), (Lines{R"j(ptt-event {"action":"keydown","key":"Mouse3 (Middle)"})j",
                                   R"j(ptt-event {"action":"keyup","key":"Mouse3 (Middle)"})j"}));
  EXPECT_EQ(h.take_lines(), (Lines{"PTT mouse button pressed (3)", "PTT mouse button released (3)"}));
}

TEST(PttMouseCallbacks, NoButtonOrOneThePollerNeverReportsNeverEmits) {
  // The loop below reports buttons 1 to 5, so none of these stored values can equal a reported
  // one, and the flag is never set.
  for (std::uint64_t stored : {0ull, 6ull, 7ull}) {
    PttHarness h;
    h.type.set("mouse");
    h.mouse_button.set(stored);
    const auto ctx = h.context();
    for (std::uint64_t button = 1; button <= 5; ++button) {
      on_ptt_mouse_down(ctx, button);
      on_ptt_mouse_up(ctx, button);
    }
    EXPECT_TRUE(h.sink->take().empty()) << "stored " << stored;
    EXPECT_FALSE(h.active);
  }
}

// What update_settings does on a change: new value, then the flag cleared.
TEST(PttCallbacks, ChangeOfSettingWhileHeldDropsTheReleaseAndRearmsThePress) {
  struct Case {
    std::string name;
    std::function<void(PttHarness&)> change;
  };
  // Neither change affects whether T matches: "t" names the same key, and the mouse button plays
  // no part while the type is keyboard. The dropped release is therefore due to the cleared flag.
  const std::vector<Case> cases = {
      {"key T to t", [](PttHarness& h) { h.key.set("t"); }},
      {"mouse button 0 to 2", [](PttHarness& h) { h.mouse_button.set(2); }},
  };
  for (const Case& c : cases) {
    PttHarness h;
    const auto ctx = h.context();
    on_ptt_key_down(ctx, Key::T);
    ASSERT_EQ(h.sink->take().size(), 1u);
    c.change(h);
    // With the flag clear, the coming release looks like one without a press and is dropped, and
    // the press after it counts as new.
    h.active.store(false);
    on_ptt_key_up(ctx, Key::T);
    EXPECT_TRUE(h.sink->take().empty()) << c.name;
    on_ptt_key_down(ctx, Key::T);
    EXPECT_EQ(h.sink->take().size(), 1u) << c.name;
  }
}

TEST(PttCallbacks, KeyChangedToAnotherKeyWhileHeld) {
  PttHarness h;
  const auto ctx = h.context();
  on_ptt_key_down(ctx, Key::T);
  h.key.set("F5");
  // If the flag stayed set, the F5 press below would be swallowed as a repeat. The outcome is two
  // keydowns, T then F5, with no keyup for T.
  h.active.store(false);
  on_ptt_key_up(ctx, Key::T);  // T no longer matches
  on_ptt_key_down(ctx, Key::F5);
  EXPECT_EQ(h.sink->take(), (Lines{kKeyDownT, R"j(ptt-event {"action":"keydown","key":"F5"})j"}));
}

TEST(PttCallbacks, KeyboardAndMouseShareOneFlag) {
  PttHarness h;
  h.type.set("mouse");
  h.mouse_button.set(4);
  const auto ctx = h.context();
  on_ptt_mouse_down(ctx, 4);
  h.type.set("keyboard");  // without clearing the flag
  // T matches, but the flag left set by the mouse press makes this look like a repeat.
  on_ptt_key_down(ctx, Key::T);
  EXPECT_EQ(h.sink->take().size(), 1u);  // only the mouse press
  // A release is judged by the type and key in force now, not by the input that set the flag, so T
  // gets a keyup for a press made with the mouse.
  on_ptt_key_up(ctx, Key::T);
  EXPECT_EQ(h.sink->take(), Lines{kKeyUpT});
}

// Each row spoils one value that the callbacks of its type depend on. A value that cannot be read
// must stop the callback before it prints, emits or touches the flag.
TEST(PttCallbacks, PoisonedLockMeansNoEffect) {
  struct Case {
    std::string name;
    std::string type;
    std::function<void(PttHarness&)> poison;
  };
  const std::vector<Case> cases = {
      {"type, keyboard", "keyboard", [](PttHarness& h) { h.type.poison_for_test(); }},
      {"type, mouse", "mouse", [](PttHarness& h) { h.type.poison_for_test(); }},
      {"key", "keyboard", [](PttHarness& h) { h.key.poison_for_test(); }},
      {"mouse button", "mouse", [](PttHarness& h) { h.mouse_button.poison_for_test(); }},
  };
  for (const Case& c : cases) {
    // Both starting states are needed: with the flag clear a press could get through, and with it
    // set a release could.
    for (bool active_before : {false, true}) {
      PttHarness h;
      h.type.set(c.type);
      h.mouse_button.set(1);
      h.active = active_before;
      c.poison(h);
      const auto ctx = h.context();
      on_ptt_key_down(ctx, Key::T);
      on_ptt_key_up(ctx, Key::T);
      on_ptt_mouse_down(ctx, 1);
      on_ptt_mouse_up(ctx, 1);
      EXPECT_TRUE(h.sink->take().empty()) << c.name;
      EXPECT_TRUE(h.take_lines().empty()) << c.name;
      EXPECT_EQ(h.active, active_before) << c.name;
    }
  }
}

// The mouse path does not depend on the key value, so a spoiled key must not silence it.
TEST(PttCallbacks, PoisonedKeyLockLeavesTheMouseWorking) {
  PttHarness h;
  h.type.set("mouse");
  h.mouse_button.set(1);
  h.key.poison_for_test();
  const auto ctx = h.context();
  on_ptt_mouse_down(ctx, 1);
  EXPECT_EQ(h.sink->take().size(), 1u);
}

// The line is printed and the flag changed whether or not the emit succeeds, so a failing sink
// cannot leave the flag out of step with the input.
TEST(PttCallbacks, EmitFailureIsPrintedAndTheFlagKept) {
  struct Case {
    std::string type;
    std::function<void(const PttCallbackContext&)> down, up;
    Lines expected_lines;
  };
  const std::vector<Case> cases = {
      {"keyboard",
       [](const PttCallbackContext& c) { on_ptt_key_down(c, Key::T); },
       [](const PttCallbackContext& c) { on_ptt_key_up(c, Key::T); },
       {"PTT key pressed (T)", "Failed to emit PTT keydown event: no window", "PTT key released (T)",
        "Failed to emit PTT keyup event: no window"}},
      {"mouse",
       [](const PttCallbackContext& c) { on_ptt_mouse_down(c, 5); },
       [](const PttCallbackContext& c) { on_ptt_mouse_up(c, 5); },
       {"PTT mouse button pressed (5)", "Failed to emit PTT mouse down event: no window",
        "PTT mouse button released (5)", "Failed to emit PTT mouse up event: no window"}},
  };
  for (const Case& c : cases) {
    PttHarness h;
    h.type.set(c.type);
    h.mouse_button.set(5);
    h.sink->fail_with("no window");
    const auto ctx = h.context();
    c.down(ctx);
    EXPECT_TRUE(h.active) << c.type;
    // The failed press still set the flag, so this one is dropped as a repeat and the expected
    // lines hold a single keydown failure.
    c.down(ctx);  // not retried
    c.up(ctx);
    EXPECT_FALSE(h.active) << c.type;
    EXPECT_EQ(h.take_lines(), c.expected_lines);
    // The recording sink stores an event before it returns its failure, so this counts attempts:
    // one down and one up.
    EXPECT_EQ(h.sink->take().size(), 2u) << c.type;
  }
}

}  // namespace
}  // namespace vp::ptt
