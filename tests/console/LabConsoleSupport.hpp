#pragma once

#include "console/LabConsole.hpp"
#include "instrument/Instrument.hpp"
#include "platform/ViewportLink.hpp"
#include "platform/testing/FakeDialogs.hpp"
#include "platform/testing/FakeMainQueue.hpp"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QTest>
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

namespace vantorel::testing {

// A laboratory console around an Instrument over fake platform services. The laboratory starts paused:
// the console's 3-D view runs the clock while events are processed, and a test decides when time passes.
// The window is small, because every frame is drawn in software; pictures are taken at 1280 × 800.
class LabConsoleTest : public ::testing::Test {
protected:
  fakes::FakeDialogs dialogs;
  fakes::FakeMainQueue mainQueue;
  ViewportLink link;
  double now = 1000.0;
  std::unique_ptr<Instrument> instrument =
      std::make_unique<Instrument>(InstrumentServices{dialogs, mainQueue, link, [this] { return now; }});
  std::unique_ptr<LabConsole> console;

  void SetUp() override { open(); }
  void TearDown() override { console.reset(); }

  void open() {
    instrument->running = false;
    console = std::make_unique<LabConsole>(*instrument);
    console->resize(900, 620);
    console->show();
    settle();
  }

  // Runs the queued refresh that follows a change.
  static void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  }

  // The name assistive technology reads: the one set, else what the widget shows (a button's text).
  static QString accessibleName(QWidget* widget) {
    if (!widget->accessibleName().isEmpty()) return widget->accessibleName();
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face == nullptr ? widget->accessibleName() : face->text(QAccessible::Name);
  }

  // The widget of type T with this accessible name, a shown one first (or null).
  template <typename T = QAbstractButton> T* find(const QString& name) const {
    T* hidden = nullptr;
    for (T* widget : console->findChildren<T*>()) {
      if (accessibleName(widget) != name) continue;
      if (widget->isVisible()) return widget;
      if (hidden == nullptr) hidden = widget;
    }
    return hidden;
  }

  // The same, among widgets on screen only.
  template <typename T = QAbstractButton> T* findShown(const QString& name) const {
    T* widget = find<T>(name);
    return widget != nullptr && widget->isVisible() ? widget : nullptr;
  }

  void click(const QString& name) {
    auto* button = find(name);
    ASSERT_NE(button, nullptr) << name.toStdString();
    button->click();
    settle();
  }

  const MaterialLab& lab() const { return instrument->lab(); }

  // With VANTOREL_GRAB_DIR set, saves the console as a picture for a person to look at.
  void grab(const QString& name, QWidget* widget = nullptr) const {
    const char* folder = std::getenv("VANTOREL_GRAB_DIR");
    if (folder == nullptr) return;
    if (widget != nullptr) {
      widget->grab().save(QDir(folder).filePath(name + ".png"));
      return;
    }
    const QSize size = console->size();
    console->resize(1280, 800);
    settle();
    console->grab().save(QDir(folder).filePath(name + ".png"));
    console->resize(size);
    settle();
  }
};

} // namespace vantorel::testing
