#pragma once

// A value that reads like a field and writes through its owner's setter, so that program code can
// say `Timer1->Enabled = true;` while the owner applies its write rules.
template <class Owner, class T, void (Owner::*Setter)(T)>
class Property {
 public:
  Property(Owner& owner, T initial) : owner_(owner), value_(initial) {}
  Property(const Property&) = delete;

  Property& operator=(T value) {
    (owner_.*Setter)(value);
    return *this;
  }
  Property& operator=(const Property&) = delete;
  operator T() const { return value_; }

 private:
  friend Owner;
  Owner& owner_;
  T value_;
};
