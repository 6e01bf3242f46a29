#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {

// A kind of file the panels offer, by filename extension (without the dot).
struct FileType {
  std::string name;                    // shown to the user, e.g. "Comma-separated values"
  std::vector<std::string> extensions; // e.g. {"csv"}; the first one is added to a saved name

  bool operator==(const FileType&) const = default;
};

// The file panels and alerts. Each call runs modally on the main thread (an alert as a sheet on the key
// window when there is one) and returns when the user has answered.
class Dialogs {
public:
  virtual ~Dialogs() = default;

  // One existing file of one of the types; none when cancelled.
  virtual std::optional<std::filesystem::path> chooseFileToOpen(const std::vector<FileType>& types) = 0;
  // A place to save a file of the type, proposing defaultName; none when cancelled.
  virtual std::optional<std::filesystem::path> chooseSaveLocation(const std::string& defaultName,
                                                                  const FileType& type) = 0;

  // Shows title as the message and text as the informative text, with the buttons in order; returns the
  // index of the chosen one (0 is the first button's response). No buttons means one "OK".
  std::size_t alert(const std::string& title, const std::string& text,
                    const std::vector<std::string>& buttons);
  // A message with the one button "OK".
  void alert(const std::string& title, const std::string& text) { alert(title, text, {"OK"}); }

protected:
  // buttons is never empty; a result outside the buttons counts as the last one (the dismissal).
  virtual std::size_t showAlert(const std::string& title, const std::string& text,
                                const std::vector<std::string>& buttons) = 0;
};

} // namespace vantorel
