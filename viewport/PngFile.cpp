#include "viewport/PngFile.hpp"

#include "platform/AtomicFile.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QColorSpace>
#include <QFileInfo>
#include <QImageWriter>
#include <string_view>

namespace vantorel::PngFile {

namespace {

// Linux refuses more than 40 links on one path; a longer chain is a loop.
constexpr int symbolicLinkLimit = 40;

// The file a chain of symbolic links ends at (which may not exist yet); none for a loop.
std::optional<QString> resolveLinks(QString path) {
  for (int hop = 0; hop <= symbolicLinkLimit; ++hop) {
    const QFileInfo info(path);
    if (!info.isSymLink()) return path;
    path = info.symLinkTarget();
  }
  return std::nullopt;
}

} // namespace

std::optional<std::string> write(const QImage& image, const std::filesystem::path& target) {
  // A picture replaces only what any save may: no folder, device, pipe, socket or locked file.
  if (AtomicFile::refusal(target)) return "Unable to create the PNG capture.";
  const std::optional<QString> path = resolveLinks(QString::fromStdString(target.string()));
  if (!path) return "Unable to create the PNG capture.";
  const QFileInfo folder(QFileInfo(*path).absolutePath());
  if (!folder.isDir() || !folder.isWritable()) return "Unable to create the PNG capture.";

  QImage picture = image.convertToFormat(QImage::Format_RGB888);
  picture.setColorSpace(QColorSpace::SRgb);

  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  if (!writer.write(picture)) return "The capture could not be written.";
  // Saved as experiments are, so that a picture replaced keeps its owner, group, permissions, access
  // control list and attributes, whoever saves it.
  if (AtomicFile::write(target, std::string_view(bytes.constData(), std::size_t(bytes.size()))))
    return "The capture could not be written.";
  return std::nullopt;
}

} // namespace vantorel::PngFile
