#pragma once
// "Read as a number": the leading numeric part of a text, 0 when there is none.
#include <string_view>

namespace backroom {

double Val(std::string_view text);

}  // namespace backroom
