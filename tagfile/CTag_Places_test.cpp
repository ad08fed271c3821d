// The indexes that loading and validation use must answer exactly as the plain searches.
#include "tagfile/CTag_Places.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <string_view>

#include "tagfile/CTagFile_Manager.h"
#include "tagfile/CTag_Census.h"

namespace Tarv {
namespace {

// Random texts over a small alphabet, so that tags and near-misses occur often.
std::string RandomText(std::mt19937& engine) {
  // Joined pieces also form tags that no single piece holds: "<" before ">" gives "<>", and "i"
  // before "<" gives "i<", both of which the census test asks for.
  static constexpr std::array<std::string_view, 7> kPieces = {"<item>", "</item>", "<", ">",
                                                              "i",      "<body>",  "</"};
  std::string text;
  const auto pieces = std::uniform_int_distribution<int>(0, 30)(engine);
  for (int i = 0; i < pieces; ++i) {
    text += kPieces[std::uniform_int_distribution<std::size_t>(0, kPieces.size() - 1)(engine)];
  }
  return text;
}

std::int64_t PlainFindOpen(const std::string& text, std::string_view tag, std::int64_t from) {
  try {
    return CTagFile_Manager::FindOpenTag(text, tag, static_cast<std::int32_t>(from));
  } catch (const CTagFile_Manager::TagNotFound&) {
    // Cannot be mistaken for a place: a found opening tag gives its start plus its length, which
    // is above zero.
    return -100;
  }
}

std::int64_t IndexedFindOpen(const CTag_Places& places, std::int64_t from) {
  try {
    return places.FindOpen(from);
  } catch (const CTagFile_Manager::TagNotFound&) {
    return -100;
  }
}

// Random starting points jump back and forth, so the remembered hint is often wrong and the binary
// search has to answer as well as the quick path.
TEST(TagPlacesTest, AnswersAsThePlainSearchInAnyOrderOfQueries) {
  std::mt19937 engine(7);
  for (int round = 0; round < 2000; ++round) {
    const std::string text = RandomText(engine);
    for (const std::string_view tag : {"<item>", "</item>"}) {
      const CTag_Places places(text, tag);
      for (int query = 0; query < 20; ++query) {
        // Reaches one past the end of the text, so queries that can find nothing are included,
        // also for an empty text.
        const auto from = std::uniform_int_distribution<std::int64_t>(
            0, static_cast<std::int64_t>(text.size()) + 1)(engine);
        ASSERT_EQ(IndexedFindOpen(places, from), PlainFindOpen(text, tag, from))
            << text << " " << tag << " from " << from;
      }
    }
  }
}

TEST(TagCensusTest, CountsAndFirstPlacesAreThoseOfThePlainQueries) {
  // Every tag here runs from "<" to ">", which sends the census through its single walk over the
  // file.
  static constexpr std::array<std::string_view, 4> kRuns = {"<item>", "</item>", "<body>", "<>"};
  // "i<" and "</" are no such runs, and one of them is enough to send the whole set, "<item>"
  // included, through the separate searches.
  static constexpr std::array<std::string_view, 3> kOthers = {"<item>", "i<", "</"};
  std::mt19937 engine(11);
  for (int round = 0; round < 2000; ++round) {
    const std::string text = RandomText(engine);
    const CTag_Census runs(text, kRuns);
    const CTag_Census others(text, kOthers);
    for (const std::string_view tag : kRuns) {
      ASSERT_EQ(runs.Count(tag), CTagFile_Manager::CountTag(text, tag)) << text << " " << tag;
      ASSERT_EQ(runs.First(tag), CTagFile_Manager::Find(text, tag, 0)) << text << " " << tag;
    }
    for (const std::string_view tag : kOthers) {
      ASSERT_EQ(others.Count(tag), CTagFile_Manager::CountTag(text, tag)) << text << " " << tag;
      ASSERT_EQ(others.First(tag), CTagFile_Manager::Find(text, tag, 0)) << text << " " << tag;
    }
  }
}

}  // namespace
}  // namespace Tarv
