/*
 * Builds the policy header by parsing the configured text into directives, editing script-src and
 * joining everything again. Directive order is kept, while blanks and empty directives are
 * normalized away even when there are no hashes to add. The hash list for a page is gathered
 * separately from the table and passed in by the caller.
 */
#include "web_origin/security_header.h"

#include "web_origin/ascii_case.h"

#include <algorithm>

namespace vp::web_origin {
namespace {

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

// Splits at ";" and then at blanks: the first token of a piece is the name, later ones are
// sources. "a b;; c" gives a with source b, then c without sources.
std::vector<Directive> parse_policy(std::string_view policy) {
  std::vector<Directive> directives;
  constexpr std::string_view kBlanks = " \t\n\r\f";
  std::size_t start = 0;
  while (start <= policy.size()) {
    const auto end = std::min(policy.find(';', start), policy.size());
    const auto text = policy.substr(start, end - start);
    Directive directive;
    std::size_t pos = 0;
    while ((pos = text.find_first_not_of(kBlanks, pos)) != std::string_view::npos) {
      const auto stop = std::min(text.find_first_of(kBlanks, pos), text.size());
      auto token = std::string(text.substr(pos, stop - pos));
      if (directive.name.empty()) {
        directive.name = std::move(token);
      } else {
        directive.sources.push_back(std::move(token));
      }
      pos = stop;
    }
    if (!directive.name.empty()) directives.push_back(std::move(directive));
    start = end + 1;
  }
  return directives;
}

}  // namespace

std::string build_security_header(std::string_view policy, std::span<const std::string_view> script_hashes) {
  auto directives = parse_policy(policy);
  if (!script_hashes.empty()) {
    // Only the first script-src is extended, the one browsers honour when a directive is repeated.
    auto script_src = std::find_if(directives.begin(), directives.end(), [](const Directive& d) {
      return equals_ignoring_ascii_case(d.name, "script-src");
    });
    // A new script-src replaces the default-src fallback for scripts, and none of the default-src
    // sources are copied into it.
    if (script_src == directives.end()) {
      directives.push_back({"script-src", {}});
      script_src = std::prev(directives.end());
    }
    auto& sources = script_src->sources;
    // The match is exact, quotes included. A missing 'self' goes behind the configured sources and
    // ahead of the hashes.
    if (std::find(sources.begin(), sources.end(), "'self'") == sources.end()) sources.push_back("'self'");
    for (std::string_view hash : script_hashes) sources.emplace_back(hash);
  }
  std::string header;
  for (const auto& directive : directives) {
    if (!header.empty()) header += "; ";
    header += directive.name;
    for (const auto& source : directive.sources) {
      header += ' ';
      header += source;
    }
  }
  return header;
}

std::vector<std::string_view> page_script_hashes(const config::EmbeddedAssetTable& table,
                                                 std::string_view page_key) {
  // The result holds views, not copies, so the hash text must outlive it. Every page entry with a
  // matching key contributes, and an unknown key leaves just the module hashes.
  std::vector<std::string_view> hashes(table.script_hashes.begin(), table.script_hashes.end());
  for (const auto& page : table.page_inline_hashes) {
    if (page.key == page_key) hashes.insert(hashes.end(), page.hashes.begin(), page.hashes.end());
  }
  return hashes;
}

}  // namespace vp::web_origin
