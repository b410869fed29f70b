#include "hosts/zephlo/JsonValue.h"

#include <utility>
#include <vector>

#include "hosts/zephlo/JsonObjectLine.h"
#include "platform/base/Base64.h"

namespace zephlo::host {

Json toJson(const platform::Value& v) {
  using platform::ValueType;
  switch (v.type()) {
    case ValueType::Nothing:
    case ValueType::Null:
      return nullptr;
    case ValueType::Boolean:
      return v.asBoolean();
    case ValueType::Integer:
      if (v.isUnsignedInteger()) return v.asUnsignedInteger();
      return v.asInteger();
    case ValueType::Real:
      return v.asReal();
    case ValueType::String:
      return v.asString();
    case ValueType::Data:
      return {{"data", platform::base64(v.asData().bytes)}};
    case ValueType::Date:
      return {{"date", v.asDate().secondsSinceReferenceDate}};
    case ValueType::Uid:
      return {{"uid", v.asUid().value}};
    case ValueType::Array: {
      auto out = Json::array();
      for (const auto& e : v.asArray()) out.push_back(toJson(e));
      return out;
    }
    case ValueType::Dictionary:
      return toJson(v.asDictionary());
  }
  return nullptr;
}

Json toJson(const platform::Dictionary& dict) {
  // An ordered object looks each key up in a list before it inserts it, which made a dictionary
  // of n entries cost n squared. The keys of a dictionary are distinct already, so the fields
  // are appended to the list as they are.
  Json out = Json::object();
  Json::object_t::Container& fields = out.get_ref<Json::object_t&>();
  fields.reserve(dict.size());
  for (const auto& [k, e] : dict) fields.emplace_back(k, toJson(e));
  return out;
}

std::string jsonLine(const Json& j) {
  return escapeTerminalControls(j.dump(-1, ' ', false, Json::error_handler_t::replace));
}

namespace {

// nlohmann's parser keeps its own nesting on a heap stack, not the call stack; so does this
// handler, which refuses to build past the bound but lets the parser go on, so that valid JSON
// too deep is told from text that is no JSON at all.
class ArgumentBuilder {
 public:
  explicit ArgumentBuilder(int maxDepth) : maxDepth_(maxDepth) {}

  bool null() { return add(platform::Value()); }
  bool boolean(bool b) { return add(platform::Value(b)); }
  bool number_integer(Json::number_integer_t n) { return add(platform::Value(n)); }
  bool number_unsigned(Json::number_unsigned_t n) { return add(platform::Value(n)); }
  bool number_float(Json::number_float_t d, const Json::string_t&) {
    return add(platform::Value(d));
  }
  bool string(Json::string_t& s) { return add(platform::Value(std::move(s))); }
  bool binary(Json::binary_t&) { return false; }  // JSON text has none
  bool start_object(std::size_t) { return open(platform::Value(platform::Dictionary{})); }
  bool key(Json::string_t& k) {
    if (!tooDeep_) open_.back().key = std::move(k);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(platform::Value(platform::Array{})); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

  bool tooDeep() const { return tooDeep_; }
  platform::Value take() { return std::move(result_); }

 private:
  struct Open {
    platform::Value container;
    std::string key;  // of the value that comes next, in an object
  };

  // Whether a value may go where the parser is now: inside as many containers as are open.
  bool fits() {
    if (!tooDeep_ && static_cast<int>(open_.size()) > maxDepth_) {
      tooDeep_ = true;
      open_.clear();
    }
    return !tooDeep_;
  }
  bool add(platform::Value v) {
    if (!fits()) return true;
    if (open_.empty()) {
      result_ = std::move(v);
    } else if (Open& top = open_.back(); top.container.isArray()) {
      top.container.asArray().push_back(std::move(v));
    } else {
      top.container.asDictionary().insert_or_assign(std::move(top.key), std::move(v));
    }
    return true;
  }
  bool open(platform::Value container) {
    if (fits()) open_.push_back({std::move(container), {}});
    return true;
  }
  bool close() {
    if (tooDeep_) return true;
    platform::Value done = std::move(open_.back().container);
    open_.pop_back();
    return add(std::move(done));
  }

  const int maxDepth_;
  bool tooDeep_ = false;
  std::vector<Open> open_;
  platform::Value result_;
};

}  // namespace

JsonArgument parseJsonArgument(std::string_view text, int maxDepth) {
  ArgumentBuilder builder(maxDepth);
  JsonArgument out;
  if (!Json::sax_parse(text.begin(), text.end(), &builder)) return out;
  if (builder.tooDeep()) {
    out.outcome = JsonArgument::Outcome::TooDeep;
  } else {
    out.outcome = JsonArgument::Outcome::Value;
    out.value = builder.take();
  }
  return out;
}

}  // namespace zephlo::host
