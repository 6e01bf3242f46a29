#include "instrument/VantorelCheckpoint.hpp"

namespace vantorel {

CorruptFileError::CorruptFileError()
    : std::runtime_error("The file couldn’t be opened because it is damaged: its values are not a state "
                         "this program can save.") {}

void VantorelCheckpoint::validate() const {
  if (format != 1 && format != 2) throw CorruptFileError();
  if (!machine.validateCheckpoint()) throw CorruptFileError();
  if (format == 1) {
    if (material) throw CorruptFileError();
  } else {
    if (!material || !material->validateCheckpoint()) throw CorruptFileError();
    if (!materialStation || *materialStation < 0 || *materialStation > 7) throw CorruptFileError();
  }
  if (speed != 0.5 && speed != 1.0 && speed != 2.0) throw CorruptFileError();
  if (selected < 0 || selected > 5) throw CorruptFileError();
}

} // namespace vantorel
