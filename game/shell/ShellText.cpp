/*
 * Replaces text by resuming each search behind the inserted piece, so a `with` that contains
 * `what` cannot loop forever.
 */
#include "game/shell/ShellText.h"

namespace Vornak {

std::string ReplaceAll(std::string text, std::string_view what, std::string_view with) {
  if (what.empty()) return text;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
  return text;
}

}  // namespace Vornak
