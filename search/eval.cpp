#include "search/eval.h"

#include <iostream>

Eval::Eval() {
    std::cout << "#Initializing Eval" << std::endl;
    initPieceValues();
    std::cout << "#Eval ready" << std::endl;
}

void Eval::initPieceValues() {}

Eval& getEval() {
    static Eval eval;
    return eval;
}

int Eval::evaluate(Board&, int, int) { return 0; }
