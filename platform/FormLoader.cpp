#include "platform/FormLoader.h"

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/Errors.h"
#include "platform/Forms.h"
#include "platform/Timer.h"

// The layout format, one JSON object per component:
//   {"name": "Form1", "class": "TForm1", "properties": {"Caption": "Form1", ...},
//    "components": [{"name": "Button1", "class": "TButton", "properties": {...}}, ...]}
// Properties are set in the order they are written. A colour is a number or one of the named
// colours; an event property names a handler of the window class.

namespace {

using Json = nlohmann::ordered_json;

struct ColorName {
  std::string_view name;
  TGraphicsColor value;
};
constexpr ColorName kColorNames[] = {
    {"clBlack", clBlack}, {"clBlue", clBlue}, {"clWhite", clWhite}, {"clBackground", clBackground}};

struct ComponentClass {
  std::string_view name;
  std::unique_ptr<TComponent> (*make)(TComponent* owner);
};
template <class C>
std::unique_ptr<TComponent> Make(TComponent* owner) {
  return std::make_unique<C>(owner);
}
constexpr ComponentClass kComponentClasses[] = {
    {"TButton", Make<TButton>}, {"TPaintBox", Make<TPaintBox>}, {"TTimer", Make<TTimer>}};

// Far deeper than any layout: a window, its list of components, a component, its properties.
constexpr int kDeepestNesting = 32;
// The most of a name or value from the layout that a message shows, and of the parser's message,
// which quotes what it last read.
constexpr std::size_t kLongestExcerpt = 60;
constexpr std::size_t kLongestParserMessage = 200;

// Raised with what is wrong; LoadForm says which layout it is in.
[[noreturn]] void Fail(const std::string& message) {
  throw EFormLoadError(message);
}

// The text, cut after `longest` bytes (at the start of a character) with "…", so that a message
// stays a line however large the layout's text is.
std::string Excerpt(std::string_view text, std::size_t longest = kLongestExcerpt) {
  if (text.size() <= longest) return std::string(text);
  std::size_t end = longest;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end)) + "…";
}

class JsonPropertyReader : public PropertyReader {
 public:
  JsonPropertyReader(std::string where, const Json& value, TForm& form, const FormClassInfo& info)
      : where_(std::move(where)), value_(value), form_(form), info_(info) {}

  bool Boolean() override {
    if (!value_.is_boolean()) Wrong("true or false");
    return value_.get<bool>();
  }
  std::int32_t Integer() override {
    return static_cast<std::int32_t>(
        Whole(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
  }
  std::int32_t Size() override {
    return static_cast<std::int32_t>(Whole(0, std::numeric_limits<std::int32_t>::max()));
  }
  std::uint32_t Cardinal() override {
    return static_cast<std::uint32_t>(Whole(0, std::numeric_limits<std::uint32_t>::max()));
  }
  std::string Text() override {
    if (!value_.is_string()) Wrong("a text");
    return value_.get<std::string>();
  }
  TGraphicsColor Color() override {
    if (value_.is_string()) {
      const auto name = value_.get<std::string>();
      const auto found = std::ranges::find(kColorNames, name, &ColorName::name);
      if (found == std::end(kColorNames)) {
        Fail(where_ + ": unknown colour \"" + Excerpt(name) + "\"");
      }
      return found->value;
    }
    return static_cast<TGraphicsColor>(
        Whole(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::uint32_t>::max()));
  }
  TNotifyEvent Handler() override {
    const std::string name = Text();
    const auto found = std::ranges::find(info_.methods, name, &FormClassInfo::Method::name);
    if (found == info_.methods.end()) {
      Fail(where_ + ": " + info_.className + " has no handler \"" + Excerpt(name) + "\"");
    }
    return found->bind(form_);
  }

 private:
  std::int64_t Whole(std::int64_t lowest, std::int64_t highest) {
    if (!value_.is_number_integer()) Wrong("a whole number");
    const bool fits =
        value_.is_number_unsigned()
            ? value_.get<std::uint64_t>() <= static_cast<std::uint64_t>(highest)
            : value_.get<std::int64_t>() >= lowest && value_.get<std::int64_t>() <= highest;
    if (!fits)
      Wrong("a whole number from " + std::to_string(lowest) + " to " + std::to_string(highest));
    return value_.get<std::int64_t>();
  }
  [[noreturn]] void Wrong(const std::string& expected) {
    Fail(where_ + " must be " + expected + ", not " + Excerpt(value_.dump()));
  }

  std::string where_;
  const Json& value_;
  TForm& form_;
  const FormClassInfo& info_;
};

const Json& Member(const Json& object, const char* key, const std::string& where) {
  const auto found = object.find(key);
  if (found == object.end()) Fail(where + " has no \"" + key + "\"");
  return *found;
}

std::string Text(const Json& object, const char* key, const std::string& where) {
  const Json& value = Member(object, key, where);
  if (!value.is_string()) Fail(where + ": \"" + key + "\" must be a text");
  return value.get<std::string>();
}

// A misspelt entry would otherwise leave its part of the layout silently unread.
void OnlyEntries(const Json& object, std::initializer_list<std::string_view> entries,
                 const std::string& where) {
  for (const auto& [key, value] : object.items()) {
    if (std::ranges::find(entries, key) == entries.end()) {
      Fail(where + ": unknown entry \"" + Excerpt(key) + "\"");
    }
  }
}

void SetProperties(TComponent& component, const Json& object, TForm& form,
                   const FormClassInfo& info) {
  const auto properties = object.find("properties");
  if (properties == object.end()) return;
  if (!properties->is_object()) {
    Fail(Excerpt(component.Name) + ": \"properties\" must be an object");
  }
  const std::string shownName = Excerpt(component.Name);
  for (const auto& [name, value] : properties->items()) {
    JsonPropertyReader reader(shownName + "." + Excerpt(name), value, form, info);
    if (!component.SetProperty(name, reader)) {
      Fail(shownName + ": unknown property " + Excerpt(name));
    }
  }
}

void LoadComponent(const Json& object, TForm& form, const FormClassInfo& info) {
  if (!object.is_object()) Fail(Excerpt(form.Name) + ": each component must be an object");
  const std::string name = Text(object, "name", Excerpt(form.Name) + "'s component");
  const std::string shownName = Excerpt(name);
  OnlyEntries(object, {"name", "class", "properties"}, shownName);
  const std::string className = Text(object, "class", shownName);
  if (form.FindComponent(name) != nullptr) {
    Fail(shownName + ": a component of that name exists already");
  }
  const auto componentClass =
      std::ranges::find(kComponentClasses, className, &ComponentClass::name);
  if (componentClass == std::end(kComponentClasses)) {
    Fail(shownName + ": unknown class " + Excerpt(className));
  }

  const auto field = std::ranges::find(info.fields, name, &FormClassInfo::Field::name);
  if (field == info.fields.end()) {
    Fail(shownName + ": " + info.className + " has no field of that name");
  }
  TComponent& component = form.InsertComponent(componentClass->make(&form));
  component.Name = name;
  component.BeginLoading();
  if (!field->assign(form, component)) {
    Fail(shownName + ": " + info.className + "." + name + " cannot hold a " + className);
  }
  SetProperties(component, object, form, info);
}

// Refuses nesting deeper than any layout has before it is built, so that neither building the
// value nor showing it in a message recurses without bound.
bool WithinDepth(int depth, Json::parse_event_t event, Json&) {
  if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
      depth >= kDeepestNesting) {
    Fail("values nested deeper than " + std::to_string(kDeepestNesting) + " levels");
  }
  return true;
}

void LoadLayout(TForm& form, std::string_view layout, const FormClassInfo& info) {
  const Json root = Json::parse(layout, WithinDepth);
  if (!root.is_object()) Fail("the whole layout must be an object");
  form.Name = Text(root, "name", "the window");
  const std::string shownName = Excerpt(form.Name);
  OnlyEntries(root, {"name", "class", "properties", "components"}, shownName);
  const std::string className = Text(root, "class", shownName);
  if (className != info.className) {
    Fail(shownName + ": layout of " + Excerpt(className) + ", not " + info.className);
  }

  form.BeginLoading();
  SetProperties(form, root, form, info);
  if (const auto components = root.find("components"); components != root.end()) {
    if (!components->is_array()) Fail(shownName + ": \"components\" must be a list");
    for (const Json& object : *components) LoadComponent(object, form, info);
  }
  for (const FormClassInfo::Field& field : info.fields) {
    if (form.FindComponent(field.name) == nullptr) {
      Fail(info.className + "." + field.name + " has no component in the layout");
    }
  }
}

}  // namespace

void LoadForm(TForm& form, std::string_view layout, const FormClassInfo& info) {
  // Every way a layout can be wrong, the parser's own findings among them, is one line that
  // names the layout.
  const std::string which = info.className + " layout: ";
  try {
    LoadLayout(form, layout, info);
  } catch (const EFormLoadError& error) {
    throw EFormLoadError(which + error.what());
  } catch (const Json::exception& error) {
    // Its text starts with the library's own tag, such as "[json.exception.parse_error.101] ".
    std::string_view text = error.what();
    if (text.starts_with('[')) text.remove_prefix(std::min(text.find("] ") + 2, text.size()));
    throw EFormLoadError(which + Excerpt(text, kLongestParserMessage));
  }
  for (const auto& component : form.Components()) component->Loaded();
  form.Loaded();
}
