#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Colors.h"

class ApplicationServices;
class PropertyReader;

class TObject {
 public:
  virtual ~TObject() = default;
};

// An event handler: the component that raised the event is passed as Sender.
using TNotifyEvent = std::function<void(TObject* Sender)>;

// A component owns the components created with it as their owner and frees them with itself.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner) : owner_(owner) {}
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;
  ~TComponent() override;

  std::string Name;

  TComponent* Owner() const { return owner_; }
  TComponent& InsertComponent(std::unique_ptr<TComponent> component);
  const std::vector<std::unique_ptr<TComponent>>& Components() const { return components_; }
  TComponent* FindComponent(std::string_view name) const;
  // Frees the owned components, the last made first.
  void DestroyComponents();

  // The application at the root of the ownership chain, as the components see it.
  virtual ApplicationServices& OwningApplication();

  // Sets the named property from a layout; false when the class has no such property.
  virtual bool SetProperty(std::string_view name, PropertyReader& value);
  // Called once the whole layout the component belongs to has been read.
  virtual void Loaded() { loading_ = false; }
  void BeginLoading() { loading_ = true; }
  bool Loading() const { return loading_; }

 private:
  TComponent* owner_;
  std::vector<std::unique_ptr<TComponent>> components_;
  bool loading_ = false;
};

// Typed access to one property value of a layout; raises a load error naming the property when
// the value has the wrong type.
class PropertyReader {
 public:
  virtual ~PropertyReader() = default;
  virtual bool Boolean() = 0;
  virtual std::int32_t Integer() = 0;
  // A whole number from 0 up, as a window's size.
  virtual std::int32_t Size() = 0;
  virtual std::uint32_t Cardinal() = 0;
  virtual std::string Text() = 0;
  virtual TGraphicsColor Color() = 0;
  virtual TNotifyEvent Handler() = 0;
};
