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

[[noreturn]] void Fail(const std::string& message) {
  throw EFormLoadError(message);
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
      const auto found = std::find_if(std::begin(kColorNames), std::end(kColorNames),
                                      [&](const ColorName& c) { return c.name == name; });
      if (found == std::end(kColorNames)) Fail(where_ + ": unknown colour \"" + name + "\"");
      return found->value;
    }
    return static_cast<TGraphicsColor>(
        Whole(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::uint32_t>::max()));
  }
  TNotifyEvent Handler() override {
    const std::string name = Text();
    const auto found = std::find_if(info_.methods.begin(), info_.methods.end(),
                                    [&](const auto& method) { return method.name == name; });
    if (found == info_.methods.end()) {
      Fail(where_ + ": " + info_.className + " has no handler \"" + name + "\"");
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
    Fail(where_ + " must be " + expected + ", not " + value_.dump());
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
    if (std::find(entries.begin(), entries.end(), key) == entries.end()) {
      Fail(where + ": unknown entry \"" + key + "\"");
    }
  }
}

void SetProperties(TComponent& component, const Json& object, TForm& form,
                   const FormClassInfo& info) {
  const auto properties = object.find("properties");
  if (properties == object.end()) return;
  if (!properties->is_object()) Fail(component.Name + ": \"properties\" must be an object");
  for (const auto& [name, value] : properties->items()) {
    JsonPropertyReader reader(component.Name + "." + name, value, form, info);
    if (!component.SetProperty(name, reader)) Fail(component.Name + ": unknown property " + name);
  }
}

void LoadComponent(const Json& object, TForm& form, const FormClassInfo& info) {
  if (!object.is_object()) Fail(form.Name + ": each component must be an object");
  const std::string name = Text(object, "name", form.Name + "'s component");
  OnlyEntries(object, {"name", "class", "properties"}, name);
  const std::string className = Text(object, "class", name);
  if (form.FindComponent(name) != nullptr) Fail(name + ": a component of that name exists already");
  const auto componentClass =
      std::find_if(std::begin(kComponentClasses), std::end(kComponentClasses),
                   [&](const ComponentClass& c) { return c.name == className; });
  if (componentClass == std::end(kComponentClasses)) Fail(name + ": unknown class " + className);

  const auto field = std::find_if(info.fields.begin(), info.fields.end(),
                                  [&](const auto& candidate) { return candidate.name == name; });
  if (field == info.fields.end()) Fail(name + ": " + info.className + " has no field of that name");
  TComponent& component = form.InsertComponent(componentClass->make(&form));
  component.Name = name;
  component.BeginLoading();
  if (!field->assign(form, component)) {
    Fail(name + ": " + info.className + "." + name + " cannot hold a " + className);
  }
  SetProperties(component, object, form, info);
}

}  // namespace

void LoadForm(TForm& form, std::string_view layout, const FormClassInfo& info) {
  Json root;
  try {
    root = Json::parse(layout);
  } catch (const Json::parse_error& error) {
    Fail(info.className + " layout: " + error.what());
  }
  if (!root.is_object()) Fail(info.className + " layout must be an object");
  form.Name = Text(root, "name", info.className + " layout");
  OnlyEntries(root, {"name", "class", "properties", "components"}, form.Name);
  const std::string className = Text(root, "class", form.Name);
  if (className != info.className)
    Fail(form.Name + ": layout of " + className + ", not " + info.className);

  form.BeginLoading();
  SetProperties(form, root, form, info);
  if (const auto components = root.find("components"); components != root.end()) {
    if (!components->is_array()) Fail(form.Name + ": \"components\" must be a list");
    for (const Json& object : *components) LoadComponent(object, form, info);
  }
  for (const FormClassInfo::Field& field : info.fields) {
    if (form.FindComponent(field.name) == nullptr) {
      Fail(info.className + "." + field.name + " has no component in the layout");
    }
  }
  for (const auto& component : form.Components()) component->Loaded();
  form.Loaded();
}
