#pragma once

#include <QImage>
#include <filesystem>
#include <optional>
#include <string>

namespace vantorel::PngFile {

// Writes the picture as an 8-bit sRGB PNG without alpha, as experiments are saved (AtomicFile::write):
// the file is written whole or left as it was, an existing one keeps its owner, group, permission bits,
// access control list and attributes whoever saves it, and a symbolic link is written through to the
// file it names rather than replaced. What no save replaces (a folder, a
// device, a pipe, a socket, a locked file) is refused untouched. Returns the failure's sentence, or none.
std::optional<std::string> write(const QImage& image, const std::filesystem::path& target);

} // namespace vantorel::PngFile
