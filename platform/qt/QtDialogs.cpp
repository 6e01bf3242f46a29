#include "platform/qt/QtDialogs.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QMimeType>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <utility>

namespace vantorel {
namespace {

QString text(const std::string& s) {
  return QString::fromStdString(s);
}

// "Comma-separated values (*.csv)"; several types become several filters.
QStringList nameFilters(const std::vector<FileType>& types) {
  QStringList filters;
  for (const FileType& type : types) {
    QStringList patterns;
    for (const std::string& extension : type.extensions) patterns << QStringLiteral("*.") + text(extension);
    filters << text(type.name) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QStringLiteral(")");
  }
  return filters;
}

// Runs the dialog as a sheet on its parent window when it has one, else application-modal; returns
// the dialog's result code.
int run(QDialog& dialog) {
  if (dialog.parentWidget() == nullptr) return dialog.exec();
  dialog.setWindowModality(Qt::WindowModal);
  QEventLoop loop;
  int result = QDialog::Rejected;
  QObject::connect(&dialog, &QDialog::finished, &loop, [&](int code) {
    result = code;
    loop.quit();
  });
  dialog.open();
  loop.exec(QEventLoop::DialogExec);
  return result;
}

// The name with the panel's extension: kept when it ends in it (in any case), else the extension is
// added after whatever the name ends in, so "run.jpg" becomes "run.jpg.vantorel".
QString withExtension(const QString& file, const QString& extension) {
  if (extension.isEmpty() || file.endsWith(QLatin1Char('.') + extension, Qt::CaseInsensitive)) return file;
  return file + QLatin1Char('.') + extension;
}

// A save panel for one type: the name is given the type's extension before the panel accepts it, so
// that the question about replacing a file asks about the file that will be written.
class SavePanel final : public QFileDialog {
public:
  SavePanel(QWidget* parent, QString extension) : QFileDialog(parent), extension(std::move(extension)) {}

  void accept() override {
    const QStringList files = selectedFiles();
    // A folder's name opens the folder, as the panel does with it.
    if (!files.isEmpty() && !files.front().isEmpty() && !QFileInfo(files.front()).isDir()) {
      const QString named = withExtension(files.front(), extension);
      if (named != files.front()) {
        // The panel's name field keeps what was typed into it while it has the focus, whatever is
        // selected: the extension goes into the field itself where the panel has one.
        if (auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
          field->setText(withExtension(field->text(), extension));
        } else {
          selectFile(named);
        }
      }
    }
    QFileDialog::accept();
  }

private:
  QString extension;
};

// Icons and kinds of the files a panel lists, told from their names alone. Telling them by default
// looks inside each file, on the main thread too (as a typed name is completed), and an open that
// another program's lease on the file holds off would keep the panel, and the window, waiting for as
// long as the system lets a lease be kept. A file the database knows nothing of is named by the panel's
// type with its extension: the program's own type is not in the database where it runs uninstalled.
class IconsByName final : public QFileIconProvider {
public:
  explicit IconsByName(std::vector<FileType> types) : types(std::move(types)) {}

  QIcon icon(const QFileInfo& info) const override {
    if (info.isRoot()) return QFileIconProvider::icon(Drive);
    if (info.isDir()) return QFileIconProvider::icon(Folder);
    const QIcon themed = QIcon::fromTheme(kindOf(info).iconName());
    return themed.isNull() ? QFileIconProvider::icon(File) : themed;
  }
  QString type(const QFileInfo& info) const override {
    if (!info.isFile()) return QFileIconProvider::type(info);
    const QMimeType kind = kindOf(info);
    if (!kind.isValid() || kind.isDefault()) {
      const QString name = info.fileName();
      for (const FileType& type : types)
        for (const std::string& extension : type.extensions)
          if (!extension.empty() && name.endsWith(QLatin1Char('.') + text(extension), Qt::CaseInsensitive))
            return text(type.name);
    }
    return kind.comment().isEmpty() ? kind.name() : kind.comment();
  }

private:
  QMimeType kindOf(const QFileInfo& info) const { return kinds.mimeTypeForFile(info, QMimeDatabase::MatchExtension); }
  QMimeDatabase kinds;
  std::vector<FileType> types;
};

std::optional<std::filesystem::path> chosenPath(QFileDialog& dialog) {
  if (run(dialog) != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty() || files.front().isEmpty()) return std::nullopt;
  return std::filesystem::path(files.front().toStdString());
}

} // namespace

std::optional<std::filesystem::path> QtDialogs::chooseFileToOpen(const std::vector<FileType>& types) {
  // Outlives the panel, which does not own it.
  IconsByName icons(types);
  QFileDialog dialog(QApplication::activeWindow());
  dialog.setIconProvider(&icons);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (!types.empty()) dialog.setNameFilters(nameFilters(types));
  return chosenPath(dialog);
}

std::optional<std::filesystem::path> QtDialogs::chooseSaveLocation(const std::string& defaultName,
                                                                   const FileType& type) {
  const QString extension = type.extensions.empty() ? QString() : text(type.extensions.front());
  IconsByName icons({type});
  SavePanel dialog(QApplication::activeWindow(), extension);
  dialog.setIconProvider(&icons);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(nameFilters({type}));
  dialog.setDefaultSuffix(extension);
  dialog.selectFile(text(defaultName));
  return chosenPath(dialog);
}

std::size_t QtDialogs::showAlert(const std::string& title, const std::string& message,
                                 const std::vector<std::string>& buttons) {
  QMessageBox box(QApplication::activeWindow());
  box.setIcon(QMessageBox::Warning);
  box.setWindowTitle(QApplication::applicationDisplayName());
  box.setText(text(title));
  box.setInformativeText(text(message));
  std::vector<QAbstractButton*> added;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    // The first button is the default; the last one also answers Escape, as a dismissal does.
    const QMessageBox::ButtonRole role = i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
    QPushButton* button = box.addButton(text(buttons[i]), role);
    if (i == 0) box.setDefaultButton(button);
    added.push_back(button);
  }
  if (!added.empty()) box.setEscapeButton(added.back());
  run(box);
  for (std::size_t i = 0; i < added.size(); ++i)
    if (box.clickedButton() == added[i]) return i;
  return added.size(); // closed some other way: Dialogs counts it as the last button
}

} // namespace vantorel
