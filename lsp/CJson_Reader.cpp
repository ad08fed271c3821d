// SPDX-License-Identifier: MIT
#include "lsp/CJson_Reader.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace Tarv {

namespace {

using json = nlohmann::json;

// nlohmann's SAX events, building the value as its own DOM parser does. The lexer hands
// each string by reference and clears it before the next one, so it may be moved from.
class CMoving_Builder {
 public:
  bool null() { return Put(nullptr); }
  bool boolean(bool value) { return Put(value); }
  bool number_integer(json::number_integer_t value) { return Put(value); }
  bool number_unsigned(json::number_unsigned_t value) { return Put(value); }
  bool number_float(json::number_float_t value, const json::string_t&) { return Put(value); }
  bool string(json::string_t& value) { return Put(std::move(value)); }
  bool binary(json::binary_t& value) { return Put(std::move(value)); }
  bool start_object(std::size_t) { return Open(json::value_t::object); }
  bool key(json::string_t& name) {
    pendingKey = std::move(name);
    return true;
  }
  bool end_object() { return Close(); }
  bool start_array(std::size_t) { return Open(json::value_t::array); }
  bool end_array() { return Close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

  json Take() { return std::move(root); }

 private:
  bool Put(json value) {
    Place(std::move(value));
    return true;
  }
  bool Open(json::value_t kind) {
    open.push_back(&Place(json(kind)));
    return true;
  }
  bool Close() {
    open.pop_back();
    return true;
  }
  // Where the next value goes: the root, the end of an array, or the last key of an object
  // (a repeated key keeps its last value, as nlohmann's parser does).
  json& Place(json value) {
    if (open.empty()) return root = std::move(value);
    json& into = *open.back();
    if (into.is_array()) {
      return into.get_ref<json::array_t&>().emplace_back(std::move(value));
    }
    return into.get_ref<json::object_t&>()[std::move(pendingKey)] = std::move(value);
  }

  json root;
  std::vector<json*> open;  // the arrays and objects not closed yet, innermost last
  json::string_t pendingKey;
};

}  // namespace

json CJson_Reader::Parse(std::string_view text) {
  CMoving_Builder builder;
  if (!json::sax_parse(text.begin(), text.end(), &builder)) return json(json::value_t::discarded);
  return builder.Take();
}

}  // namespace Tarv
