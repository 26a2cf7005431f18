#include "platform/Components.h"

#include <algorithm>
#include <cassert>

TComponent::~TComponent() {
  DestroyComponents();
}

void TComponent::DestroyComponents() {
  while (!components_.empty()) components_.pop_back();
}

TComponent& TComponent::InsertComponent(std::unique_ptr<TComponent> component) {
  assert(component->Owner() == this);
  return *components_.emplace_back(std::move(component));
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  const auto found = std::find_if(components_.begin(), components_.end(),
                                  [&](const auto& c) { return c->Name == name; });
  return found == components_.end() ? nullptr : found->get();
}

ApplicationServices& TComponent::OwningApplication() {
  assert(owner_ != nullptr && "every component is owned, at the root by the application");
  return owner_->OwningApplication();
}

bool TComponent::SetProperty(std::string_view, PropertyReader&) {
  return false;
}
