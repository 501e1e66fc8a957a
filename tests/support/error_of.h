#pragma once

#include <exception>
#include <string>

namespace quorvel::test {

// What the call threw, as its message; "(no error)" when it returned.
template <typename F>
std::string errorOf(F&& call)
{
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(no error)";
}

} // namespace quorvel::test
