// Captures std::cout while alive.
#pragma once

#include <iostream>
#include <sstream>
#include <string>

class CoutCapture {
public:
    // rdbuf returns the buffer std::cout had before, which the destructor puts back.
    CoutCapture() : old(std::cout.rdbuf(buffer.rdbuf())) {}
    ~CoutCapture() { std::cout.rdbuf(old); }
    std::string text() const { return buffer.str(); }

private:
    // Must stay declared before old: members are built in declaration order, and old's initializer
    // uses this buffer.
    std::ostringstream buffer;
    std::streambuf* old;
};
