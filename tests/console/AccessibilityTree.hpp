#pragma once

#include "console/ConsoleIcons.hpp"

#include <QAccessible>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QStringList>
#include <QWidget>
#include <algorithm>
#include <iterator>

namespace vantorel::testing {

// The first element under `root` in the accessibility tree, depth first, that a screen reader names
// `name`.
inline QAccessibleInterface* accessibleNamed(QAccessibleInterface* root, const QString& name) {
  if (root == nullptr) return nullptr;
  if (root->text(QAccessible::Name) == name) return root;
  for (int i = 0; i < root->childCount(); ++i)
    if (QAccessibleInterface* found = accessibleNamed(root->child(i), name)) return found;
  return nullptr;
}

// What a screen reader reads beside a caption: the names and values of the other elements that share
// the caption's parent in the accessibility tree.
inline QStringList readBeside(QWidget* root, const QString& caption) {
  QAccessibleInterface* label = accessibleNamed(QAccessible::queryAccessibleInterface(root), caption);
  QAccessibleInterface* row = label != nullptr ? label->parent() : nullptr;
  if (row == nullptr) return {};
  QStringList read;
  for (int i = 0; i < row->childCount(); ++i) {
    QAccessibleInterface* element = row->child(i);
    if (element == nullptr || element->object() == label->object()) continue;
    for (const QAccessible::Text kind : {QAccessible::Name, QAccessible::Value})
      if (const QString text = element->text(kind); !text.isEmpty()) read << text;
  }
  return read;
}

// Whether a screen reader reading `text` would read a symbol's identifier rather than words: a name
// from the consoles' symbol table, or lowercase words joined by dots ("chevron.up.chevron.down").
inline bool readsLikeASymbol(const QString& text) {
  static const QRegularExpression dotted(QStringLiteral("^[a-z][a-z0-9]*(\\.[a-z0-9]+)+$"));
  if (dotted.match(text).hasMatch()) return true;
  for (const ConsoleIcons::Glyph& glyph : ConsoleIcons::table())
    if (text == QString::fromUtf8(glyph.symbol.data(), qsizetype(glyph.symbol.size()))) return true;
  return false;
}

// Every element under `root` in the accessibility tree, and under each window `root` owns (popovers,
// sheets, shown or not), that shows a symbol to a screen reader as code: an element named or described
// like a symbol's identifier, a picture with no name (a decoration left in the tree) or a control with no
// name. Each is written with its role, its texts and the name of the element holding it.
inline QStringList symbolsReadAsCode(QWidget* root) {
  static constexpr QAccessible::Role controls[] = {
      QAccessible::Button, QAccessible::CheckBox,   QAccessible::RadioButton,    QAccessible::ComboBox,
      QAccessible::Slider, QAccessible::ButtonMenu, QAccessible::ButtonDropDown, QAccessible::SpinBox};
  QStringList found;
  const auto walk = [&found](const auto& self, QAccessibleInterface* element, const QString& holder) -> void {
    if (element == nullptr) return;
    const QString name = element->text(QAccessible::Name);
    const QAccessible::Role role = element->role();
    const bool control = std::find(std::begin(controls), std::end(controls), role) != std::end(controls);
    if (readsLikeASymbol(name) || readsLikeASymbol(element->text(QAccessible::Description)) ||
        (name.isEmpty() && (role == QAccessible::Graphic || control)))
      found << QStringLiteral("%1 named \"%2\", described \"%3\", in \"%4\"")
                   .arg(QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(role)), name,
                        element->text(QAccessible::Description), holder);
    for (int i = 0; i < element->childCount(); ++i) self(self, element->child(i), name);
  };
  QList<QWidget*> windows{root};
  for (QWidget* widget : root->findChildren<QWidget*>())
    if (widget->isWindow()) windows << widget;
  for (QWidget* window : windows) walk(walk, QAccessible::queryAccessibleInterface(window), QString());
  return found;
}

} // namespace vantorel::testing
