/*
 * Drives the gate with scripted page events and compares the replies it delivers with those
 * expected. Each document is known by the token its bridge announces, and a reply carries the
 * token of the document that asked. The cases vary the order in which navigation start, address
 * change, token and load end arrive, because the gate must reach the right answer in each of these
 * orders. A last test looks at the count of held replies directly.
 */
#include "app/document_gate.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vp::app {
namespace {

// A script of page events; each reply records its name when it is delivered.
struct Step {
  // The two UrlChanged kinds differ in the flag given to url_changed, true for a new origin; the
  // two Finished kinds differ in whether a new document was loaded or the old one kept.
  enum Kind { Start, UrlChanged, OriginChanged, FinishedLoaded, FinishedKept, Ready, Reply } kind;
  std::string token;  // Ready and Reply
  std::string name;   // Reply
};

// Uses a new gate for each script, so no state passes between cases. A reply still held when the
// script ends is simply absent from the result, the same as a dropped one.
std::vector<std::string> play(const std::vector<Step>& steps) {
  DocumentGate gate;
  std::vector<std::string> delivered;
  for (const Step& step : steps) {
    switch (step.kind) {
      case Step::Start: gate.navigation_started(); break;
      case Step::UrlChanged: gate.url_changed(false); break;
      case Step::OriginChanged: gate.url_changed(true); break;
      case Step::FinishedLoaded: gate.navigation_finished(true); break;
      case Step::FinishedKept: gate.navigation_finished(false); break;
      case Step::Ready: gate.document_ready(step.token); break;
      case Step::Reply:
        // The name is copied into the callback, which the gate may run during a later step; the
        // list is captured by reference so that late deliveries are recorded too.
        gate.reply(step.token, [&delivered, name = step.name] { delivered.push_back(name); });
        break;
    }
  }
  return delivered;
}

Step start() { return {Step::Start, "", ""}; }
Step url() { return {Step::UrlChanged, "", ""}; }
Step origin() { return {Step::OriginChanged, "", ""}; }
Step loaded() { return {Step::FinishedLoaded, "", ""}; }
Step kept() { return {Step::FinishedKept, "", ""}; }
Step ready(std::string token) { return {Step::Ready, std::move(token), ""}; }
Step reply(std::string token, std::string name) { return {Step::Reply, std::move(token), std::move(name)}; }

// The console's first load, as the web engine reports it.
const std::vector<Step> kConsoleLoaded = {start(), origin(), ready("console"), loaded()};

// Puts the steps behind a finished first load, so "console" is the current document when they
// begin.
std::vector<Step> after_load(std::vector<Step> more) {
  std::vector<Step> steps = kConsoleLoaded;
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

// A reply that arrives between start and the decision has to wait. In the reload case "old" is
// never delivered because a new copy takes over, while in the download case the kept document
// still gets "held", and gets it before "after". Delivering at once would fail the first, dropping
// at once the second.
TEST(DocumentGate, RepliesReachOnlyTheDocumentThatAsked) {
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> delivered;
  } cases[] = {
      {"a reply during the first load",
       {start(), url(), ready("console"), reply("console", "a"), loaded()},
       {"a"}},
      {"a reply on a loaded console", after_load({reply("console", "a")}), {"a"}},
      {"the history moves inside the document", after_load({url(), reply("console", "a")}), {"a"}},
      {"another origin replaced the console",
       after_load({start(), origin(), reply("console", "late"), ready("foreign"), loaded(),
                   reply("console", "later")}),
       {}},
      {"another origin, its bridge named itself after the load ended",
       after_load({start(), origin(), reply("console", "late"), loaded(), ready("foreign"),
                   reply("console", "later")}),
       {}},
      {"another origin, its bridge named itself before the address changed",
       after_load({start(), ready("foreign"), origin(), reply("foreign", "own"), loaded(),
                   reply("console", "late")}),
       {"own"}},
      {"a reload: the new copy reuses the call numbers",
       after_load({start(), reply("console", "old"), ready("copy"), reply("copy", "new"), loaded()}),
       {"new"}},
      {"a reload that loaded before the copy named itself",
       after_load({start(), reply("console", "old"), loaded(), ready("copy"), reply("copy", "new")}),
       {"new"}},
      {"another origin committed after the load it came with was reported over",
       after_load({start(), kept(), origin(), reply("console", "late"), ready("foreign"),
                   reply("console", "later")}),
       {}},
      {"a navigation that left the console in place (download, empty answer)",
       after_load({start(), reply("console", "held"), kept(), reply("console", "after")}),
       {"held", "after"}},
      {"an error page replaced the console", after_load({start(), reply("console", "held"), loaded()}), {}},
      {"a page's bridge never named itself", {start(), url(), reply("console", "a"), loaded()}, {}},
      {"a reply for a name no document has", after_load({reply("guessed", "a")}), {}},
  };
  for (const auto& c : cases) {
    // The case name is printed because the lists alone do not tell which script failed.
    EXPECT_EQ(play(c.steps), c.delivered) << c.name;
  }
}

// Complements the table above, where a reply that is held forever looks the same as one that was
// dropped.
TEST(DocumentGate, NothingIsHeldOnceTheNavigationIsDecided) {
  DocumentGate gate;
  gate.document_ready("console");
  gate.navigation_started();
  gate.reply("console", [] {});
  // The document is known but a navigation is open, so the reply is neither run nor discarded yet.
  EXPECT_EQ(gate.held(), 1u);
  gate.url_changed(true);
  gate.navigation_finished(true);
  // The new origin never announces a token here, so letting go of the reply must not depend on
  // document_ready.
  EXPECT_EQ(gate.held(), 0u);
}

}  // namespace
}  // namespace vp::app
