#pragma once
// Runs test code in several real processes at once.
#include <functional>

namespace backroom::test {

// Forks count children that each run body(index) and end; waits for all of them. Returns how many
// did not end well (body raised, or the child died).
int RunInChildren(int count, const std::function<void(int index)>& body);

}  // namespace backroom::test
