#include <iostream>

int main() {
    std::cout << "tavi: the console is not built yet." << std::endl;
    return 0;
}
