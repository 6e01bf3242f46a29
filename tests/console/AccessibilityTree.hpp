#pragma once

#include <QAccessible>
#include <QStringList>
#include <QWidget>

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

} // namespace vantorel::testing
