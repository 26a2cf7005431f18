#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <QWidget>

namespace testing_support {

// The one top-level window with that title, or null; two of them fail the test.
inline QWidget* WindowTitled(const QString& title) {
  QWidget* found = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->windowTitle() == title) {
      EXPECT_EQ(found, nullptr) << "two windows titled " << title.toStdString();
      found = widget;
    }
  }
  return found;
}

}  // namespace testing_support
