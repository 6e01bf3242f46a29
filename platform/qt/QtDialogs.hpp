#pragma once

#include "platform/Dialogs.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace vantorel {

// File panels and alerts through QFileDialog and QMessageBox. With an active window each is shown
// window-modal on it (a sheet) and waited for in a local event loop; without one it runs application-modal.
class QtDialogs final : public Dialogs {
public:
  std::optional<std::filesystem::path> chooseFileToOpen(const std::vector<FileType>& types) override;
  std::optional<std::filesystem::path> chooseSaveLocation(const std::string& defaultName,
                                                          const FileType& type) override;

protected:
  std::size_t showAlert(const std::string& title, const std::string& text,
                        const std::vector<std::string>& buttons) override;
};

} // namespace vantorel
