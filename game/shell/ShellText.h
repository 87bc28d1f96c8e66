#pragma once
// Text fill-ins of the shell's screens ("@Pararm1", "COMPANY").
#include <string>
#include <string_view>

namespace Vornak {

// `text` with every `what` replaced by `with`, left to right; an empty `what` changes nothing.
std::string ReplaceAll(std::string text, std::string_view what, std::string_view with);

}  // namespace Vornak
