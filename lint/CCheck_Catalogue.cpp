// SPDX-License-Identifier: MIT
#include "lint/CCheck_Catalogue.h"

#include <algorithm>
#include <array>

namespace Tarv {

namespace {

// In the order of the manual page's CHECKS section, each description its first paragraph.
constexpr std::array kChecks = std::to_array<CCheck_Catalogue::CCheck>({
    {"cannot-open",
     "A file named on the command line cannot be read. The message says what was tried (the name, "
     "and for a relative name the folder it is relative to) and why: the system's reason (No such "
     "file or directory, Is a directory, Permission denied, ...), or one of Tarv's own refusals: a "
     "device or FIFO, a file of 2 GiB or more, a file that grew while it was read."},
    {"missing-tag",
     "An outline tag is missing, or a closing tag closes nothing. Each of the tags of a template "
     "(<template>, <head>, <tarv_version>, <grammar_file>, <body>) or of a grammar (<grammar>, "
     "<head>, <tarv_version>, <body>, <tokenlist>, <expansionlist>) must appear once with its "
     "closing tag."},
    {"mistyped-tag",
     "A closing tag that closes nothing lies within two letters of the one that is missing; the "
     "message names the tag meant."},
    {"duplicate-tag",
     "An outline tag appears twice, often because it was used as a token; the finding points at "
     "the second one."},
    {"tag-order", "A closing outline tag comes before its opening tag."},
    {"empty-element",
     "An outline element holds nothing, such as an empty token list or grammar file name."},
    {"unbalanced-brackets",
     "The body holds more \"<\" than \">\" bytes or the reverse; the finding points at the bracket "
     "left over. Prose cannot hold a lone \"<\" or \">\"."},
    {"version",
     "The version element is not exactly <tarv_version>1</tarv_version>: no blanks, no line ends, "
     "no other number."},
    {"grammar-not-found",
     "The grammar file that <grammar_file> names cannot be opened; the finding is at the element "
     "and gives the folder and the reason as cannot-open does. Names are opened relative to the "
     "current folder, as tarv opens them; blanks and line ends inside the element are part of the "
     "name, and a note says when the name without them exists."},
    {"no-items", "The grammar holds no <item> after its token list, so tarv cannot read the list."},
    {"empty-token-name", "A token-list item is empty."},
    {"unclosed-item",
     "An <item> is not closed before the next one; its text runs on into the next item: an error."},
    {"missing-section",
     "A listed token has no section in the expansion list. A note points at a section whose name "
     "is nearly the token's."},
    {"unclosed-section", "A section is never closed by its closing name."},
    {"compound-in-grammar",
     "A compound token stands in a grammar item or in the token list; only a template body may "
     "hold one."},
    {"bad-token-name", "A token-list item holds more than one token, or something around it."},
    {"stray-bracket",
     "A grammar item holds a \">\" with no \"<\" after it, or a \"<\" never closed; or a template "
     "body holds \">\" before \"<\", so that the \"<\" is read as a token by itself."},
    {"unknown-token",
     "A token that generation reaches is not in the grammar's token list. The message says what "
     "was probably meant: a listed token within a few letters, the same name without blanks, or a "
     "section that the token list lacks."},
    {"alias-before-binding",
     "A template uses an alias before the compound token that binds it, and the grammar has no "
     "token of that name."},
    {"unknown-keyword",
     "A compound token's keyword is neither named nor systematic; keywords are lower case."},
    {"bad-token",
     "A body token is neither a simple token such as <noun> nor a compound one such as "
     "<named<hero><noun>>."},
    {"empty-section",
     "A token that generation reaches has a section with no items, so it has nothing to expand to. "
     "(An unreached one is reported as unused.)"},
    {"never-finishes",
     "A token that generation reaches has no expansion that ends: every one leads back to it. With "
     "systematic numbering, a number whose expansion leads back to itself is reported at the "
     "template's token."},
    {"empty-text",
     "Every token of a body without plain text can expand to nothing, and tarv reports an empty "
     "text as a failure."},
    {"duplicate-token", "A token is listed twice; tarv uses the later entry only."},
    {"unused-token", "A listed token that nothing in the template reaches."},
    {"orphan-section", "A section that no listed token owns, so it is never used."},
    {"stray-closing",
     "A section's closing name outside the items that closes nothing, often a section closed "
     "twice; tarv reads past it."},
    {"growing-recursion",
     "A token expands to its own recursion once or more on average, so some seeds may run past the "
     "generation limits."},
    {"large-expansion",
     "With no recursion that grows, the text still takes, on average, more than a sixteenth of the "
     "generation limits (50 million token expansions, 128 MiB of text), so some seeds may run past "
     "them; the finding points at the body token that costs most."},
    {"ignored-text",
     "Text in a section or the token list outside any item, or in <head> outside its elements, is "
     "never read. (Text between sections, or before and after the outline, is taken as commentary "
     "and left alone.)"},
});

}  // namespace

// The span views the table itself and copies nothing. The table is a constant with static storage
// and its strings are views of literals, so the span and the views in it stay valid until the
// program ends, and a caller may keep them. to_array counts the rows, so a new check needs only
// its row here and the size seen through the span follows. The order of the rows is part of the
// result, since IndexOf returns places in this same order.
std::span<const CCheck_Catalogue::CCheck> CCheck_Catalogue::All() { return kChecks; }

// A linear search from the first row, so "cannot-open" gives 0, "missing-tag" gives 1 and
// "ignored-text", the last of the 31 rows, gives 30. A name that no row has gives 31, one past the
// last place, so a caller has to compare the result with All().size() before using it as an index:
// a span does not check its subscript. A row put in the middle moves the place of each row after
// it.
std::size_t CCheck_Catalogue::IndexOf(std::string_view name) {
  // The whole name must match, byte for byte and in the same case: "Version" and "versions" both
  // miss the "version" row. No row has an empty name, so an empty one is not found either. The
  // search stops at the first match, so if two rows had the same name the second could not be
  // reached from here. The lambda holds name by reference, which is enough because it runs only
  // during this call.
  const auto found = std::find_if(kChecks.begin(), kChecks.end(),
                                  [&](const CCheck& check) { return check.name == name; });
  // The difference of the two iterators is signed, but found lies between begin and end, so it is
  // never negative and the cast keeps its value. A miss needs no branch of its own: find_if then
  // returns end, and end minus begin is the number of rows, the value promised for a name that is
  // not there. Changing the search to return something else on a miss would break that promise.
  return static_cast<std::size_t>(found - kChecks.begin());
}

}  // namespace Tarv
