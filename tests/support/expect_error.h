#pragma once
// The error a call raises, or a test failure when it raises none (or another kind).

#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <typeinfo>

namespace vorlenta::testing {

template <typename Error, typename Call>
Error expect_error(Call&& call) {
    try {
        call();
    } catch (const Error& error) {
        return error;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "another error: " << typeid(other).name() << ": " << other.what();
        throw;
    }
    ADD_FAILURE() << "no error raised";
    throw std::logic_error("no error raised");
}

}  // namespace vorlenta::testing
